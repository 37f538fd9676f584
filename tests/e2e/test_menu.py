"""The menu loop: its screen, the letters that end it, the characters that
only print it again, the data file's place and the top-level failure report."""

import os
import subprocess
import unittest

import datafile
from harness import (Case, Folder, MODULE, POSIX_ONLY, POSIX_TEXTS, REPORT, clean_env, differs,
                     leftovers, own_path, run, typed)
from screens import CONFIG, MENU
from test_faults import started

# The project's version, as CMake gives it.
VERSION = os.environ.get("PRACOWNICY_VERSION")


def help_screen(data_path: str) -> bytes:
    """What 'pracownicy --help' shows for the register at `data_path`."""
    return "".join(line + "\r\n" for line in [
        "Uzycie: pracownicy [--help | --version]",
        "",
        "Kartoteka pracownikow firmy i ich miesieczne wynagrodzenia. Uruchomiony",
        "bez argumentow program pokazuje menu: (D)odaj, (P)rzegladaj,",
        "(I)nformacje, (U)sun, (K)onfiguracja, (Z)akoncz.",
        "",
        "Kartoteka tego programu, w jego folderze:",
        f"  {data_path}",
        "Program wczytuje ja przy starcie i zapisuje po Z.",
        "",
        "Narzedzie pracownicy-dane w tym samym folderze sprawdza kartoteke",
        "(check), eksportuje ja do arkusza (export) i ratuje z uszkodzonej",
        "to, co sie da (salvage), a pracownika o danym numerze na liscie P",
        "usuwa (remove), takze jednego z dwoch o tym samym imieniu i",
        "nazwisku; opisuje je: pracownicy-dane --help",
        "",
        "  --help     pokazuje ten opis i konczy program",
        "  --version  pokazuje wersje i konczy program",
    ]).encode()


class MenuTest(Case):
    def test_menu_screen_is_exact(self):
        self.assertEqual(len(MENU), 51 * 2 + 3 * 70 + 3 * 2 + 11 * 43)
        self.assertSession(run(b"z\r\n"), MENU)

    def test_ending_letters_save_and_exit_zero(self):
        for stdin in [b"z\r\n", b"Z\r\n", b"z", b"Zakoncz i cos jeszcze\r\n", b"z\n", b"",
                      b"\x1a", b"Z\r\nnever read\r\n"]:
            with self.subTest(stdin=stdin):
                result = run(stdin)
                self.assertSession(result, MENU)
                self.assertEqual(result.dane, datafile.EMPTY)

    def test_every_other_character_prints_the_menu_again(self):
        cases = [
            (b"x\r\nz", 4),       # x, CR, LF, then z
            (b"x\nz", 3),         # bare LF line end
            (b"\r\nz", 3),        # Enter alone: once per line-end character
            (b"\r\n\r\nz", 5),
            (b"xyq!1 z", 7),      # each character of the line is a choice
            (b"\xb3\xa5\x00z", 4),  # bytes with diacritics, a NUL
            (b"Q\tz", 3),
        ]
        for stdin, menus in cases:
            with self.subTest(stdin=stdin):
                self.assertSession(run(stdin), MENU * menus)

    def test_characters_after_a_non_command_are_further_choices(self):
        # x prints the menu again, k on the same line runs the configuration
        # screen, whose skip takes the line end; one more Enter returns.
        self.assertSession(run(b"xk\r\n\r\nz\r\n"), MENU * 2 + CONFIG + MENU)

    def test_data_file_sits_beside_the_executable_whatever_the_working_folder(self):
        folder = Folder()
        elsewhere = Folder()
        try:
            result = folder.run(b"z\r\n", cwd=elsewhere.path)
            self.assertEqual(result.dane, datafile.EMPTY)
            self.assertFalse(os.path.exists(os.path.join(elsewhere.path, "dane.dat")))
        finally:
            folder.close()
            elsewhere.close()


class FailureReportTest(Case):
    def test_damaged_file_reports_before_any_menu(self):
        result = run(b"z\r\n", dane=b"XPF0\x01\x00")
        self.assertEqual(result.stdout, b"")
        self.assertReport(result, "EReadError", "Invalid stream format.")
        self.assertEqual(result.dane, b"XPF0\x01\x00")

    @differs(POSIX_ONLY, 'closes descriptor 0 and starts the executable directly')
    def test_report_follows_all_standard_output(self):
        folder = Folder()
        try:
            proc = subprocess.run([folder.exe], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT,
                                  preexec_fn=lambda: os.close(0))
            self.assertTrue(proc.stdout.startswith(MENU))
            self.assertRegex(proc.stdout[len(MENU):], REPORT)
            self.assertIn(b"\r\nI/O error 104.\r\n\r\n", proc.stdout)
            self.assertEqual(proc.returncode, 1)
            self.assertIsNone(folder.read_data())  # nothing saved
        finally:
            folder.close()

    @differs(POSIX_ONLY, 'closes descriptor 1, which Wine gives to a file of its own')
    def test_closed_standard_output(self):
        result = run(b"z\r\n", stdout_file=None, preexec_fn=lambda: os.close(1))
        self.assertReport(result, "EInOutError", "I/O error 105.")

    @differs(POSIX_ONLY, "starts the executable directly; EPIPE is POSIX's code")
    def test_closed_output_pipe(self):
        folder = Folder()
        try:
            read_end, write_end = os.pipe()
            os.close(read_end)
            proc = subprocess.run([folder.exe], input=b"z\r\n", stdout=write_end,
                                  stderr=subprocess.PIPE)
            os.close(write_end)
            match = REPORT.match(proc.stderr)
            self.assertIsNotNone(match, proc.stderr)
            self.assertEqual(match.group(1), b"EInOutError")
            self.assertEqual(match.group(4), b"I/O error 32.")
            self.assertEqual(proc.returncode, 1)
        finally:
            folder.close()

    @differs(POSIX_ONLY, 'starts the executable directly')
    def test_module_of_an_empty_program_name_is_the_executables_file_name(self):
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write_data(b"")
        proc = subprocess.run([""], executable=folder.exe, input=b"z", capture_output=True,
                              env=clean_env())
        match = REPORT.match(proc.stderr)
        self.assertIsNotNone(match, proc.stderr)
        self.assertEqual(match.group(2).decode(), MODULE)
        self.assertEqual(match.group(4), b"Stream read error.")
        self.assertEqual(proc.returncode, 1)

    @differs(POSIX_ONLY, 'starts the executable through a symbolic link')
    def test_module_is_the_name_the_program_was_started_under(self):
        folder = Folder()
        try:
            link = os.path.join(folder.path, "kadry")
            os.symlink(folder.exe, link)
            proc = subprocess.run([link], input=b"z", capture_output=True)
            self.assertEqual(proc.returncode, 0)
            folder.write_data(b"")
            proc = subprocess.run([link], input=b"z", capture_output=True)
            match = REPORT.match(proc.stderr)
            self.assertEqual(match.group(2), b"kadry")
            self.assertEqual(match.group(4), b"Stream read error.")
        finally:
            folder.close()


class ArgumentsTest(Case):
    """--help or --version alone answers on standard output and ends; no other
    command line changes anything."""

    # A session that would add an employee and save, were it read.
    SESSION = b"d\r\n" + typed("Jan", "Kowalski", "2010", "160", "1", "") + b"z\r\n"

    def folder(self) -> Folder:
        folder = Folder()
        self.addCleanup(folder.close)
        return folder

    def test_help_and_version(self):
        folder = self.folder()
        version = folder.run(self.SESSION, args=["--version"])
        self.assertRegex(version.stdout, rb"\Apracownicy [0-9]+\.[0-9]+\.[0-9]+\r\n\Z")
        if VERSION is not None:
            self.assertSession(version, f"pracownicy {VERSION}\r\n".encode())
        self.assertSession(folder.run(self.SESSION, args=["--help"]),
                           help_screen(own_path(folder.data_path)))
        # Neither reads standard input nor makes a register.
        self.assertEqual(leftovers(folder), [])
        self.assertIsNone(folder.read_data())

    def test_the_register_is_neither_read_nor_locked(self):
        folder = self.folder()
        damaged = b"XPF0\x01\x00"
        folder.write_data(damaged)
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args):
                self.assertEqual(folder.run(self.SESSION, args=args).status, 0)
        self.assertEqual(folder.read_data(), damaged)
        # A copy that holds the register does not stop them.
        folder.write_data(datafile.JAN_FILE)
        first = started(folder)
        try:
            for args in (["--help"], ["--version"]):
                with self.subTest(args=args, held=True):
                    answer = folder.run(self.SESSION, args=args)
                    self.assertEqual((answer.stderr, answer.status), (b"", 0))
        finally:
            _, err = first.communicate(b"z\r\n")
        self.assertEqual((first.returncode, err), (0, b""))
        self.assertEqual(folder.read_data(), datafile.JAN_FILE)
        self.assertEqual(leftovers(folder), [])

    def test_every_other_command_line_runs_the_menu(self):
        for args in (["--help", "--version"], ["--version", "x"], ["-h"], ["help"], ["--HELP"],
                     ["/?"], ["--help="], [""], ["dane.dat"]):
            with self.subTest(args=args):
                self.assertSession(run(b"z\r\n", args=args), MENU)

    @differs(POSIX_TEXTS, 'ENOSPC, 28')
    def test_a_full_standard_output_is_reported(self):
        folder = self.folder()
        with open("/dev/full", "wb") as full:
            result = folder.run(args=["--help"], stdout_file=full)
        self.assertReport(result, "EInOutError", "I/O error 28.")
        self.assertEqual(leftovers(folder), [])


if __name__ == "__main__":
    unittest.main()
