"""Finding and removing employees by name."""

import unittest

import datafile
from harness import Case, run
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


if __name__ == "__main__":
    unittest.main()
