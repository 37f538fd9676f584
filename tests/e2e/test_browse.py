"""Employee cards and browsing: headings, figures, the pager's answers and the
cards that fail half-way."""

import math
import unittest

import datafile
from harness import (Case, POINT, clean_env, differs, have_locale, run)
from screens import CARD_FAILED, CLEAR, EMPTY_LIST, MENU, PAGER, card, lines

JAN_CARD = card(1, 1, "Jan", "Kowalski", 2010, "2400", "0", "160", "2400", 0)
THREE = datafile.employees((100.0, b"A", b"Adamski", 2001, 0), (180.0, b"B", b"Bielski", 2002, 1),
                           (170.5, b"C", b"Cichy", 2003, 0))


def three_cards(count=3):
    cards = [card(1, 3, "A", "Adamski", 2001, "1500", "0", "100", "1500", 0),
             card(2, 3, "B", "Bielski", 2002, "2550", "400", "180", "2950", 1),
             card(3, 3, "C", "Cichy", 2003, "2550", "20", "170.5", "2570", 0)]
    return b"".join(c + PAGER for c in cards[:count])


class BrowseTest(Case):
    def test_empty_register_shows_its_notice_until_enter(self):
        # The notice's pause takes the whole "k" line.
        self.assertSession(run(b"p\r\nk\r\nz\r\n"), MENU + EMPTY_LIST + MENU)

    def test_one_employee(self):
        for answer in [b"\r\n", b"x\r\n", b"p\r\n"]:
            with self.subTest(answer=answer):
                result = run(b"p\r\n" + answer + b"z\r\n", dane=datafile.JAN_FILE)
                self.assertSession(result, MENU + JAN_CARD + PAGER + MENU)
                self.assertEqual(result.dane, datafile.JAN_FILE)

    @differs(POINT, '170.5 hours on a card')
    def test_pager_answers(self):
        cases = [
            (b"\r\n\r\n\r\n", 3),
            (b"\r\np\r\n", 2),
            (b"\r\nP\r\n", 2),
            (b"\r\nprzerwij\r\n", 2),
            (b" p\r\n\r\n\r\n", 3),   # a blank before the p goes on
            (b"p\r\n", 1),
            (b"\n\n\n", 3),            # Enter on a terminal: a bare LF
            (b"\np\n", 2),
            (b"x\n\n\n", 3),
        ]
        for answers, shown in cases:
            with self.subTest(answers=answers):
                result = run(b"p\r\n" + answers + b"z\r\n", dane=THREE)
                self.assertSession(result, MENU + three_cards(shown) + MENU)

    @differs(POINT, 'fractions on the cards')
    def test_figures(self):
        cases = [
            # hours, base, bonus, hours text, total
            (0.0, "0", "0", "0", "0"),
            (169.5, "2542.5", "0", "169.5", "2542.5"),
            (170.0, "2550", "0", "170", "2550"),
            (170.5, "2550", "20", "170.5", "2570"),
            (180.0, "2550", "400", "180", "2950"),
            (-10.0, "-150", "0", "-10", "-150"),
            (-0.0, "0", "0", "0", "0"),
            (1 / 3, "5", "0", "0.333333333333333", "5"),
            (0.00001, "0.00015", "0", "1E-5", "0.00015"),
            (1e15, "2550", "3.99999999999932E16", "1E15", "3.99999999999958E16"),
            (math.inf, "2550", "INF", "INF", "INF"),
            (-math.inf, "-INF", "0", "-INF", "-INF"),
        ]
        for hours, base, bonus, htext, total in cases:
            with self.subTest(hours=hours):
                result = run(b"p\r\n\r\nz\r\n",
                             dane=datafile.employees((hours, b"Jan", b"Kowalski", 2010, 0)))
                expected = card(1, 1, "Jan", "Kowalski", 2010, base, bonus, htext, total, 0)
                self.assertSession(result, MENU + expected + PAGER + MENU)

    def test_other_form_values_show_no_form_line(self):
        dane = datafile.employees((160.0, b"Jan", b"Kowalski", 2010, 7))
        result = run(b"p\r\n\r\nz\r\n", dane=dane)
        expected = card(1, 1, "Jan", "Kowalski", 2010, "2400", "0", "160", "2400", None)
        self.assertSession(result, MENU + expected + PAGER + MENU)

    def test_card_that_fails_half_way_keeps_its_lines_and_the_series_goes_on(self):
        head = lines("Dane o pracowniku [1/3]:", "Imie: Jan", "", "Nazwisko: K", "",
                     "Rok zatrudnienia: 2010r", "")
        overflow = head + lines("Place zasadnicza: 2550zl", "")
        dane = datafile.register(
            datafile.entry(datafile.record(None, b"Jan", b"K", 2010, 0,
                                           hours_tag=datafile.raw_extended(1 << 63, 16383 + 1020))),
            datafile.entry(datafile.record(math.nan, b"Jan", b"K", 2010, 0)),
            datafile.entry(datafile.record(1.0, b"Jan", b"K", 2010, 1)))
        result = run(b"p\r\n\r\n\r\n\r\nz\r\n", dane=dane)
        last = card(3, 3, "Jan", "K", 2010, "15", "0", "1", "15", 1)
        self.assertSession(result, MENU
                           + CLEAR + overflow + CARD_FAILED + PAGER
                           + CLEAR + head.replace(b"[1/3]", b"[2/3]") + CARD_FAILED + PAGER
                           + last + PAGER + MENU)


class DecimalSeparatorTest(Case):
    @unittest.skipUnless(have_locale("pl_PL.UTF-8"), "no Polish locale on this machine")
    def test_polish_locale_writes_a_comma_and_still_reads_a_point(self):
        dane = datafile.employees((1.5e-7, b"A", b"B", 2000, 0))
        stdin = b"d\r\nJan\r\nK\r\n2010\r\n180.5\r\n1\r\n\r\np\r\n\r\n\r\nz\r\n"
        result = run(stdin, dane=dane, env=clean_env(LANG="pl_PL.UTF-8"))
        self.assertIn(card(1, 2, "A", "B", 2000, "2,25E-6", "0", "1,5E-7", "2,25E-6", 0)
                      + PAGER + card(2, 2, "Jan", "K", 2010, "2550", "420", "180,5", "2970", 0),
                      result.stdout)

    def test_c_locale_writes_a_point(self):
        dane = datafile.employees((180.5, b"A", b"B", 2000, 0))
        result = run(b"p\r\n\r\nz\r\n", dane=dane, env=clean_env(LC_ALL="C"))
        self.assertIn(b"Ilosc godzin: 180.5h\r\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
