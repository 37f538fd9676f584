"""Polish letters as people type and read them: the texts of a run are in the
code page of its locale (UTF-8 in pl_PL.UTF-8, ISO-8859-2 in pl_PL,
Windows-1250 in the C locale), the same letters give the same bytes in the
data file whichever it is, and an export gives the letters themselves.

The POSIX build only; test_windows.py shares files with the Windows build."""

import os
import shutil
import signal
import struct
import subprocess
import unittest

import datafile as f
from harness import (WINDOWS, Case, Folder, Session, clean_env, have_locale, own_path, run,
                     text_codec, typed)
from screens import MENU, PAGER, add_ok, card, recovered, removed, search_prompts

TOOL = os.environ.get("PRACOWNICY_DANE", os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "pracownicy-dane"))
HEADER = b"Imie,Nazwisko,RokZatrudnienia,IloscGodzin,Forma,PlacaZasadnicza,Premia,Wynagrodzenie\r\n"

# Each locale with its decimal symbol; the code page of its texts is
# text_codec's.
LOCALES = [("pl_PL.UTF-8", ","), ("pl_PL", ","), ("C", ".")]

FIRST, LAST = "Łukasz", "Żółć-Gęślą Jaźń"


def ask(letter: bytes, first: bytes, last: bytes) -> bytes:
    return letter + b"\r\n" + first + b"\r\n" + last + b"\r\n"


@unittest.skipIf(WINDOWS, "the locales of the POSIX build")
class LettersCase(Case):
    def locales(self):
        """(LANG, codec, decimal symbol) of each locale that the machine has;
        one it lacks is a skipped subTest."""
        found = []
        for lang, point in LOCALES:
            if have_locale(lang):
                found.append((lang, text_codec(lang), point))
            else:
                with self.subTest(lang=lang):
                    self.skipTest(f"no {lang} locale on this machine")
        return found

    def session(self, lang: str, stdin: bytes, dane: bytes | None = None, folder=None):
        env = clean_env(LANG=lang)
        if folder is not None:
            return folder.run(stdin, env=env)
        return run(stdin, dane=dane, env=env)

    def dane(self, folder: Folder, lang: str, *args: str) -> subprocess.CompletedProcess:
        """pracownicy-dane beside the program in `folder`, run in `lang`."""
        tool = os.path.join(folder.path, os.path.basename(TOOL))
        if not os.path.exists(tool):
            shutil.copy2(TOOL, tool)
        return subprocess.run([tool, *args], capture_output=True, stdin=subprocess.DEVNULL,
                              env=clean_env(LANG=lang), timeout=60)


class TypedLettersTest(LettersCase):
    def test_typed_names_are_saved_as_a_windows_1250_session_saves_them(self):
        # The file of the C locale's session: the UTF-8 of the letters.
        saved = f.employees((160.0, FIRST.encode("cp1250"), LAST.encode("cp1250"), 2010, 0))
        self.assertIn(f.utf8(FIRST.encode()), saved)
        for lang, codec, _ in self.locales():
            with self.subTest(lang=lang):
                first, last = FIRST.encode(codec), LAST.encode(codec)
                result = self.session(lang, b"d\r\n" + typed(first, last, b"2010", b"160", b"1",
                                                             b"") + b"p\r\n\r\nz\r\n")
                self.assertSession(result, MENU + add_ok() + MENU
                                   + card(1, 1, first, last, 2010, "2400", "0", "160", "2400", 0)
                                   + PAGER + MENU)
                self.assertEqual(result.dane, saved)

    def test_a_locale_named_but_not_installed_reads_the_character_set_of_its_name(self):
        # The C library falls back to the C locale; the character set is
        # taken from the name that LC_ALL, LC_CTYPE or LANG gives instead, so
        # typed letters are stored as the letters themselves.
        saved = f.employees((160.0, FIRST.encode("cp1250"), LAST.encode("cp1250"), 2010, 0))
        missing = "xx_XX"
        self.assertFalse(have_locale(missing + ".UTF-8"))
        cases = [
            ({"LANG": f"{missing}.UTF-8"}, "utf-8"),
            ({"LANG": f"{missing}.utf8"}, "utf-8"),
            ({"LANG": "C", "LC_CTYPE": f"{missing}.Utf-8@euro"}, "utf-8"),
            ({"LANG": "C", "LC_ALL": f"{missing}.UTF8"}, "utf-8"),
            ({"LANG": f"{missing}.ISO-8859-2"}, "iso-8859-2"),
            ({"LANG": f"{missing}.iso88592@latin"}, "iso-8859-2"),
            # The locale's own name wins over LANG, as in the C library.
            ({"LANG": f"{missing}.UTF-8", "LC_ALL": "C"}, "cp1250"),
            ({"LANG": f"{missing}.UTF-8", "LC_CTYPE": missing}, "cp1250"),
        ]
        for env, codec in cases:
            with self.subTest(**env):
                first, last = FIRST.encode(codec), LAST.encode(codec)
                result = run(b"d\r\n" + typed(first, last, b"2010", b"160", b"1", b"")
                             + b"p\r\n\r\nz\r\n", env=clean_env(**env))
                self.assertSession(result, MENU + add_ok() + MENU
                                   + card(1, 1, first, last, 2010, "2400", "0", "160", "2400", 0)
                                   + PAGER + MENU)
                self.assertEqual(result.dane, saved)

    def test_bytes_that_are_no_utf8_survive_as_their_windows_1250_letters(self):
        lang = "pl_PL.UTF-8"
        if not have_locale(lang):
            self.skipTest(f"no {lang} locale on this machine")
        folder = Folder()
        self.addCleanup(folder.close)
        # Windows-1250 bytes typed into a UTF-8 session: not one of them is
        # lost; the file holds their letters, as a Windows-1250 session saves.
        ansi = "Łódź ±".encode("cp1250")
        first = self.session(lang, b"d\r\n" + typed(ansi, b"Nowak", b"2010", b"1", b"1", b"")
                             + b"z\r\n", folder=folder)
        self.assertEqual(first.status, 0)
        saved = f.employees((1.0, ansi, b"Nowak", 2010, 0))
        self.assertEqual(first.dane, saved)
        # Loaded again, they are those letters in UTF-8, and saved alike.
        second = self.session(lang, b"p\r\n\r\nz\r\n", folder=folder)
        self.assertSession(second, MENU + card(1, 1, "Łódź ±".encode(), b"Nowak", 2010, "15",
                                               "0", "1", "15", 0) + PAGER + MENU)
        self.assertEqual(second.dane, saved)


class StoredLettersTest(LettersCase):
    def test_stored_names_are_shown_found_and_removed_in_the_locale_code_page(self):
        first, last = "Łukasz", "Żółć"
        dane = f.register(f.entry(f.BEGIN + f.extended(180.5) + f.utf8(first.encode())
                                  + f.utf16(last) + f.integer(1999) + f.integer(1) + f.END),
                          f.entry(f.record(*f.JAN)))
        jan = card(2, 2, "Jan", "Kowalski", 2010, "2400", "0", "160", "2400", 0)
        for lang, codec, point in self.locales():
            with self.subTest(lang=lang):
                mine = [first.encode(codec), last.encode(codec)]
                hours = "180.5".replace(".", point)
                result = self.session(lang, b"p\r\n\r\n\r\n" + ask(b"i", *mine) + b"\r\n"
                                      + ask(b"u", *mine) + b"\r\nz\r\n", dane=dane)
                self.assertSession(result, MENU + card(1, 2, *mine, 1999, "2550", "420", hours,
                                                       "2970", 1) + PAGER + jan + PAGER + MENU
                                   + search_prompts(False)
                                   + card(1, 1, *mine, 1999, "2550", "420", hours, "2970", 1)
                                   + PAGER + MENU
                                   + search_prompts(True) + removed(*mine, codec) + MENU)
                self.assertIn("został usuniety".encode(codec) + b"\r\n", result.stdout)
                self.assertEqual(result.dane, f.JAN_FILE)

    def test_texts_the_code_page_cannot_hold_survive_opening_the_register(self):
        # Written in a UTF-8 locale or by the Windows build from UTF-16: in a
        # locale whose code page lacks some of their characters they are
        # shown, found and removed as today, with '?', and a save gives back
        # every character they were stored with.
        nunez, ivan = "Nuñez", "Иван"
        units = [ord(c) for c in "Zoë"] + [0xD800, ord("X")] + list(
            struct.unpack("<2H", "😀".encode("utf-16-le")))
        malformed = b"Ab\xff\xc5"
        def register(first_utf16):
            return f.register(
                f.entry(f.BEGIN + f.extended(1.0) + f.utf8(nunez.encode()) + f.utf8(ivan.encode())
                        + f.integer(1999) + f.integer(1) + f.END),
                f.entry(f.BEGIN + f.extended(2.0) + first_utf16 + f.utf8(malformed)
                        + f.integer(2000) + f.integer(0) + f.END),
                f.entry(f.record(*f.JAN)))
        dane = register(f.utf16_units(*units))
        # The UTF-16 text comes back as UTF-8, its unpaired surrogate as '?'.
        saved = register(f.utf8("Zoë?X😀".encode()))
        removed_first = f.register(*(f.entry(f.BEGIN + f.extended(2.0)
                                             + f.utf8("Zoë?X😀".encode()) + f.utf8(malformed)
                                             + f.integer(2000) + f.integer(0) + f.END),
                                     f.entry(f.record(*f.JAN))))
        for lang, codec, _ in self.locales():
            with self.subTest(lang=lang):
                first, last = nunez.encode(codec, "replace"), ivan.encode(codec, "replace")
                zoe, bad = "Zoë?X😀".encode(codec, "replace"), b"Ab??"
                folder = Folder()
                self.addCleanup(folder.close)
                folder.write_data(dane)
                quit_at_once = self.session(lang, b"z\r\n", folder=folder)
                self.assertSession(quit_at_once, MENU)
                self.assertEqual(quit_at_once.dane, saved)
                cards = [card(1, 3, first, last, 1999, "15", "0", "1", "15", 1),
                         card(2, 3, zoe, bad, 2000, "30", "0", "2", "30", 0),
                         card(3, 3, "Jan", "Kowalski", 2010, "2400", "0", "160", "2400", 0)]
                browsed = self.session(lang, b"p\r\n\r\n\r\n\r\n" + ask(b"i", zoe, bad)
                                       + b"\r\n" + ask(b"u", first, last) + b"\r\nz\r\n",
                                       folder=folder)
                self.assertSession(browsed, MENU + b"".join(c + PAGER for c in cards) + MENU
                                   + search_prompts(False)
                                   + card(1, 1, zoe, bad, 2000, "30", "0", "2", "30", 0) + PAGER
                                   + MENU + search_prompts(True) + removed(first, last, codec)
                                   + MENU)
                self.assertEqual(browsed.dane, removed_first)

    def test_plain_texts_of_other_writers_are_read_in_the_locale_code_page(self):
        # Another writer's short texts with bytes above 0x7F: shown as they
        # stand, saved as the letters the locale's code page makes of them.
        stored = b"\xb1\xb3"
        dane = f.register(f.entry(f.BEGIN + f.extended(1.0) + f.short(stored) + f.short(b"X")
                                  + f.integer(2000) + f.integer(0) + f.END))
        letters = {"pl_PL.UTF-8": "±ł", "pl_PL": "ął", "C": "±ł"}
        for lang, _, _ in self.locales():
            with self.subTest(lang=lang):
                result = self.session(lang, b"p\r\n\r\nz\r\n", dane=dane)
                self.assertSession(result, MENU + card(1, 1, stored, b"X", 2000, "15", "0", "1",
                                                       "15", 0) + PAGER + MENU)
                self.assertEqual(result.dane, f.register(f.entry(
                    f.BEGIN + f.extended(1.0) + f.utf8(letters[lang].encode()) + f.short(b"X")
                    + f.integer(2000) + f.integer(0) + f.END)))

    def test_a_character_set_that_changes_ascii_counts_as_unknown(self):
        # Shift JIS reads 0x5C as the yen sign, ISO-2022-JP and UTF-7 write
        # letters in ASCII bytes: in such a locale names would change between
        # a load and a save of an entry that the save encodes again (its hours
        # an integer here). The run reads its texts as Windows-1250 instead,
        # exactly as in the C locale.
        dane = f.register(f.entry(f.BEGIN + f.integer(1) + f.utf8("¥".encode())
                                  + f.short(b"C:\\x~") + f.integer(2000) + f.integer(0) + f.END))
        c_locale = self.session("C", b"p\r\n\r\nz\r\n", dane=dane)
        self.assertIn(b"Nazwisko: C:\\x~\r\n", c_locale.stdout)
        for lang in ("ja_JP.SJIS", "ja_JP.ISO-2022-JP", "en_US.UTF-7"):
            with self.subTest(lang=lang):
                result = self.session(lang, b"p\r\n\r\nz\r\n", dane=dane)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (c_locale.stdout, c_locale.stderr, c_locale.status))
                self.assertEqual(result.dane, c_locale.dane)
                self.assertIn(f.utf8("¥".encode()) + f.short(b"C:\\x~"), result.dane)

    def test_letters_the_code_page_lacks(self):
        # Shown as '?', and saved as they were stored: opening a register
        # loses no character.
        text = "中€ó"
        dane = f.register(f.entry(f.BEGIN + f.extended(1.0) + f.utf8(text.encode())
                                  + f.short(b"X") + f.integer(2000) + f.integer(0) + f.END))
        shown = {"pl_PL.UTF-8": text, "pl_PL": "??ó", "C": "?€ó"}
        for lang, codec, _ in self.locales():
            with self.subTest(lang=lang):
                result = self.session(lang, b"p\r\n\r\nz\r\n", dane=dane)
                self.assertIn(b"Imie: " + shown[lang].encode(codec) + b"\r\n", result.stdout)
                self.assertEqual(result.dane, dane)


class NameLengthsTest(LettersCase):
    # Names on each side of the 15 bytes that an employee holds in itself (in
    # the code page of the run: a Polish letter takes two bytes of UTF-8 and
    # one elsewhere), of the longest short text of the file and the first
    # long one, and of 100,000 bytes; empty names and names kept in their
    # stored form come from the file.
    TYPED = [("a" * 15, "b" * 16), ("Ł" + "a" * 13, "Ł" + "a" * 14), ("n" * 255, "m" * 256),
             ("z" * 100_000, "Żółć-Gęślą Jaźń"), ("x" * 256, "y" * 255)]
    REMOVED = ("x" * 256, "y" * 255)
    EMPTY = (2.0, b"", b"", 2000, 0)
    STORED = ("Nuñez", "Иван Иванович")

    def stored_record(self):
        return (f.BEGIN + f.extended(1.0) + f.utf8(self.STORED[0].encode())
                + f.utf8(self.STORED[1].encode()) + f.integer(1999) + f.integer(1) + f.END)

    def test_every_length_goes_through_add_browse_find_remove_the_journal_and_the_save(self):
        kept = [pair for pair in self.TYPED if pair != self.REMOVED]
        saved = f.register(f.entry(f.record(*self.EMPTY)), f.entry(self.stored_record()),
                           *(f.entry(f.record(160.0, a.encode("cp1250"), b.encode("cp1250"),
                                              2010, 0)) for a, b in kept))
        for lang, codec, _ in self.locales():
            with self.subTest(lang=lang):
                folder = Folder()
                self.addCleanup(folder.close)
                folder.write_data(f.register(f.entry(f.record(*self.EMPTY)),
                                             f.entry(self.stored_record())))
                # The changes of a session killed after its last confirmation.
                session = Session(folder, env=clean_env(LANG=lang))
                done = b"Nacisnij dowolny klawisz aby kontynuowac\r\n\r\n"
                for i, (first, last) in enumerate(self.TYPED):
                    # The key that leaves a confirmation comes with the next command.
                    session.answer((b"\r\n" if i else b"") + b"d\r\n"
                                   + typed(first.encode(codec), last.encode(codec), b"2010",
                                           b"160", b"1"), done)
                session.answer(b"\r\nu\r\n" + typed(*(n.encode(codec) for n in self.REMOVED)),
                               done)
                session.signal(signal.SIGKILL)
                self.assertNotEqual(folder.read_data(), saved)
                # The next start brings them back: browsed, found, saved.
                stored = [n.encode(codec, "replace") for n in self.STORED]
                names = [[b"", b""], stored] + [[n.encode(codec) for n in pair] for pair in kept]
                cards = [card(1, 0, b"", b"", 2000, "30", "0", "2", "30", 0),
                         card(2, 0, *stored, 1999, "15", "0", "1", "15", 1)]
                cards += [card(3 + i, 0, *names[2 + i], 2010, "2400", "0", "160", "2400", 0)
                          for i in range(len(kept))]
                count = len(cards)
                cards = [c.replace(f"/0]".encode(), f"/{count}]".encode()) for c in cards]
                stdin = b"p\r\n" + b"\r\n" * count
                expected = MENU + recovered(len(self.TYPED) + 1) + b"".join(c + PAGER for c in cards)
                expected += MENU
                for i, (first, last) in enumerate(names):
                    stdin += ask(b"i", first, last) + b"\r\n"
                    alone = cards[i].replace(f"[{i + 1}/{count}]".encode(), b"[1/1]")
                    expected += search_prompts(False) + alone + PAGER + MENU
                result = folder.run(stdin + b"z\r\n", env=clean_env(LANG=lang))
                self.assertSession(result, expected)
                self.assertEqual(result.dane, saved)
                # Loaded and saved once more, the bytes stay.
                again = folder.run(b"z\r\n", env=clean_env(LANG=lang))
                self.assertSession(again, MENU)
                self.assertEqual(again.dane, saved)


class CompanionToolTest(LettersCase):
    def folder(self, dane: bytes) -> Folder:
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write_data(dane)
        return folder

    def test_export_gives_the_letters_themselves_in_every_locale(self):
        dane = f.register(f.entry(
            f.BEGIN + f.extended(160.0) + f.utf8("Łukasz 中".encode()) + f.utf16("Żółć 😀")
            + f.integer(2010) + f.integer(0) + f.END,
            f.BEGIN + f.extended(160.0) + f.short(b"Jan") + f.short(b"\xb1")
            + f.integer(2010) + f.integer(0) + f.END))
        # Another writer's plain text is read as the locale's code page reads it.
        plain = {"pl_PL.UTF-8": "±", "pl_PL": "ą", "C": "±"}
        for lang, _, _ in self.locales():
            with self.subTest(lang=lang):
                exported = self.dane(self.folder(dane), lang, "export")
                self.assertEqual((exported.stderr, exported.returncode), (b"", 0))
                self.assertEqual(exported.stdout, HEADER + (
                    "Łukasz 中,Żółć 😀,2010,160,umowa o prace,2400.00,0.00,2400.00\r\n"
                    f"Jan,{plain[lang]},2010,160,umowa o prace,2400.00,0.00,2400.00\r\n"
                    ).encode())

    def test_check_and_salvage_read_and_write_as_the_program_does(self):
        dane = f.register(f.entry(
            f.BEGIN + f.extended(1.0) + f.short(b"\xb1\xb3") + f.utf8("中ó".encode())
            + f.integer(2000) + f.integer(0) + f.END))
        for lang, _, _ in self.locales():
            with self.subTest(lang=lang):
                folder = self.folder(dane)
                checked = self.dane(folder, lang, "check")
                self.assertEqual(checked.stdout,
                                 f"OK: 1 employee in {own_path(folder.data_path)}\n".encode())
                salvaged = self.dane(folder, lang, "salvage", folder.data_path,
                                     os.path.join(folder.path, "out.dat"))
                self.assertEqual(salvaged.returncode, 0)
                with open(os.path.join(folder.path, "out.dat"), "rb") as out:
                    written = out.read()
                saved = self.session(lang, b"z\r\n", folder=folder)
                self.assertEqual(saved.status, 0)
                self.assertEqual(written, saved.dane)


if __name__ == "__main__":
    unittest.main()
