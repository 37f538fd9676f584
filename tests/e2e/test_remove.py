"""pracownicy-dane remove: the employee at a position of the register taken
out, when it carries the names given, and the register saved as pracownicy
saves it; run for real in a fresh folder beside a copy of pracownicy."""

import os
import stat
import unittest

import datafile as f
from harness import (JOURNAL, NOBODY, POSIX_ONLY, SHARING_VIOLATION, WINDOWS, Session, differs,
                     typed)
from screens import MENU, recovered
from test_dane import DaneCase

ANNA = (160.0, b"Anna", b"Nowak", 2010, 0)
ANNA_TOO = (170.5, b"Anna", b"Nowak", 2012, 1)
EWA = (12.25, b"Ewa", b"Lis", 1999, 1)
PEOPLE = [ANNA, f.JAN, ANNA_TOO, EWA]
REGISTER = f.employees(*PEOPLE)
# The program's U on the second Anna Nowak: refused, as on the first.
TWO_OF_A_NAME = b"Znaleziono wiecej niz jednego pracownika o podanych danych:"
HELP = " (see 'pracownicy-dane --help')"


def wider(hours, first: bytes, last: bytes, year: int, form: int) -> bytes:
    """An entry that the writer writes otherwise: its names in the long text
    form, its integers in 32 bits. A save encodes it anew."""
    return f.entry(f.BEGIN + f.extended(hours) + f.long(first) + f.long(last) + f.int32(year)
                   + f.int32(form) + f.END)


class RemoveTest(DaneCase):
    def test_the_second_of_two_employees_of_the_same_name(self):
        path = self.folder.file("dane.dat", REGISTER)
        # pracownicy itself cannot: its U finds two and removes neither.
        shown = self.folder.run(b"u\r\n" + typed(b"Anna", b"Nowak") + b"\r\nz\r\n")
        self.assertIn(TWO_OF_A_NAME, shown.stdout)
        self.assertEqual((shown.dane, shown.status), (REGISTER, 0))
        self.assertRan(self.folder.dane("remove", "3", "Anna", "Nowak", path),
                       b"3. Anna Nowak, 2012, 170.5\n")
        # Every other entry as it stood: the bytes with that entry cut out.
        self.assertEqual(self.folder.read_data(), f.employees(ANNA, f.JAN, EWA))
        self.assertEqual(self.folder.others(), [])
        # FILE left out: the dane.dat beside the tool.
        self.assertRan(self.folder.dane("remove", "1", "Anna", "Nowak"),
                       b"1. Anna Nowak, 2010, 160\n")
        self.assertEqual(self.folder.read_data(), f.employees(f.JAN, EWA))

    def test_the_save_is_the_programs_own(self):
        # Two registers alike but for the name of the third employee: the
        # program removes "Anna Unikat" by name from one, the tool the second
        # Anna Nowak by position from the other, and both leave the same
        # bytes, entries that the writer writes otherwise included.
        def register(third: bytes) -> bytes:
            return f.register(wider(*f.JAN), f.entry(f.record(*ANNA)),
                              f.entry(f.record(170.5, b"Anna", third, 2012, 1)),
                              wider(*EWA))
        self.folder.write_data(register(b"Unikat"))
        saved = self.folder.run(b"u\r\n" + typed(b"Anna", b"Unikat") + b"\r\nz\r\n")
        self.assertEqual((saved.stderr, saved.status), (b"", 0))
        self.assertNotEqual(saved.dane, register(b"Unikat"))
        path = self.folder.file("tool.dat", register(b"Nowak"))
        self.assertRan(self.folder.dane("remove", "3", "Anna", "Nowak", path),
                       b"3. Anna Nowak, 2012, 170.5\n")
        self.assertEqual(self.folder.read("tool.dat"), saved.dane)
        self.assertEqual(saved.dane, f.employees(f.JAN, ANNA, EWA))

    def test_refused_and_nothing_changes(self):
        path = self.folder.file("dane.dat", REGISTER)
        refused = [
            (["3", "Anna", "Kowalski", path],
             f"employee 3 in {path} is Anna Nowak, not Anna Kowalski; nothing removed"),
            (["2", "Anna", "Nowak", path],
             f"employee 2 in {path} is Jan Kowalski, not Anna Nowak; nothing removed"),
            (["3", "anna", "nowak", path],
             f"employee 3 in {path} is Anna Nowak, not anna nowak; nothing removed"),
            (["0", "Anna", "Nowak", path],
             f"no employee 0 in {path}: the register holds employees 1 to 4"),
            (["5", "Anna", "Nowak", path],
             f"no employee 5 in {path}: the register holds employees 1 to 4"),
        ]
        wrong = [
            (["x", "Anna", "Nowak", path],
             "N must be a whole number, the employee's position from 1: 'x'"),
            (["1.5", "Anna", "Nowak", path],
             "N must be a whole number, the employee's position from 1: '1.5'"),
            (["-1", "Anna", "Nowak", path], "unknown option '-1' for remove"),
            (["--force", "1", "Anna", "Nowak", path], "unknown option '--force' for remove"),
            (["1", "Anna"], "remove needs N, IMIE and NAZWISKO"),
            (["1", "Anna", "Nowak", path, "x"], "too many arguments for remove: 'x'"),
        ]
        cases = [(args, 1, message) for args, message in refused] + [
            (args, 2, message + HELP) for args, message in wrong]
        for args, status, message in cases:
            with self.subTest(args=args):
                self.assertRan(self.folder.dane("remove", *args), b"", status,
                               f"pracownicy-dane: {message}\n".encode())
                self.assertEqual(self.folder.read_data(), REGISTER)
        self.assertEqual(self.folder.others(), [])

    def test_refused_while_the_program_runs_on_the_register(self):
        path = self.folder.file("dane.dat", REGISTER)
        session = Session(self.folder)
        self.addCleanup(lambda: session.proc.poll() is not None or session.end(b"z\r\n"))
        session.wait_for(MENU)
        ran = self.folder.dane("remove", "3", "Anna", "Nowak", path)
        self.assertEqual((ran.stdout, ran.status), (b"", 1))
        if not WINDOWS:  # Wine words it in the language of its locale
            self.assertEqual(ran.stderr, (f'pracownicy-dane: EFOpenError: Cannot open file '
                                          f'"{path}". {SHARING_VIOLATION}.\n').encode())
        self.assertEqual(self.folder.read_data(), REGISTER)
        self.assertEqual(session.end(b"z\r\n").status, 0)
        self.assertRan(self.folder.dane("remove", "3", "Anna", "Nowak", path),
                       b"3. Anna Nowak, 2012, 170.5\n")
        self.assertEqual(self.folder.read_data(), f.employees(ANNA, f.JAN, EWA))

    def test_refused_while_a_journal_waits_beside_the_register(self):
        path = self.folder.file("dane.dat", REGISTER)
        journal = f.journal(REGISTER, f.added(*EWA))
        # Each journal a start looks at: the journal, the clerk's own, what a
        # killed start left half made.
        for name in [JOURNAL, JOURNAL + ".wlasny.1f", JOURNAL + ".4242.0123abcd.tmp"]:
            with self.subTest(name):
                self.folder.file(name, journal)
                self.assertRan(self.folder.dane("remove", "3", "Anna", "Nowak", path), b"", 1, (
                    f"pracownicy-dane: a journal of changes not yet saved lies beside {path} "
                    f"({name}); start pracownicy and quit with Z first, then remove\n").encode())
                self.assertEqual((self.folder.read_data(), self.folder.read(name)),
                                 (REGISTER, journal))
                os.remove(self.folder.file(name))
        # As the line says: the program brings the change back, Z saves it,
        # and the removal goes.
        self.folder.file(JOURNAL, journal)
        result = self.folder.run(b"z\r\n")
        self.assertEqual((result.stdout, result.status), (MENU + recovered(1), 0))
        self.assertEqual(self.folder.others(), [])
        self.assertRan(self.folder.dane("remove", "3", "Anna", "Nowak", path),
                       b"3. Anna Nowak, 2012, 170.5\n")
        self.assertEqual(self.folder.read_data(), f.employees(ANNA, f.JAN, EWA, EWA))

    @differs(POSIX_ONLY, "permission bits, owner and group")
    def test_owner_group_and_mode_are_kept(self):
        path = self.folder.file("dane.dat", REGISTER)
        os.chmod(path, 0o640)
        if os.geteuid() == 0:
            os.chown(path, NOBODY, NOBODY)
        before = os.stat(path)
        self.assertEqual(self.folder.dane("remove", "3", "Anna", "Nowak", path).status, 0)
        after = os.stat(path)
        self.assertNotEqual(after.st_ino, before.st_ino)  # a new file put in place
        self.assertEqual((stat.S_IMODE(after.st_mode), after.st_uid, after.st_gid),
                         (0o640, before.st_uid, before.st_gid))
        self.assertEqual(self.folder.read_data(), f.employees(ANNA, f.JAN, EWA))


if __name__ == "__main__":
    unittest.main()
