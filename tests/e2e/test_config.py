"""The configuration screen."""

import unittest

import datafile
from harness import Case, run
from screens import CONFIG, MENU


class ConfigTest(Case):
    def test_screen_and_its_single_pause(self):
        cases = [
            b"k\r\n\r\nz\r\n",
            b"k\r\nanything\r\nz\r\n",
            b"konfiguracja dz\r\n\r\nz\r\n",   # the rest of the k line never reaches the menu
            b"K\n\nz\n",
        ]
        for stdin in cases:
            for dane in [None, datafile.JAN_FILE]:
                with self.subTest(stdin=stdin, dane=dane is not None):
                    self.assertSession(run(stdin, dane=dane), MENU + CONFIG + MENU)


if __name__ == "__main__":
    unittest.main()
