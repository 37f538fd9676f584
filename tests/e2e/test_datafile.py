"""The data file: what loads, what a save writes, and every failure."""

import fcntl
import os
import re
import resource
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import unittest

import datafile as f
from harness import (CP1250, Case, DATA, EXECUTABLE, Folder, JOURNAL, MODULE, NOBODY, POSIX_ONLY,
                     POSIX_TEXTS, Result, SANITIZED, SHARING_VIOLATION, WINDOWS, Session, clean_env,
                     differs, keep_wine_server, leftovers, run, typed, unprivileged)
from screens import EMPTY_LIST, MENU, PAGER, add_ok, card, recovered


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

    @differs(CP1250, 'Polish letters saved as UTF-8')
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

    @differs(CP1250, 'every byte of Windows-1250')
    def test_polish_letters_survive_save_and_load(self):
        name = bytes(range(0x80, 0x100))
        dane = f.employees((1.0, name, b"\xb3\xb9\xea", 2000, 0))
        result = run(b"p\r\n\r\nz\r\n", dane=dane)
        self.assertEqual(result.dane, dane)
        self.assertIn(b"Imie: " + name + b"\r\n", result.stdout)

    @differs(CP1250, 'Polish letters read into Windows-1250')
    def test_utf8_and_utf16_texts_outside_the_code_page_show_question_marks_and_keep_them(self):
        # The card shows '?' for what the code page lacks; the save gives
        # back every character the file held, the UTF-16 text as UTF-8.
        dane = f.register(f.entry(f.BEGIN + f.extended(1.0) + f.utf16("Zo\u00eb\U0001F600")
                                  + f.utf8("\u0141\u00f3d\u017a \u4e2d".encode())
                                  + f.int16(2010) + f.int8(0) + f.END))
        result = run(b"p\r\n\r\nz\r\n", dane=dane)
        self.assertSession(result, MENU + card(1, 1, b"Zo\xeb?", b"\xa3\xf3d\x9f ?", 2010, "15",
                                               "0", "1", "15", 0) + PAGER + MENU)
        self.assertEqual(result.dane, f.register(f.entry(
            f.BEGIN + f.extended(1.0) + f.utf8("Zo\u00eb\U0001F600".encode())
            + f.utf8("\u0141\u00f3d\u017a \u4e2d".encode()) + f.int16(2010) + f.int8(0)
            + f.END)))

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

    @differs(POSIX_ONLY, 'permission bits, run as another user')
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

    @differs(POSIX_TEXTS, 'Is a directory, and a POSIX path')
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

    @differs(POSIX_ONLY, 'permission bits, run as another user')
    def test_refused_saves_keep_the_previous_file(self):
        def read_only_folder(folder):
            os.chmod(folder.path, 0o555)

        def read_only_file(folder):
            os.chmod(folder.data_path, 0o444)

        # The journal keeps the employee wherever it can be written: beside a
        # read-only file, not in a read-only folder.
        for name, damage, message, journal in [
                ("read-only folder", read_only_folder, "Permission denied", []),
                ("read-only file", read_only_file, "Permission denied", [JOURNAL])]:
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
                    self.assertEqual(leftovers(folder), journal)
                    if journal:
                        os.chmod(folder.data_path, 0o644)
                        result = folder.run(b"z\r\n", preexec_fn=drop)
                        self.assertSession(result, MENU + recovered(1))
                        self.assertEqual(folder.read_data(),
                                         f.employees(f.JAN, (1.0, b"A", b"B", 2010, 0)))
                        self.assertEqual(leftovers(folder), [])
                finally:
                    folder.close()

    def test_save_cut_short_by_a_file_size_limit(self):
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        keep_wine_server(self)  # not one started under the limit
        folder = Folder()
        try:
            big = f.employees(*[(1.0, b"Jan", b"K" * 50, 2000, 0)] * 10)  # under the limit
            folder.write_data(big)
            result = folder.run(b"d\r\n" + typed(b"A", b"B" * 200, b"2010", b"1", b"1", b"")
                                + b"z\r\n", preexec_fn=limit)
            self.assertReport(result, "EWriteError", "Stream write error.")
            self.assertEqual(folder.read_data(), big)
            self.assertEqual(leftovers(folder), [JOURNAL])  # small enough to be written
        finally:
            folder.close()

    @differs(POSIX_ONLY, "flock, which Windows' sharing modes do not see")
    def test_a_program_reading_the_file_does_not_stop_the_load(self):
        # A backup or the companion tool may hold the file, even with a lock.
        folder = Folder()
        try:
            folder.write_data(f.JAN_FILE)
            with open(folder.data_path, "rb") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                result = folder.run(b"u\r\nJan\r\nKowalski\r\n\r\nz\r\n")
                self.assertEqual((result.status, result.stderr), (0, b""))
                self.assertEqual(held.read(), f.JAN_FILE)  # the file it opened, whole
            self.assertEqual(folder.read_data(), f.EMPTY)
        finally:
            folder.close()

    @differs(POSIX_ONLY, "flock, which Windows' sharing modes do not see")
    def test_a_program_reading_the_file_does_not_stop_the_save(self):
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
                self.assertEqual((proc.returncode, err), (0, b""))
                self.assertEqual(held.read(), f.JAN_FILE)  # the file it opened, whole
            self.assertEqual(folder.read_data(), f.employees(f.JAN, (1.0, b"A", b"B", 2010, 0)))
            self.assertEqual(leftovers(folder), [])
        finally:
            folder.close()

    @differs(POSIX_ONLY, "a symbolic link and the shell's process number")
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

    @differs(POSIX_ONLY, 'a symbolic link in place of the data file')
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

    @differs(POSIX_ONLY, 'permission bits')
    def test_permission_bits_are_kept(self):
        folder = Folder()
        try:
            folder.write_data(f.JAN_FILE)
            os.chmod(folder.data_path, 0o640)
            self.assertEqual(folder.run(b"z\r\n").status, 0)
            self.assertEqual(os.stat(folder.data_path).st_mode & 0o7777, 0o640)
        finally:
            folder.close()


def during_session(folder: Folder, action, session: bytes, preexec_fn=None):
    """Runs the program, calls `action` once its first menu is shown (the
    load is over), then types `session`; returns the result."""
    proc = subprocess.Popen([folder.exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=clean_env(), preexec_fn=preexec_fn)
    shown = b""
    while not shown.endswith(MENU) and select.select([proc.stdout], [], [], 20)[0]:
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            break
        shown += chunk
    action()
    try:
        out, err = proc.communicate(session, timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise
    return Result(shown + out, err, proc.returncode, folder.read_data(), folder.path)


def root_only(test):
    """Runs `test` only as root, which may make files of other users."""
    return unittest.skipUnless(os.geteuid() == 0, "needs root to act as two users")(test)


# The compiled shim that logs the mode of every file the program creates, and
# its folder; built once on first use.
_shim = None


def creation_log_shim():
    """A library for LD_PRELOAD that appends "<mode> <path>" to the file named
    by PRACOWNICY_CREATIONS for every open that may create a file."""
    global _shim
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        raise unittest.SkipTest("no C compiler for the shim")
    if _shim is None:
        folder = tempfile.mkdtemp(prefix="pracownicy-shim-")
        with open(os.path.join(folder, "shim.c"), "w") as source:
            source.write(CREATION_SHIM)
        subprocess.run([compiler, "-shared", "-fPIC", "-O", "-o", "shim.so", "shim.c", "-ldl"],
                       cwd=folder, check=True)
        _shim = folder
    return os.path.join(_shim, "shim.so")


def tearDownModule():
    if _shim is not None:
        shutil.rmtree(_shim, ignore_errors=True)


CREATION_SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

static void Note(const char* path, int flags, mode_t mode) {
  const char* log = getenv("PRACOWNICY_CREATIONS");
  if (log == NULL || (flags & (O_CREAT | O_TMPFILE)) == 0) return;
  FILE* out = fopen(log, "a");
  if (out == NULL) return;
  fprintf(out, "%o %s\n", (unsigned)mode, path);
  fclose(out);
}

#define SHIM(name, ...)                                                       int name(__VA_ARGS__, int flags, ...) {                                       mode_t mode = 0;                                                            if (flags & (O_CREAT | O_TMPFILE)) {                                          va_list args;                                                               va_start(args, flags);                                                      mode = va_arg(args, mode_t);                                                va_end(args);                                                             }                                                                           Note(path, flags, mode);                                                    static int (*real)() = NULL;                                                if (real == NULL) real = (int (*)())dlsym(RTLD_NEXT, #name);                return CALL;                                                              }

#define CALL real(path, flags, mode)
SHIM(open, const char* path)
SHIM(open64, const char* path)
#undef CALL
#define CALL real(dirfd, path, flags, mode)
SHIM(openat, int dirfd, const char* path)
SHIM(openat64, int dirfd, const char* path)
"""


@unittest.skipIf(WINDOWS or SANITIZED or not os.path.exists("/proc/self/status"),
                 "the address space of a Linux process, without a sanitizer's own")
class AddressSpaceTest(Case):
    """The room that a load makes for the employees beforehand never makes a
    register fail to load where it loads without any: it comes from what the
    file really stores and the size of its first records, not from its size
    over the shortest record."""

    MIB = 1 << 20

    def setUp(self):
        super().setUp()
        self.folder = Folder()
        self.addCleanup(self.folder.close)

    def peak(self, limit=None) -> int:
        """The most address space that a start on the folder's register has
        taken by its first menu, in bytes; the run then quits with a save."""
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        session = Session(self.folder, preexec_fn=limited if limit else None)
        session.wait_for(MENU, timeout=120)
        with open(f"/proc/{session.proc.pid}/status") as status:
            peak = next(int(line.split()[1]) * 1024 for line in status
                        if line.startswith("VmPeak:"))
        result = session.end(b"z\r\n")
        self.assertSession(result, MENU)
        return peak

    def test_a_register_of_long_names_loads_within_what_its_employees_take(self):
        self.folder.write_data(f.EMPTY)
        empty = self.peak()
        # 20,000 employees of two names of 1,000 letters: 40 MB of names,
        # which take as much memory. Room for the file's size over the
        # shortest record would be 27 MB more.
        people = [(160.0, b"a" * 1000, b"%06d" % i + b"b" * 994, 2010, 0) for i in range(20_000)]
        dane = f.employees(*people)
        self.folder.write_data(dane)
        limit = empty + len(dane) * 5 // 4 + 16 * self.MIB
        self.assertLess(self.peak(limit), limit)
        self.assertEqual(self.folder.read_data(), dane)

    def test_a_hole_after_the_register_is_no_room_to_make(self):
        self.folder.write_data(f.EMPTY)
        empty = self.peak()
        self.folder.write_data(f.JAN_FILE)
        os.truncate(self.folder.data_path, 100 << 30)  # 100 GiB, a hole after the register
        limit = empty + 64 * self.MIB
        self.assertLess(self.peak(limit), limit)
        # Not even without a limit does it ask for more: room for 100 GiB over
        # the shortest record would be 16 GiB.
        self.folder.write_data(f.JAN_FILE)
        os.truncate(self.folder.data_path, 100 << 30)
        self.assertLess(self.peak(), limit)
        self.assertEqual(self.folder.read_data(), f.JAN_FILE)


class HostilePathTest(Case):
    """What stands at the data file's path, or on its way, as a hostile or
    unlucky user may leave it: the file's bytes never go where they must not,
    and nothing but a regular file is read or replaced."""

    def setUp(self):
        super().setUp()
        self.folder = Folder()
        self.addCleanup(self.folder.close)

    def special(self, kind: str, path: str):
        """Makes a FIFO, a socket or a device (a copy of /dev/null) at `path`."""
        if kind == "fifo":
            os.mkfifo(path)
        elif kind == "socket":
            server = socket.socket(socket.AF_UNIX)
            self.addCleanup(server.close)
            server.bind(path)
        else:
            os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))

    def kinds(self):
        return ["fifo", "socket"] + (["device"] if os.geteuid() == 0 else [])

    @differs(POSIX_ONLY, 'POSIX files, links, modes and attributes')
    def test_the_new_file_is_private_until_it_takes_the_old_files_mode(self):
        log = os.path.join(self.folder.path, "creations.log")
        for mode in [0o600, 0o644, None]:
            with self.subTest(mode=mode):
                if mode is None:
                    os.remove(self.folder.data_path)
                else:
                    self.folder.write_data(f.JAN_FILE)
                    os.chmod(self.folder.data_path, mode)
                env = clean_env(LD_PRELOAD=creation_log_shim(), PRACOWNICY_CREATIONS=log,
                                ASAN_OPTIONS="verify_asan_link_order=0")
                result = self.folder.run(b"z\r\n", env=env, preexec_fn=lambda: os.umask(0o022))
                self.assertEqual((result.status, result.stderr), (0, b""))
                with open(log) as created:
                    modes = {line.split(" ", 1)[0] for line in created.read().splitlines()
                             if "dane.dat." in line}
                os.remove(log)
                # With no old file, the new one is made as any file there is
                # made (umask, default ACL): that is all it will ever be.
                self.assertEqual(modes, {"600" if mode is not None else "666"})
                self.assertEqual(os.stat(self.folder.data_path).st_mode & 0o777,
                                 mode if mode is not None else 0o644)

    @differs(POSIX_ONLY, 'POSIX files, links, modes and attributes')
    def test_what_is_no_regular_file_is_neither_read_nor_replaced(self):
        for kind in self.kinds():
            folder = self.folder
            with self.subTest(kind=kind, at="load"):
                folder = Folder()
                self.addCleanup(folder.close)
                self.special(kind, folder.data_path)
                result = folder.run(b"z\r\n", timeout=20)
                self.assertEqual(result.stdout, b"")
                self.assertReport(result, "EFOpenError", f'Cannot open file '
                                  f'"{folder.data_path}". Not a regular file.')
                self.assertFalse(stat.S_ISREG(os.lstat(folder.data_path).st_mode))
            with self.subTest(kind=kind, at="save"):
                folder = Folder()
                self.addCleanup(folder.close)
                result = during_session(folder, lambda: self.special(kind, folder.data_path),
                                        b"z\r\n")
                self.assertReport(result, "EFCreateError", f'Cannot create file '
                                  f'"{folder.data_path}". Not a regular file.')
                self.assertFalse(stat.S_ISREG(os.lstat(folder.data_path).st_mode))
                self.assertEqual(leftovers(folder), [])
            with self.subTest(kind=kind, at="a link to it"):
                folder = Folder()
                self.addCleanup(folder.close)
                special = os.path.join(folder.path, "special")
                self.special(kind, special)
                os.symlink(special, folder.data_path)
                result = folder.run(b"z\r\n", timeout=20)
                self.assertReport(result, "EFOpenError", f'Cannot open file '
                                  f'"{special}". Not a regular file.')
                self.assertFalse(stat.S_ISREG(os.lstat(special).st_mode))

    @differs(POSIX_ONLY, 'POSIX files, links, modes and attributes')
    @root_only
    def test_a_device_put_in_place_of_the_file_during_the_save_stays(self):
        # The file is locked and replaced at the end; whatever stands at the
        # path just before the rename is looked at once more.
        self.folder.write_data(f.JAN_FILE)

        def swap():
            os.remove(self.folder.data_path)
            self.special("device", self.folder.data_path)
        result = during_session(self.folder, swap, b"z\r\n")
        self.assertReport(result, "EFCreateError", f'Cannot create file '
                          f'"{self.folder.data_path}". Not a regular file.')
        self.assertTrue(stat.S_ISCHR(os.lstat(self.folder.data_path).st_mode))
        self.assertEqual(leftovers(self.folder), [])

    @differs(POSIX_ONLY, 'POSIX files, links, modes and attributes')
    @root_only
    def test_a_link_of_another_user_in_a_shared_folder_is_not_followed(self):
        os.chmod(self.folder.path, 0o1777)
        victim = os.path.join(self.folder.path, "victim.dat")
        with open(victim, "wb") as v:
            v.write(f.JAN_FILE)
        os.chmod(victim, 0o600)
        refused = f'file "{self.folder.data_path}". Permission denied.'

        def plant():
            os.symlink(victim, self.folder.data_path)
            os.lchown(self.folder.data_path, NOBODY, NOBODY)
        with self.subTest("planted before the run"):
            plant()
            result = self.folder.run(b"z\r\n")
            self.assertReport(result, "EFOpenError", "Cannot open " + refused)
            os.remove(self.folder.data_path)
        with self.subTest("planted during the session"):
            result = during_session(self.folder, plant, b"d\r\n" + typed(
                b"A", b"B", b"2010", b"1", b"1", b"") + b"z\r\n")
            self.assertReport(result, "EFCreateError", "Cannot create " + refused)
            os.remove(self.folder.data_path)
            # The add is kept in the journal beside the link's name.
            self.assertIn(JOURNAL, leftovers(self.folder))
            os.remove(os.path.join(self.folder.path, JOURNAL))
        with open(victim, "rb") as v:
            self.assertEqual(v.read(), f.JAN_FILE)
        self.assertEqual(leftovers(self.folder), ["victim.dat"])
        # The user's own link, and the folder owner's, are followed.
        for owner in [os.geteuid(), NOBODY]:
            with self.subTest(owner=owner):
                os.chown(self.folder.path, owner, -1)
                os.symlink(victim, self.folder.data_path)
                result = self.folder.run(b"u\r\nJan\r\nKowalski\r\n\r\nz\r\n")
                self.assertEqual((result.status, result.stderr), (0, b""))
                self.assertTrue(os.path.islink(self.folder.data_path))
                with open(victim, "rb") as v:
                    self.assertEqual(v.read(), f.EMPTY)
                with open(victim, "wb") as v:
                    v.write(f.JAN_FILE)
                os.remove(self.folder.data_path)

    @differs(POSIX_ONLY, 'POSIX files, links, modes and attributes')
    def test_a_file_that_cannot_be_examined_is_no_missing_file(self):
        # A link loop: the session must not start on an empty register that
        # its save would then put in place of the real one.
        os.symlink(DATA, self.folder.data_path)
        result = self.folder.run(b"z\r\n")
        self.assertEqual(result.stdout, b"")
        self.assertReport(result, "EFOpenError", f'Cannot open file "{self.folder.data_path}". '
                          "Too many levels of symbolic links.")
        self.assertTrue(os.path.islink(self.folder.data_path))

    @differs(POSIX_ONLY, 'POSIX files, links, modes and attributes')
    @root_only
    def test_a_link_into_a_folder_the_user_may_not_search(self):
        closed = Folder()
        self.addCleanup(closed.close)
        closed.write_data(f.JAN_FILE)
        os.symlink(closed.data_path, self.folder.data_path)
        drop = unprivileged(self.folder)
        os.chmod(closed.path, 0o700)
        result = self.folder.run(b"z\r\n", preexec_fn=drop)
        self.assertEqual(result.stdout, b"")
        self.assertReport(result, "EFOpenError",
                          f'Cannot open file "{self.folder.data_path}". Permission denied.')
        self.assertEqual(closed.read_data(), f.JAN_FILE)

    @differs(POSIX_ONLY, 'POSIX files, links, modes and attributes')
    def test_extended_attributes_and_acls_are_kept(self):
        self.folder.write_data(f.JAN_FILE)
        os.chmod(self.folder.data_path, 0o640)
        # user::rw- user:nobody:r-- group::r-- mask::r-- other::---
        acl = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, who) for tag, perm, who in [
            (0x01, 6, 0xFFFFFFFF), (0x02, 4, NOBODY), (0x04, 4, 0xFFFFFFFF),
            (0x10, 4, 0xFFFFFFFF), (0x20, 0, 0xFFFFFFFF)])
        try:
            os.setxattr(self.folder.data_path, "user.kadry", b"tajne")
            os.setxattr(self.folder.data_path, "system.posix_acl_access", acl)
        except OSError as e:
            self.skipTest(f"the file system keeps no extended attributes here: {e}")
        result = self.folder.run(b"z\r\n")
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertEqual(os.getxattr(self.folder.data_path, "user.kadry"), b"tajne")
        self.assertEqual(os.getxattr(self.folder.data_path, "system.posix_acl_access"), acl)
        self.assertEqual(os.stat(self.folder.data_path).st_mode & 0o777, 0o640)


class ExecutablePathTest(Case):
    """The data file beside the executable however its path is found, and
    never one in the working folder."""

    def setUp(self):
        super().setUp()
        if SANITIZED:
            self.skipTest("AddressSanitizer needs to read /proc/self/exe itself")

    @differs(POSIX_ONLY, '/proc and POSIX paths')
    def test_a_folder_path_longer_than_a_page(self):
        folder = Folder()
        self.addCleanup(folder.close)
        # The working folder's path is just short enough for the system; the
        # executable's, below it, is not: the program is started, and finds
        # itself, relative to the working folder.
        start = folder.path
        while len(start) < 3900:
            start = os.path.join(start, "d" * 200)
        os.makedirs(start)
        self.addCleanup(shutil.rmtree, os.path.join(folder.path, "d" * 200))
        below = os.path.join("e" * 200, "bin")
        at = os.open(start, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.mkdir("e" * 200, dir_fd=at)
            os.mkdir(below, dir_fd=at)
            exe = os.open(os.path.join(below, MODULE), os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=at)
            with open(EXECUTABLE, "rb") as source, os.fdopen(exe, "wb") as copy:
                shutil.copyfileobj(source, copy)
        finally:
            os.close(at)
        folder.write_data(f.JAN_FILE)  # a decoy in another folder
        proc = subprocess.run([os.path.join(below, MODULE)], input=b"d\r\n" + typed(
            b"A", b"B", b"2010", b"1", b"1", b"") + b"z\r\n", capture_output=True, cwd=start,
            env=clean_env(), timeout=60)
        # Nor can the system open a file by a path this long: the load fails
        # naming the file beside the executable, and nothing else is touched.
        self.assertEqual(proc.stdout, b"")
        report = (f"Exception EFOpenError in module {MODULE} at 00000000.\r\n"
                  f'Cannot open file "{start}/{below}/{DATA}". File name too long.\r\n')
        self.assertEqual(re.sub(rb" at [0-9A-F]{8}\.", b" at 00000000.", proc.stderr, 1),
                         report.encode()[:1024] + b"\r\n")  # the report's longest
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(os.listdir(start), ["e" * 200])
        self.assertEqual(folder.read_data(), f.JAN_FILE)

    @differs(POSIX_ONLY, '/proc and POSIX paths')
    @root_only
    def test_without_proc(self):
        if shutil.which("unshare") is None:
            self.skipTest("no unshare")
        folder = Folder()
        self.addCleanup(folder.close)
        elsewhere = Folder()
        self.addCleanup(elsewhere.close)
        script = f"mount -t tmpfs none /proc && exec {folder.exe}"
        proc = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
                              input=b"d\r\n" + typed(b"A", b"B", b"2010", b"1", b"1", b"")
                              + b"z\r\n", capture_output=True, cwd=elsewhere.path,
                              env=clean_env(), timeout=60)
        if proc.returncode != 0 and b"mount" in proc.stderr[:200]:
            self.skipTest(f"cannot hide /proc here: {proc.stderr!r}")
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertEqual(folder.read_data(), f.employees((1.0, b"A", b"B", 2010, 0)))
        self.assertEqual(leftovers(elsewhere), [])

    @differs(POSIX_ONLY, '/proc, symbolic links and POSIX paths')
    @root_only
    def test_a_start_through_links_uses_the_register_of_the_programs_own_folder(self):
        # bin/kadry is a link to app/pracownicy: the register is app/dane.dat,
        # found the same with /proc and without it (from the path the program
        # was started by), however the links go.
        if shutil.which("unshare") is None:
            self.skipTest("no unshare")
        folder = Folder()
        self.addCleanup(folder.close)
        for sub in ("app", "bin"):
            os.mkdir(os.path.join(folder.path, sub))
        os.rename(folder.exe, os.path.join(folder.path, "app", MODULE))
        os.symlink(os.path.join("..", "app", MODULE), os.path.join(folder.path, "bin", "kadry"))
        os.symlink("kadry", os.path.join(folder.path, "bin", "again"))
        os.symlink("app", os.path.join(folder.path, "linked"))
        starts = ["bin/kadry", "bin/again", os.path.join(folder.path, "bin", "kadry"),
                  "linked/" + MODULE]
        people = []
        for proc_mounted in (True, False):
            for start in starts:
                with self.subTest(start=start, proc=proc_mounted):
                    name = f"N{len(people)}".encode()
                    hide = "" if proc_mounted else "mount -t tmpfs none /proc && "
                    proc = subprocess.run(
                        ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                         f"{hide}exec {start}"],
                        input=b"d\r\n" + typed(name, b"B", b"2010", b"1", b"1", b"") + b"z\r\n",
                        capture_output=True, cwd=folder.path, env=clean_env(), timeout=60)
                    if proc.returncode != 0 and b"mount" in proc.stderr[:200]:
                        self.skipTest(f"cannot hide /proc here: {proc.stderr!r}")
                    self.assertEqual((proc.returncode, proc.stderr), (0, b""))
                    people.append((1.0, name, b"B", 2010, 0))
                    with open(os.path.join(folder.path, "app", DATA), "rb") as data:
                        self.assertEqual(data.read(), f.employees(*people))
                    self.assertEqual(sorted(os.listdir(folder.path)), ["app", "bin", "linked"])
                    self.assertEqual(sorted(os.listdir(os.path.join(folder.path, "bin"))),
                                     ["again", "kadry"])


if __name__ == "__main__":
    unittest.main()
