"""Finding and removing employees by name."""

import os
import pty
import subprocess
import tty
import unittest

import datafile
from harness import (LAUNCHER, WINDOWS, Case, Folder, clean_env, have_locale, run, text_codec)
from screens import (CLEAR, EMPTY_LIST, MENU, PAGER, card, not_found, removed, search_prompts,
                     several)

A = (100.0, b"Jan", b"Adamski", 2001, 0)
B = (180.0, b"Jan", b"Kowalski", 2002, 1)
C = (170.0, b"Ewa", b"Kowalski", 2003, 0)
D = (160.0, b"Jan", b"Kowalski", 2004, 0)
PEOPLE = datafile.employees(A, B, C)
TWINS = datafile.employees(A, B, C, D)

B_CARD = card(1, 1, "Jan", "Kowalski", 2002, "2550", "400", "180", "2950", 1)


def ask(letter: bytes, first: bytes, last: bytes) -> bytes:
    return letter + b"\r\n" + first + b"\r\n" + last + b"\r\n"


class FindTest(Case):
    def test_empty_register_shows_the_notice_without_prompts(self):
        for letter in [b"i", b"I", b"u", b"U"]:
            with self.subTest(letter=letter):
                result = run(letter + b"\r\nk\r\nz\r\n")
                self.assertSession(result, MENU + CLEAR + EMPTY_LIST + MENU)

    def test_one_match_shows_its_card(self):
        result = run(ask(b"i", b"Jan", b"Kowalski") + b"\r\nz\r\n", dane=PEOPLE)
        self.assertSession(result, MENU + search_prompts(False) + B_CARD + PAGER + MENU)

    def test_no_match_echoes_the_names_as_entered(self):
        for first, last in [(b"Jan", b"kowalski"), (b"Jan ", b"Kowalski"), (b"Ewa", b"Adamski"),
                            (b"", b""), (b" Jan", b"Kowalski\t"), (b"\xa3ukasz", b"Nowak")]:
            with self.subTest(first=first, last=last):
                # The not-found pause takes the whole "k" line.
                result = run(ask(b"i", first, last) + b"k\r\nz\r\n", dane=PEOPLE)
                self.assertSession(result, MENU + search_prompts(False) + not_found(first, last)
                                   + MENU)

    def test_several_matches_are_shown_in_list_order(self):
        second = card(2, 2, "Jan", "Kowalski", 2004, "2400", "0", "160", "2400", 0)
        first = B_CARD.replace(b"[1/1]", b"[1/2]")
        cases = [(b"\r\n\r\n", first + PAGER + second + PAGER),
                 (b"p\r\n", first + PAGER),
                 (b"\n\n", first + PAGER + second + PAGER)]
        for answers, shown in cases:
            with self.subTest(answers=answers):
                result = run(ask(b"i", b"Jan", b"Kowalski") + answers + b"z\r\n", dane=TWINS)
                self.assertSession(result, MENU + search_prompts(False) + shown + MENU)

    def test_empty_stored_names_are_found_with_empty_answers(self):
        dane = datafile.employees((1.0, b"", b"", 2000, 0))
        result = run(ask(b"i", b"", b"") + b"\r\nz\r\n", dane=dane)
        self.assertSession(result, MENU + search_prompts(False)
                           + card(1, 1, "", "", 2000, "15", "0", "1", "15", 0) + PAGER + MENU)


class RemoveTest(Case):
    def test_one_match_is_removed(self):
        result = run(ask(b"u", b"Jan", b"Kowalski") + b"k\r\nz\r\n", dane=PEOPLE)
        self.assertSession(result, MENU + search_prompts(True) + removed(b"Jan", b"Kowalski")
                           + MENU)
        self.assertEqual(result.dane, datafile.employees(A, C))

    def test_later_employees_move_down(self):
        result = run(ask(b"u", b"Jan", b"Adamski") + b"\r\np\r\n\r\n\r\nz\r\n", dane=PEOPLE)
        cards = (card(1, 2, "Jan", "Kowalski", 2002, "2550", "400", "180", "2950", 1) + PAGER
                 + card(2, 2, "Ewa", "Kowalski", 2003, "2550", "0", "170", "2550", 0) + PAGER)
        self.assertSession(result, MENU + search_prompts(True) + removed(b"Jan", b"Adamski")
                           + MENU + cards + MENU)
        self.assertEqual(result.dane, datafile.employees(B, C))

    def test_several_matches_remove_nothing(self):
        result = run(ask(b"u", b"Jan", b"Kowalski") + b"k\r\nz\r\n", dane=TWINS)
        self.assertSession(result, MENU + search_prompts(True) + several(b"Jan", b"Kowalski")
                           + MENU)
        self.assertEqual(result.dane, TWINS)

    def test_no_match_removes_nothing(self):
        result = run(ask(b"u", b"jan", b"kowalski") + b"k\r\nz\r\n", dane=PEOPLE)
        self.assertSession(result, MENU + search_prompts(True) + not_found(b"jan", b"kowalski")
                           + MENU)
        self.assertEqual(result.dane, PEOPLE)

    def test_removal_is_saved_when_the_input_ends(self):
        result = run(ask(b"u", b"Jan", b"Kowalski") + b"\r\n" + b"\x1a", dane=PEOPLE)
        self.assertEqual(result.status, 0)  # the end of input ends like Z
        self.assertEqual(result.dane, datafile.employees(A, C))


def on_a_terminal(folder: Folder, stdin: bytes, lang: str):
    """The program with standard output on a terminal (raw, so that every
    byte reaches it as written) and standard input from a pipe; returns what
    the terminal received, standard error and the exit status."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    proc = subprocess.Popen(LAUNCHER + [folder.exe], stdin=subprocess.PIPE, stdout=slave,
                            stderr=subprocess.PIPE, env=clean_env(LANG=lang))
    os.close(slave)
    proc.stdin.write(stdin)
    proc.stdin.close()
    shown = b""
    while True:
        try:
            piece = os.read(master, 65536)
        except OSError:  # every writer of the terminal has gone
            break
        if not piece:
            break
        shown += piece
    os.close(master)
    err = proc.stderr.read()
    proc.stderr.close()
    return shown, err, proc.wait(timeout=60)


@unittest.skipIf(WINDOWS, "a POSIX terminal; the Windows console has a test of its own")
class NamesOnATerminalTest(Case):
    """A name from a register received from elsewhere may hold escape
    sequences: on a terminal every control character of a name but TAB is
    shown as '?', on the cards and on the search screens' echoes alike, so
    that it cannot set the terminal's title, write its clipboard (OSC 52) or
    clear the screen. Piped output and the file keep the bytes."""

    # A title and a bell; a clipboard write and a clearing; a C1 CSI.
    FIRST = b"\x1b]0;pwned\x07Jan\tX"
    LAST = "Kow\x1b]52;c;ZXZpbA==\x07al\x1b[2Jski\x9b31m"
    OTHER = (b"\x1b[H\x1b[2JEwa\x7f", b"Nowak\x1b[0m")

    def test_control_characters_of_names_reach_a_terminal_as_question_marks(self):
        shown_first = b"?]0;pwned?Jan\tX"
        shown_last = b"Kow?]52;c;ZXZpbA==?al?[2Jski?31m"
        shown_other = (b"?[H?[2JEwa?", b"Nowak?[0m")
        missing = (b"\x1b]0;x\x07", b"\x1b[5n")
        shown_missing = (b"?]0;x?", b"?[5n")
        for lang in ["pl_PL.UTF-8", "pl_PL", "C"]:
            if not have_locale(lang):
                continue
            with self.subTest(lang=lang):
                codec = text_codec(lang)
                # The C1 control as the code page holds it (Windows-1250 has
                # no such character: '?', and the file keeps it).
                last = self.LAST.encode(codec, "replace")
                d = datafile
                entry = (d.BEGIN + d.extended(1.0) + d.short(self.FIRST)
                         + d.utf8(self.LAST.encode()) + d.integer(2000) + d.integer(0) + d.END)
                dane = d.register(d.entry(entry), d.entry(entry),
                                  d.entry(d.record(1.0, *self.OTHER, 2000, 0)),
                                  d.entry(d.record(*d.JAN)))
                session = (b"p\r\n" + b"\r\n" * 4 + ask(b"i", self.FIRST, last) + b"\r\n\r\n"
                           + ask(b"i", *missing) + b"\r\n" + ask(b"u", self.FIRST, last) + b"\r\n"
                           + ask(b"u", *self.OTHER) + b"\r\nz\r\n")

                def screens(first, last, other, missing):
                    cards = [card(i + 1, 4, first, last, 2000, "15", "0", "1", "15", 0)
                             for i in range(2)]
                    cards.append(card(3, 4, *other, 2000, "15", "0", "1", "15", 0))
                    cards.append(card(4, 4, "Jan", "Kowalski", 2010, "2400", "0", "160", "2400",
                                      0))
                    found = [card(i + 1, 2, first, last, 2000, "15", "0", "1", "15", 0)
                             for i in range(2)]
                    return (MENU + b"".join(c + PAGER for c in cards) + MENU
                            + search_prompts(False) + b"".join(c + PAGER for c in found) + MENU
                            + search_prompts(False) + not_found(*missing) + MENU
                            + search_prompts(True) + several(first, last) + MENU
                            + search_prompts(True) + removed(*other, codec) + MENU)

                folder = Folder()
                self.addCleanup(folder.close)
                folder.write_data(dane)
                shown, err, status = on_a_terminal(folder, session, lang)
                self.assertEqual((err, status), (b"", 0))
                self.assertBytes(shown, screens(shown_first, shown_last, shown_other,
                                                shown_missing))
                kept = d.register(d.entry(entry), d.entry(entry), d.entry(d.record(*d.JAN)))
                self.assertEqual(folder.read_data(), kept)
                # Piped, the same session shows every byte as it is.
                folder.write_data(dane)
                piped = folder.run(session, env=clean_env(LANG=lang))
                self.assertSession(piped, screens(self.FIRST, last, self.OTHER, missing))
                self.assertEqual(piped.dane, kept)


if __name__ == "__main__":
    unittest.main()
