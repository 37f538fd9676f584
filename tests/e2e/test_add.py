"""The add dialogue: prompts, checks in order, refusals and the confirmation."""

import unittest

import datafile
from harness import (CP1250, Case, differs, run, typed)
from screens import MENU, add_failed, add_ok, this_year


class AddTest(Case):
    @differs(CP1250, 'a Polish name saved as UTF-8')
    def test_accepted_dialogues_append_the_employee(self):
        year = this_year()
        cases = [
            # answers, stored (hours, first, last, year, form)
            (["Jan", "Kowalski", "2010", "160", "1"], datafile.JAN),
            (["Anna", "Nowak", "1999", "180.5", "2"], (180.5, b"Anna", b"Nowak", 1999, 1)),
            (["  ", " ", "2000", "0", "1"], (0.0, b"  ", b" ", 2000, 0)),
            (["  Jan ", "Kowalski\t", "2000", "-10", "2"],
             (-10.0, b"  Jan ", b"Kowalski\t", 2000, 1)),
            (["Ewa", "Lis", str(year - 67), ".5", "1"], (0.5, b"Ewa", b"Lis", year - 67, 0)),
            (["Ewa", "Lis", str(year), "5.", "1"], (5.0, b"Ewa", b"Lis", year, 0)),
            (["Ewa", "Lis", str(year + 30), "1e2", "1"], (100.0, b"Ewa", b"Lis", year + 30, 0)),
            (["Ewa", "Lis", "2147483647", "1E+2", "$2"], (100.0, b"Ewa", b"Lis", 2147483647, 1)),
            (["Ewa", "Lis", "2010 i cos", "  7  x", " 1 y"], (7.0, b"Ewa", b"Lis", 2010, 0)),
            (["Ewa", "Lis", "", "", "$7DA", "", "1e-400", "0x1"], (0.0, b"Ewa", b"Lis", 2010, 0)),
            (["\xa3ukasz", "\xb1\xea", "2010", "1", "1"],
             (1.0, b"\xa3ukasz", b"\xb1\xea", 2010, 0)),
            (["x" * 300, "y", "2010", "1", "1"], (1.0, b"x" * 300, b"y", 2010, 0)),
        ]
        for answers, stored in cases:
            with self.subTest(answers=answers):
                result = run(b"d\r\n" + typed(*answers) + b"\r\nz\r\n")
                self.assertSession(result, MENU + add_ok() + MENU)
                self.assertEqual(result.dane, datafile.employees(stored))

    def test_bare_line_feeds_work_alike(self):
        result = run(b"d\n" + typed("Jan", "Kowalski", "2010", "160", "1", "", "z", eol=b"\n"))
        self.assertSession(result, MENU + add_ok() + MENU)
        self.assertEqual(result.dane, datafile.JAN_FILE)

    def test_refusals_stop_at_the_failed_answer(self):
        year = this_year()
        cases = [
            # answers, message, prompts shown
            ([""], "Blednie podane imie pracownika", 1),
            (["Jan", ""], "Blednie podane nazwisko pracownika", 2),
            (["Jan", "K", str(year - 68)], "Pracownik pracuje ponad 67 lat - czas na emeryture", 3),
            (["Jan", "K", "-2147483648"], "Pracownik pracuje ponad 67 lat - czas na emeryture", 3),
            (["Jan", "K", "abc"], "Invalid numeric input", 3),
            (["Jan", "K", "2147483648"], "Invalid numeric input", 3),
            (["Jan", "K", "12.5"], "Invalid numeric input", 3),
            (["Jan", "K", "2010", "1e400"], "Floating point overflow", 4),
            (["Jan", "K", "2010", "-1e400"], "Floating point overflow", 4),
            (["Jan", "K", "2010", "180,5"], "Invalid numeric input", 4),
            (["Jan", "K", "2010", "$10"], "Invalid numeric input", 4),
            (["Jan", "K", "2010", "160", "0"], "Blednie podana forma zatrudnienia !!!", 5),
            (["Jan", "K", "2010", "160", "3"], "Blednie podana forma zatrudnienia !!!", 5),
            (["Jan", "K", "2010", "160", "-1"], "Blednie podana forma zatrudnienia !!!", 5),
            (["Jan", "K", "2010", "160", "1.5"], "Invalid numeric input", 5),
        ]
        for answers, message, asked in cases:
            with self.subTest(answers=answers):
                # The failure screen's pause takes the whole next line: the k
                # on it never reaches the menu.
                result = run(b"d\r\n" + typed(*answers) + b"k\r\nz\r\n")
                self.assertSession(result, MENU + add_failed(message, asked) + MENU)
                self.assertEqual(result.dane, datafile.EMPTY)

    def test_letters_after_the_command_letter_are_skipped(self):
        result = run(b"dodaj\r\n" + typed("Jan", "Kowalski", "2010", "160", "1", "", "z"))
        self.assertSession(result, MENU + add_ok() + MENU)

    def test_end_of_input_in_the_middle_refuses_and_saves_what_was_there(self):
        result = run(b"d\r\nJan\r\n", dane=datafile.JAN_FILE)
        self.assertSession(result, MENU + add_failed("Blednie podane nazwisko pracownika", 2)
                           + MENU)
        self.assertEqual(result.dane, datafile.JAN_FILE)

    def test_new_employee_is_appended_last(self):
        result = run(b"d\r\n" + typed("Anna", "Nowak", "1999", "180.5", "2", "", "z"),
                     dane=datafile.JAN_FILE)
        self.assertEqual(result.dane, datafile.employees(datafile.JAN,
                                                         (180.5, b"Anna", b"Nowak", 1999, 1)))


if __name__ == "__main__":
    unittest.main()
