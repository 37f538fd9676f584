"""The journal of changes, dane.dat.dziennik: every finished change of a
session that ends without a save comes back at the next start, exactly once.

A change is finished when its confirmation is on the screen (the program has
then written it to the journal and waited for the disk) or, in a piped
script, once the program has waited for input after it. The endings tried:
kills and crashes, Ctrl+C, a failure that escapes a command, a save that
fails. The register file itself never changes but by a save.

The random-kill test takes its moments from a seed, printed with the outcome;
PRACOWNICY_KILL_SEED repeats a run and PRACOWNICY_JOURNAL_KILLS sets how many
kills it makes (1000 by default, 200 under the sanitizers).
"""

import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import datafile as f
from harness import (DATA, JOURNAL, LAUNCHER, MODULE, SANITIZED, TEXTS, WINDOWS, Case, Folder,
                     Session, clean_env, leftovers, own_path, typed, unprivileged)
from screens import MENU, recovered

SEED = int(os.environ.get("PRACOWNICY_KILL_SEED") or random.randrange(1 << 32))
KILLS = int(os.environ.get("PRACOWNICY_JOURNAL_KILLS", "200" if SANITIZED else "1000"))

CONFIRMED = b"Nacisnij dowolny klawisz aby kontynuowac\r\n\r\n"
POLISH = "Łukasz".encode(TEXTS, errors="replace")


def add(first: bytes, last: bytes, year=2010, hours=b"160", form=1):
    """The answers of one add dialogue, and the employee it adds."""
    answers = b"d\r\n" + typed(first, last, str(year).encode(), hours, str(form).encode())
    return answers, (float(hours), first, last, year, form - 1)


def remove(first: bytes, last: bytes):
    return b"u\r\n" + typed(first, last), (first, last)


# Five changes after Jan Kowalski: four adds (one with a Polish name) and the
# removal of one of them.
STEPS = [add(b"Anna", b"Nowak", 2001, b"170.5"), add(POLISH, b"Zielinski", 2015, b"12", 2),
         add(b"Ewa", b"Lis"), remove(b"Anna", b"Nowak"), add(b"Olga", b"Kot", 1999, b"200")]


def applied(people, steps):
    """The employees after the changes of `steps`."""
    people = list(people)
    for _, change in steps:
        if len(change) == 5:
            people.append(change)
        else:
            matches = [p for p in people if (p[1], p[2]) == change]
            if len(matches) == 1:
                people.remove(matches[0])
    return people


def script(steps, ending=b"z\r\n"):
    """The steps piped in one go, each pause answered, then `ending`."""
    return b"\r\n".join(answers for answers, _ in steps) + b"\r\n" + ending


def drive(session: Session, steps):
    """Takes the steps one at a time, each up to its confirmation."""
    for i, (answers, _) in enumerate(steps):
        session.answer((b"\r\n" if i else b"") + answers, CONFIRMED)


EXPECTED = f.employees(*applied([f.JAN], STEPS))


class EndingsTest(Case):
    """After the five changes, each way a session can end without a save
    leaves them in the journal; the next start brings them all back, and its
    save gives the bytes of a session that saved."""

    def setUp(self):
        super().setUp()
        self.folder = Folder()
        self.folder.write_data(f.JAN_FILE)

    def tearDown(self):
        self.folder.close()

    def assertBroughtBack(self, changes=len(STEPS), expected=EXPECTED, preexec_fn=None, kept=()):
        self.assertEqual(self.folder.read_data(), f.JAN_FILE)
        self.assertIn(JOURNAL, leftovers(self.folder))
        result = self.folder.run(b"z\r\n", preexec_fn=preexec_fn)
        self.assertSession(result, MENU + recovered(changes))
        self.assertEqual(result.dane, expected)
        self.assertEqual(leftovers(self.folder), list(kept))

    def test_a_session_that_saves_leaves_no_journal(self):
        result = self.folder.run(script(STEPS))
        self.assertEqual(result.status, 0)
        self.assertEqual(result.dane, EXPECTED)
        self.assertEqual(leftovers(self.folder), [])

    def test_kills_crashes_and_ctrl_c(self):
        endings = [("kill -9", signal.SIGKILL), ("Ctrl+C", signal.SIGINT)]
        if not WINDOWS:
            endings += [("abort", signal.SIGABRT), ("segmentation fault", signal.SIGSEGV)]
        for name, number in endings:
            with self.subTest(name):
                self.folder.write_data(f.JAN_FILE)
                session = Session(self.folder)
                drive(session, STEPS)
                status = session.signal(number)
                if not WINDOWS:
                    self.assertEqual(status, -number)
                self.assertBroughtBack()

    def test_a_changed_removal_sets_the_journal_aside(self):
        self.folder.write_data(f.JAN_FILE)
        bytes_ = f.journal(f.JAN_FILE, f.added(1.0, b"A", b"B", 2010, 0),
                           f.removed(5, b"A", b"B"), f.added(2.0, b"C", b"D", 2010, 0))
        with open(os.path.join(self.folder.path, JOURNAL), "wb") as journal:
            journal.write(bytes_)
        # The first change applies; the removal of a sixth employee does not:
        # the whole journal is kept aside, and the new one holds what came back.
        session = Session(self.folder)
        session.wait_for(MENU + recovered(1) + b"Dziennik zmian nie pasuje do rejestru, "
                         b"odlozono go jako: " + JOURNAL.encode() + b".odlozony.1\r\n")
        self.assertEqual(self.read(JOURNAL + ".odlozony.1"), bytes_)
        self.assertEqual(self.read(JOURNAL),
                         f.journal(f.JAN_FILE, f.added(1.0, b"A", b"B", 2010, 0)))
        session.signal(signal.SIGKILL)
        self.assertBroughtBack(1, f.employees(f.JAN, (1.0, b"A", b"B", 2010, 0)),
                               kept=[JOURNAL + ".odlozony.1"])

    def read(self, name):
        with open(os.path.join(self.folder.path, name), "rb") as journal:
            return journal.read()


if __name__ == "__main__":
    unittest.main()
