"""The data file: what loads, what a save writes, and every failure."""

import fcntl
import os
import resource
import signal
import subprocess
import unittest

import datafile as f
from harness import Case, Folder, leftovers, run, typed, unprivileged
from screens import EMPTY_LIST, MENU, PAGER, add_ok, card


class LoadAndSaveTest(Case):
    def test_files_that_load_and_the_bytes_saved_back(self):
        jan = f.record(160.0, b"Jan", b"Kowalski", 2010, 0)
        cases = [
            ("empty", f.EMPTY, f.EMPTY),
            ("one employee", f.JAN_FILE, f.JAN_FILE),
            ("wider integer forms",
             f.register(f.entry(f.BEGIN + f.extended(160.0) + f.short(b"Jan") + f.short(b"Kowalski")
                                + f.int32(2010) + f.int16(0) + f.END)), f.JAN_FILE),
            ("long text form for short texts",
             f.register(f.entry(f.BEGIN + f.extended(160.0) + f.long(b"Jan") + f.long(b"Kowalski")
                                + f.int16(2010) + f.int8(0) + f.END)), f.JAN_FILE),
            ("utf-16 texts",
             f.register(f.entry(f.BEGIN + f.extended(160.0) + f.utf16("Jan") + f.utf16("Kowalski")
                                + f.int16(2010) + f.int8(0) + f.END)), f.JAN_FILE),
            ("two records in one entry", f.register(f.entry(jan, jan)),
             f.employees(f.JAN, f.JAN)),
            ("an entry without records", f.register(f.entry(), f.entry(jan)), f.JAN_FILE),
            ("other class name", f.register(f.entry(jan, class_name=b"TKtos")), f.JAN_FILE),
            ("bytes after the register", f.JAN_FILE + b"\x01garbage", f.JAN_FILE),
        ]
        for name, dane, saved in cases:
            with self.subTest(name):
                result = run(b"z\r\n", dane=dane)
                self.assertSession(result, MENU)
                self.assertEqual(result.dane, saved)

    def test_hours_stored_in_other_forms(self):
        cases = [
            (f.int8(-96), -96.0), (f.int16(160), 160.0), (f.int32(100000), 100000.0),
            (f.int64(-5), -5.0), (f.int64(1 << 62), float(1 << 62)),
            (f.raw_extended(0xAA80000000000000, 0x4006), 170.5),
        ]
        for tag, hours in cases:
            with self.subTest(tag=tag.hex()):
                dane = f.register(f.entry(f.record(None, b"Jan", b"K", 2010, 0, hours_tag=tag)))
                result = run(b"z\r\n", dane=dane)
                self.assertEqual(result.dane, f.employees((hours, b"Jan", b"K", 2010, 0)))

    def test_integer_forms_written(self):
        cases = [(127, "027f"), (128, "038000"), (-129, "037fff"), (32768, "0400800000"),
                 (-128, "0280"), (-32768, "030080"), (-32769, "04ff7fffff"),
                 (2147483647, "04ffffff7f"), (-2147483648, "0400000080")]
        for year, hex_bytes in cases:
            with self.subTest(year=year):
                dane = f.register(f.entry(
                    f.BEGIN + f.extended(1.0) + f.short(b"A") + f.short(b"B") + f.int32(year)
                    + f.int32(0) + f.END))
                saved = run(b"z\r\n", dane=dane).dane
                self.assertIn(f.short(b"B") + bytes.fromhex(hex_bytes) + b"\x02\x00", saved)

    def test_only_the_lowest_byte_of_the_form_counts(self):
        for stored, kept in [(256, 0), (-1, 255), (257, 1), (2, 2)]:
            with self.subTest(stored=stored):
                dane = f.employees((1.0, b"A", b"B", 2000, stored))
                self.assertEqual(run(b"z\r\n", dane=dane).dane,
                                 f.employees((1.0, b"A", b"B", 2000, kept)))

    def test_texts_written_in_their_forms(self):
        cases = [
            (b"x" * 255, b"\x06\xff" + b"x" * 255),
            (b"x" * 256, b"\x0c\x00\x01\x00\x00" + b"x" * 256),
            (b"\xa3ukasz", bytes.fromhex("1407000000C581756B61737A")),
            (b"\xb3", bytes.fromhex("1402000000C582")),
        ]
        for name, written in cases:
            with self.subTest(name=name[:8]):
                result = run(b"d\r\n" + typed(name, b"Nowak", b"2010", b"1", b"1", b"", b"z"))
                self.assertIn(b"\x05" + f.extended(1.0)[1:] + written + f.short(b"Nowak"),
                              result.dane)

    def test_polish_letters_survive_save_and_load(self):
        name = bytes(range(0x80, 0x100))
        dane = f.employees((1.0, name, b"\xb3\xb9\xea", 2000, 0))
        result = run(b"p\r\n\r\nz\r\n", dane=dane)
        self.assertEqual(result.dane, dane)
        self.assertIn(b"Imie: " + name + b"\r\n", result.stdout)

    def test_utf8_and_utf16_texts_outside_the_code_page_become_question_marks(self):
        dane = f.register(f.entry(f.BEGIN + f.extended(1.0) + f.utf16("Zo\u00eb\U0001F600")
                                  + f.utf8("\u0141\u00f3d\u017a \u4e2d".encode())
                                  + f.int16(2010) + f.int8(0) + f.END))
        result = run(b"z\r\n", dane=dane)
        self.assertEqual(result.dane, f.employees((1.0, b"Zo\xeb?", b"\xa3\xf3d\x9f ?", 2010, 0)))

    def test_a_whole_session_survives_a_restart(self):
        folder = Folder()
        try:
            first = folder.run(b"d\r\n" + typed(b"Jan", b"Kowalski", b"2010", b"160", b"1", b"")
                               + b"d\r\n" + typed(b"Anna", b"Nowak", b"1999", b"180", b"2", b"")
                               + b"u\r\n" + typed(b"Jan", b"Kowalski", b"") + b"z\r\n")
            self.assertEqual(first.status, 0)
            second = folder.run(b"p\r\n\r\nz\r\n")
            self.assertSession(second, MENU + card(1, 1, "Anna", "Nowak", 1999, "2550", "400",
                                                   "180", "2950", 1) + PAGER + MENU)
            self.assertEqual(leftovers(folder), [])
        finally:
            folder.close()


DAMAGED = [
    # name, bytes, class, message
    ("empty file", b"", "EReadError", "Stream read error."),
    ("bad signature", b"TPF1\x01\x00", "EReadError", "Invalid stream format."),
    ("text instead of a signature", b"hello world", "EReadError", "Invalid stream format."),
    ("no register list", f.SIGNATURE + b"\x02\x00", "EReadError", "Invalid property value."),
    ("entry is no list", f.SIGNATURE + b"\x01\x06\x00\x00", "EReadError", "Invalid property value."),
    ("class name is no text", f.SIGNATURE + b"\x01\x01\x02\x00\x00\x00", "EReadError",
     "Invalid property value."),
    ("hours are a text", f.register(f.entry(f.BEGIN + f.short(b"x"))), "EReadError",
     "Invalid property value."),
    ("first name is a number", f.register(f.entry(f.BEGIN + f.extended(1.0) + f.int8(1))),
     "EReadError", "Invalid property value."),
    ("year is a float", f.register(f.entry(f.BEGIN + f.extended(1.0) + f.short(b"A")
                                           + f.short(b"B") + f.extended(2.0))),
     "EReadError", "Invalid property value."),
    ("unknown tag", f.register(f.entry(f.BEGIN + b"\x07")), "EReadError",
     "Invalid property value."),
    ("record not closed", f.register(f.entry(f.record(1.0, b"A", b"B", 1, 0)[:-1] + f.int8(5))),
     "EReadError", "Invalid property value."),
    ("negative text length", f.register(f.entry(f.BEGIN + f.extended(1.0)
                                                + b"\x0c\xff\xff\xff\xff")),
     "EReadError", "Invalid property value."),
    ("text longer than the file", f.register(f.entry(f.BEGIN + f.extended(1.0)
                                                     + b"\x14\x00\x00\x00\x7f")),
     "EReadError", "Stream read error."),
    ("hours beyond a double", f.register(f.entry(f.record(
        None, b"A", b"B", 1, 0, hours_tag=f.raw_extended(1 << 63, 16383 + 1024)))),
     "EOverflow", "Floating point overflow."),
]


class DamagedFileTest(Case):
    def assertRefused(self, dane: bytes, klass: str, message: str):
        result = run(b"z\r\n", dane=dane)
        self.assertEqual(result.stdout, b"")
        self.assertReport(result, klass, message)
        self.assertEqual(result.dane, dane)

    def test_damaged_files_stop_the_program_and_stay_unchanged(self):
        for name, dane, klass, message in DAMAGED:
            with self.subTest(name):
                self.assertRefused(dane, klass, message)

    def test_a_file_cut_anywhere(self):
        whole = f.employees(f.JAN, (1.0, b"\xa3ukasz", b"x" * 300, 1999, 1))
        for size in range(len(whole)):
            with self.subTest(size=size):
                self.assertRefused(whole[:size], "EReadError", "Stream read error.")


class FileSystemTest(Case):
    """Opens and saves that the file system refuses."""

    def test_unreadable_file(self):
        folder = Folder()
        try:
            folder.write_data(f.JAN_FILE)
            drop = unprivileged(folder)
            os.chmod(folder.data_path, 0o000)
            result = folder.run(b"z\r\n", preexec_fn=drop)
            self.assertReport(result, "EFOpenError",
                              f'Cannot open file "{folder.data_path}". Permission denied.')
        finally:
            folder.close()

    def test_folder_in_place_of_the_file(self):
        folder = Folder()
        try:
            os.mkdir(folder.data_path)
            result = folder.run(b"p\r\n\r\nz\r\n")
            self.assertBytes(result.stdout, MENU + EMPTY_LIST + MENU)
            self.assertReport(result, "EFCreateError",
                              f'Cannot create file "{folder.data_path}". Is a directory.')
            self.assertEqual(leftovers(folder), [])
        finally:
            folder.close()

    def test_refused_saves_keep_the_previous_file(self):
        def read_only_folder(folder):
            os.chmod(folder.path, 0o555)

        def read_only_file(folder):
            os.chmod(folder.data_path, 0o444)

        for name, damage, message in [("read-only folder", read_only_folder, "Permission denied"),
                                      ("read-only file", read_only_file, "Permission denied")]:
            with self.subTest(name):
                folder = Folder()
                try:
                    folder.write_data(f.JAN_FILE)
                    drop = unprivileged(folder)
                    damage(folder)
                    result = folder.run(b"d\r\n" + typed(b"A", b"B", b"2010", b"1", b"1", b"")
                                        + b"z\r\n", preexec_fn=drop)
                    self.assertTrue(result.stdout.endswith(add_ok() + MENU))
                    self.assertReport(result, "EFCreateError",
                                      f'Cannot create file "{folder.data_path}". {message}.')
                    self.assertEqual(folder.read_data(), f.JAN_FILE)
                    self.assertEqual(leftovers(folder), [])
                finally:
                    folder.close()

    def test_save_cut_short_by_a_file_size_limit(self):
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        folder = Folder()
        try:
            big = f.employees(*[(1.0, b"Jan", b"K" * 50, 2000, 0)] * 10)  # under the limit
            folder.write_data(big)
            result = folder.run(b"d\r\n" + typed(b"A", b"B" * 200, b"2010", b"1", b"1", b"")
                                + b"z\r\n", preexec_fn=limit)
            self.assertReport(result, "EWriteError", "Stream write error.")
            self.assertEqual(folder.read_data(), big)
            self.assertEqual(leftovers(folder), [])
        finally:
            folder.close()

    def test_file_held_by_another_program(self):
        folder = Folder()
        try:
            folder.write_data(f.JAN_FILE)
            with open(folder.data_path, "rb") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                result = folder.run(b"z\r\n")
            self.assertReport(result, "EFOpenError", f'Cannot open file "{folder.data_path}". '
                              "Resource temporarily unavailable.")
        finally:
            folder.close()

    def test_save_while_another_program_holds_the_file(self):
        folder = Folder()
        try:
            folder.write_data(f.JAN_FILE)
            proc = subprocess.Popen([folder.exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            proc.stdin.write(b"k\r\n")
            proc.stdin.flush()
            # The configuration screen waits for Enter: the load is over.
            shown = b""
            while not shown.endswith(b"40zl\r\n"):
                shown += os.read(proc.stdout.fileno(), 4096)
            with open(folder.data_path, "rb") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                _, err = proc.communicate(b"\r\nd\r\n" + typed(b"A", b"B", b"2010", b"1", b"1", b"")
                                          + b"z\r\n")
            self.assertEqual(proc.returncode, 1)
            self.assertIn(f'Cannot create file "{folder.data_path}". '
                          "Resource temporarily unavailable.".encode(), err)
            self.assertEqual(folder.read_data(), f.JAN_FILE)
            self.assertEqual(leftovers(folder), [])
        finally:
            folder.close()

    def test_link_planted_at_the_temporary_name_is_not_followed(self):
        folder = Folder()
        try:
            victim = os.path.join(folder.path, "victim")
            with open(victim, "wb") as v:
                v.write(b"keep me")
            # exec keeps the shell's process number, which names the new file.
            script = f'ln -s {victim} {folder.data_path}.$$.tmp && exec {folder.exe}'
            proc = subprocess.run(["sh", "-c", script], input=b"z\r\n", capture_output=True)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertEqual(folder.read_data(), f.EMPTY)
            with open(victim, "rb") as v:
                self.assertEqual(v.read(), b"keep me")
        finally:
            folder.close()

    def test_linked_data_file_stays_a_link(self):
        folder = Folder()
        elsewhere = Folder()
        try:
            real = os.path.join(elsewhere.path, "rejestr.dat")
            with open(real, "wb") as target:
                target.write(f.JAN_FILE)
            os.symlink(real, folder.data_path)
            result = folder.run(b"u\r\nJan\r\nKowalski\r\n\r\nz\r\n")
            self.assertEqual(result.status, 0, result.stderr)
            self.assertTrue(os.path.islink(folder.data_path))
            with open(real, "rb") as target:
                self.assertEqual(target.read(), f.EMPTY)
            self.assertEqual(leftovers(elsewhere), ["rejestr.dat"])
        finally:
            folder.close()
            elsewhere.close()

    def test_permission_bits_are_kept(self):
        folder = Folder()
        try:
            folder.write_data(f.JAN_FILE)
            os.chmod(folder.data_path, 0o640)
            self.assertEqual(folder.run(b"z\r\n").status, 0)
            self.assertEqual(os.stat(folder.data_path).st_mode & 0o7777, 0o640)
        finally:
            folder.close()


if __name__ == "__main__":
    unittest.main()
