"""The Windows executable under Wine, on the system's own interfaces: the name
comparison of the locale, its decimal symbol, the failure report in the OEM
code page, the standard handles, the console window's code pages, the
exclusive opens, and one data file used by the Windows and the POSIX build in
turn.

Runs only when PRACOWNICY names a Windows executable (see harness.py). A small
helper program, built with the mingw-w64 compiler on first use, holds a file
open without sharing, starts the program without one standard handle, or
starts it in its own console window and tells that window's code pages.
"""

import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import termios
import tempfile
import threading
import time
import tty
import unittest

import datafile as f
from harness import (DATA, JOURNAL, LAUNCHER, MODULE, POLISH, REPORT, WINDOWS, Case, Folder,
                     clean_env, have_locale, leftovers, read_screens, silent_wine_start, typed,
                     windows_path)
from screens import MENU, PAGER, add_ok, card, not_found, recovered, removed, search_prompts
from test_faults import started

# The code pages Wine takes from the locale: ANSI for texts, OEM for the
# console window and so for the failure report.
ANSI = "cp1250" if POLISH else "cp1252"
OEM = "cp852" if POLISH else "cp437"
# Wine's texts for the system's error codes (Windows words them otherwise).
OS_TEXTS = {
    5: ("Odmówiono dostępu", "Access denied"),
    32: ("Naruszenie współdzielenia", "Sharing violation"),
}
# The codes of a write into a pipe that nobody reads: ERROR_NO_DATA on
# Windows, ERROR_PIPE_NOT_CONNECTED under Wine.
BROKEN_PIPE_CODES = {b"232", b"233"}
POSIX_EXECUTABLE = os.environ.get("PRACOWNICY_POSIX", os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "pracownicy"))

HELPER_SOURCE = r"""
#include <windows.h>
#include <stdio.h>
#include <string.h>

/* hold PATH [read|all]: opens PATH for reading with no sharing (or sharing
   it with readers, or with every opener), says "held" and keeps the file open
   until its standard input ends. */
static int Hold(const char* path, const char* sharing) {
  DWORD share = strcmp(sharing, "read") == 0 ? FILE_SHARE_READ
                : strcmp(sharing, "all") == 0
                    ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                    : 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL);
  DWORD n;
  char c;
  if (file == INVALID_HANDLE_VALUE) return 2;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &n, NULL);
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, NULL) && n > 0) {}
  CloseHandle(file);
  return 0;
}

/* without in|out COMMAND: runs COMMAND with that standard handle missing and
   ends with its exit status. */
static int Without(const char* which, char* command) {
  STARTUPINFOA start;
  PROCESS_INFORMATION process;
  DWORD status = 3;
  memset(&start, 0, sizeof start);
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = strcmp(which, "in") == 0 ? NULL : GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = strcmp(which, "out") == 0 ? NULL : GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &start, &process)) {
    return 4;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  return (int)status;
}

/* console COMMAND: runs COMMAND in this process's console, writing the
   console's input and output code pages before and after it, and then its
   exit status. */
static int Console(char* command) {
  STARTUPINFOA start;
  PROCESS_INFORMATION process;
  DWORD status = 3;
  char line[80];
  DWORD n;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  sprintf(line, "code pages before %u %u\r\n", GetConsoleCP(), GetConsoleOutputCP());
  WriteFile(output, line, strlen(line), &n, NULL);
  memset(&start, 0, sizeof start);
  start.cb = sizeof start;
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &start, &process)) {
    return 4;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  sprintf(line, "code pages after %u %u status %lu\r\n", GetConsoleCP(), GetConsoleOutputCP(),
          status);
  WriteFile(output, line, strlen(line), &n, NULL);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "hold") == 0) return Hold(argv[2], "none");
  if (argc == 4 && strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "without") == 0) return Without(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "console") == 0) return Console(argv[2]);
  return 1;
}
"""

_helper_folder = None


TOOL = os.environ.get("PRACOWNICY_DANE", os.path.join(
    os.path.dirname(__file__), "..", "..", "build-win", "pracownicy-dane.exe"))


def helper():
    """The helper executable, built once for the whole module."""
    global _helper_folder
    compiler = shutil.which("x86_64-w64-mingw32-gcc")
    if compiler is None:
        raise unittest.SkipTest("no mingw-w64 compiler for the helper program")
    if _helper_folder is None:
        _helper_folder = tempfile.mkdtemp(prefix="pracownicy-helper-")
        with open(os.path.join(_helper_folder, "helper.c"), "w") as source:
            source.write(HELPER_SOURCE)
        subprocess.run([compiler, "-O", "-o", "helper.exe", "helper.c"], cwd=_helper_folder,
                       check=True)
    return os.path.join(_helper_folder, "helper.exe")


def tearDownModule():
    if _helper_folder is not None:
        shutil.rmtree(_helper_folder, ignore_errors=True)


def os_text(code: int) -> str:
    return OS_TEXTS[code][0 if POLISH else 1]


def ansi(text: str) -> bytes:
    """A text as the Windows build holds it: '?' for what its code page lacks."""
    return text.encode(ANSI, "replace")


@unittest.skipUnless(WINDOWS, "runs the Windows executable under Wine")
class WindowsCase(Case):
    def assertOemReport(self, stderr: bytes, klass: str, message: str):
        """The failure report with its message in the OEM code page."""
        match = REPORT.match(stderr)
        self.assertIsNotNone(match, stderr)
        self.assertEqual(match.group(1).decode(), klass)
        self.assertEqual(match.group(4), message.encode(OEM))

    def start(self, folder: Folder, **kwargs):
        return subprocess.Popen(LAUNCHER + [folder.exe], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=clean_env(),
                                **kwargs)

    def configured(self, folder: Folder):
        """The program started and showing its configuration screen, which
        waits for Enter: the load is over."""
        proc = self.start(folder)
        proc.stdin.write(b"k\r\n")
        proc.stdin.flush()
        read_screens(proc, b"40zl\r\n", timeout=120)
        return proc

    def hold(self, path: str, sharing: str = "none"):
        """Another Windows program holding the file open for reading without
        sharing (or sharing it with readers, "read", or with all, "all");
        released when the test ends, or by the function returned."""
        holder = subprocess.Popen(LAUNCHER + [helper(), "hold", windows_path(path), sharing],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=clean_env())

        def release():
            if holder.stdin.closed:
                return
            holder.stdin.close()
            holder.wait()
            holder.stdout.close()
        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline(), b"held\n")
        return release

    def folder(self, suffix="") -> Folder:
        folder = Folder()
        self.addCleanup(folder.close)
        if suffix:
            renamed = folder.path + suffix
            os.rename(folder.path, renamed)
            folder.path, folder.exe = renamed, os.path.join(renamed, MODULE)
        return folder


class NameComparisonTest(WindowsCase):
    """CompareStringA of the user's locale decides which stored names match."""

    def test_names_the_locale_rates_equal(self):
        cases = [
            # stored last name, answer, found
            ("Kowalski", "Kowalski", True),
            ("Kowalski", "kowalski", False),       # letter case counts
            ("Kowalski", "Kowalski ", False),      # so does every blank
            ("Kowalski", "Kowalski\t", False),
            ("Müller", "Muller", False),           # and an accent
            ("Kowal\u00adski", "Kowalski", True),  # a soft hyphen weighs nothing
            ("Strau\u00df", "Strauss", True),      # sharp s sorts as ss
        ]
        for stored, answer, found in cases:
            with self.subTest(stored=stored, answer=answer):
                dane = f.register(f.entry(f.BEGIN + f.extended(160.0) + f.short(b"Jan")
                                          + f.utf8(stored.encode()) + f.integer(2010)
                                          + f.integer(0) + f.END))
                folder = self.folder()
                folder.write_data(dane)
                result = folder.run(b"i\r\nJan\r\n" + ansi(answer) + b"\r\n\r\nz\r\n")
                shown = (card(1, 1, "Jan", ansi(stored), 2010, "2400", "0", "160", "2400", 0)
                         + PAGER if found else not_found(b"Jan", ansi(answer)))
                self.assertSession(result, MENU + search_prompts(False) + shown + MENU)


class KeptCharactersTest(WindowsCase):
    """Texts that the ANSI code page cannot hold exactly are shown with '?'
    as before, and saved with every character they were stored with."""

    def test_opening_a_register_loses_no_character(self):
        nunez, ivan = "Nuñez", "Иван"
        # Zoë, an unpaired surrogate, X and a character beyond the BMP.
        units = [ord(c) for c in "Zoë"] + [0xD800, ord("X"), 0xD83D, 0xDE00]
        malformed = b"Ab\xff\xc5"
        zoe = "Zoë?X\U0001F600"

        def register(second_first, *, removed=False):
            first = f.entry(f.BEGIN + f.extended(1.0) + f.utf8(nunez.encode())
                            + f.utf8(ivan.encode()) + f.integer(1999) + f.integer(1) + f.END)
            return f.register(*([] if removed else [first]), f.entry(
                f.BEGIN + f.extended(2.0) + second_first + f.utf8(malformed) + f.integer(2000)
                + f.integer(0) + f.END), f.entry(f.record(*f.JAN)))
        folder = self.folder()
        folder.write_data(register(f.utf16_units(*units)))
        # The UTF-16 text comes back as UTF-8, its unpaired surrogate as '?'.
        saved = register(f.utf8(zoe.encode()))
        result = folder.run(b"z\r\n")
        self.assertSession(result, MENU)
        self.assertEqual(result.dane, saved)
        first, last, shown_zoe, bad = ansi(nunez), ansi(ivan), ansi(zoe), b"Ab??"
        result = folder.run(b"p\r\n\r\n\r\n\r\n" + b"i\r\n" + shown_zoe + b"\r\n" + bad
                            + b"\r\n\r\n" + b"u\r\n" + first + b"\r\n" + last + b"\r\n\r\nz\r\n")
        cards = [card(1, 3, first, last, 1999, "15", "0", "1", "15", 1),
                 card(2, 3, shown_zoe, bad, 2000, "30", "0", "2", "30", 0),
                 card(3, 3, "Jan", "Kowalski", 2010, "2400", "0", "160", "2400", 0)]
        self.assertSession(result, MENU + b"".join(c + PAGER for c in cards) + MENU
                           + search_prompts(False)
                           + card(1, 1, shown_zoe, bad, 2000, "30", "0", "2", "30", 0) + PAGER
                           + MENU + search_prompts(True) + removed(first, last, ANSI) + MENU)
        self.assertEqual(result.dane, register(f.utf8(zoe.encode()), removed=True))


class DecimalSymbolTest(WindowsCase):
    """The locale's LOCALE_SDECIMAL writes the numbers; answers keep the point."""

    def test_numbers_on_the_cards_use_the_locale_symbol(self):
        for lang, point in [("pl_PL.UTF-8", ","), ("C", ".")]:
            with self.subTest(lang=lang):
                if not have_locale(lang):
                    self.skipTest(f"no {lang} locale on this machine")
                folder = self.folder()
                folder.write_data(f.employees((1.5e-7, b"A", b"B", 2000, 0)))
                result = folder.run(b"d\r\n" + typed(b"Jan", b"K", b"2010", b"180.5", b"1", b"")
                                    + b"p\r\n\r\n\r\nz\r\n", env=clean_env(LANG=lang))
                tiny, pay = "1.5E-7".replace(".", point), "2.25E-6".replace(".", point)
                self.assertIn(card(1, 2, "A", "B", 2000, pay, "0", tiny, pay, 0) + PAGER
                              + card(2, 2, "Jan", "K", 2010, "2550", "420",
                                     "180.5".replace(".", point), "2970", 0), result.stdout)


class OemReportTest(WindowsCase):
    """The failure report reaches standard error in the OEM code page."""

    def test_report_of_a_path_with_a_letter_beyond_ascii(self):
        # A folder name whose letters the ANSI code page holds: Polish ones
        # under the Polish locale, a French one in the C locale. Wine reads
        # file names in the charset of the locale, so the C locale's code
        # pages come with UTF-8 here.
        name, lang = ("-łódź", "pl_PL.UTF-8") if POLISH else ("-café", "C.UTF-8")
        folder = self.folder(name)
        os.mkdir(folder.data_path)
        result = folder.run(b"z\r\n", env=clean_env(LANG=lang))
        message = f'Cannot create file "{windows_path(folder.data_path)}". {os_text(5)}.'
        self.assertNotEqual(message.encode(OEM), message.encode(ANSI))
        self.assertEqual(result.stdout, MENU)
        self.assertOemReport(result.stderr, "EFCreateError", message)
        self.assertEqual(result.status, 1)
        self.assertEqual(leftovers(folder), [])


class StandardHandleTest(WindowsCase):
    def run_without(self, which: str, stdin: bytes):
        folder = self.folder()
        return subprocess.run(LAUNCHER + [helper(), "without", which, windows_path(folder.exe)],
                              input=stdin, capture_output=True, env=clean_env(), timeout=60)

    def test_missing_standard_input(self):
        proc = self.run_without("in", b"z\r\n")
        self.assertEqual(proc.stdout, MENU)
        self.assertOemReport(proc.stderr, "EInOutError", "I/O error 104.")
        self.assertEqual(proc.returncode, 1)

    def test_missing_standard_output(self):
        proc = self.run_without("out", b"z\r\n")
        self.assertOemReport(proc.stderr, "EInOutError", "I/O error 105.")
        self.assertEqual(proc.returncode, 1)

    def test_output_pipe_nobody_reads(self):
        folder = self.folder()
        read_end, write_end = os.pipe()
        os.close(read_end)
        proc = subprocess.run(LAUNCHER + [folder.exe], input=b"z\r\n", stdout=write_end,
                              stderr=subprocess.PIPE, env=clean_env())
        os.close(write_end)
        match = REPORT.match(proc.stderr)
        self.assertIsNotNone(match, proc.stderr)
        self.assertEqual(match.group(1), b"EInOutError")
        self.assertIn(match.group(4).removeprefix(b"I/O error ").removesuffix(b"."),
                      BROKEN_PIPE_CODES)
        self.assertEqual(proc.returncode, 1)
        self.assertIsNone(folder.read_data())

    def test_output_on_a_full_device(self):
        folder = self.folder()
        with open("/dev/full", "wb") as full:
            result = folder.run(b"z\r\n", stdout_file=full)
        self.assertOemReport(result.stderr, "EInOutError", "I/O error 112.")  # ERROR_DISK_FULL
        self.assertEqual(result.status, 1)
        self.assertIsNone(folder.read_data())

    def test_module_is_the_name_the_program_was_started_under(self):
        folder = self.folder()
        kadry = os.path.join(folder.path, "kadry.exe")
        shutil.copy2(folder.exe, kadry)
        folder.write_data(b"")
        proc = subprocess.run(LAUNCHER + [kadry], input=b"z", capture_output=True, env=clean_env(),
                              timeout=60)
        match = REPORT.match(proc.stderr)
        self.assertIsNotNone(match, proc.stderr)
        self.assertEqual(match.group(2), b"kadry.exe")
        self.assertEqual(match.group(4), b"Stream read error.")


def screen_lines(shown: bytes) -> list:
    """The lines of a terminal's screen as the console wrote them: its cursor
    moves to the right as blanks, its other control sequences dropped."""
    shown = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), shown)
    shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown)
    return [line.rstrip(b"\r") for line in shown.split(b"\n")]


class ConsoleWindowTest(WindowsCase):
    """Started in a terminal, the program runs in a console window of Wine's,
    which works in the OEM code page; for the run it is switched to the ANSI
    code page, and put back at the end, before a failure report. (Wine does
    not deliver Ctrl+C or Ctrl+Break to a program in its console, so the
    console control handler that puts the code pages back then is not tried
    here.)"""

    # The terminal takes and shows UTF-8; Wine reads the code pages from LANG.
    TERMINAL = "pl_PL.UTF-8" if POLISH else "C.UTF-8"
    OEM_NUMBER = 852 if POLISH else 437

    def in_console(self, folder: Folder, typed_text: str) -> list:
        """Runs the program in a console on a terminal, types `typed_text`
        (Enter is a CR) once the menu is there, and returns the screen's
        lines. A start that Wine ends before anything but the helper's first
        line is shown is given again, as silent starts are elsewhere."""
        if not have_locale(self.TERMINAL):
            self.skipTest(f"no {self.TERMINAL} locale on this machine")
        while True:
            lines = self.console_run(folder, typed_text)
            shown = [line for line in lines if line and not line.startswith(b"code pages before")]
            if shown or not silent_wine_start(b"", b"", 1, "pracownicy in a console"):
                return lines

    def console_run(self, folder: Folder, typed_text: str) -> list:
        master, slave = pty.openpty()
        # Raw from the start: what is typed before the console takes the
        # terminal over reaches it unchanged, CR as CR. Wide enough for the
        # failure report's lines.
        tty.setraw(slave)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 60, 250, 0, 0))
        proc = subprocess.Popen(LAUNCHER + [helper(), "console", windows_path(folder.exe)],
                                stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                                env=clean_env(LANG=self.TERMINAL, TERM="xterm"))
        os.close(slave)
        self.addCleanup(os.close, master)
        shown = b""
        sent = False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if not sent and b"(Z)akoncz program" in shown:
                os.write(master, typed_text.encode())
                sent = True
            ready, _, _ = select.select([master], [], [], 0.5)
            if not ready:
                if proc.poll() is not None:
                    break
                continue
            try:
                piece = os.read(master, 65536)
            except OSError:  # every writer of the terminal has gone
                break
            if not piece:
                break
            shown += piece
        proc.kill()
        proc.wait()
        return screen_lines(shown)

    def assertCodePagesPutBack(self, lines: list, status: int):
        oem = self.OEM_NUMBER
        self.assertIn(f"code pages before {oem} {oem}".encode(), lines)
        self.assertIn(f"code pages after {oem} {oem} status {status}".encode(), lines)

    def test_letters_typed_and_stored_are_themselves(self):
        stored, first, last = (("Ćma", "Łukasz", "Żółć") if POLISH
                               else ("Dvořák", "Zoë", "Müller"))
        folder = self.folder()
        folder.write_data(f.employees((1.0, stored.encode("cp1250"), b"X", 2000, 0)))
        lines = self.in_console(folder, f"d\r{first}\r{last}\r2010\r160\r1\r\rp\r\r\rz\r")
        self.assertCodePagesPutBack(lines, 0)
        # Stored letters are shown as themselves ('?' where the code page
        # lacks them) and saved as they were stored, typed ones stored so.
        self.assertIn(b"Imie: " + ansi(stored).decode(ANSI).encode(), lines)
        self.assertIn(b"Imie: " + first.encode(), lines)
        self.assertIn(b"Nazwisko: " + last.encode(), lines)
        self.assertEqual(folder.read_data(), f.employees(
            (1.0, stored.encode("cp1250"), b"X", 2000, 0),
            (160.0, first.encode("cp1250"), last.encode("cp1250"), 2010, 0)))

    def test_control_characters_of_names_show_as_question_marks(self):
        # A register from elsewhere: names that would set the window's title
        # and clear it. The console shows them with '?'; the file keeps them.
        first, last = b"\x1b]0;pwned\x07Jan", b"Kow\x1b[2Jalski\x7f"
        dane = f.employees((1.0, first, last, 2000, 0))
        folder = self.folder()
        folder.write_data(dane)
        lines = self.in_console(folder, "p\r\rz\r")
        self.assertCodePagesPutBack(lines, 0)
        self.assertIn(b"Imie: ?]0;pwned?Jan", lines)
        self.assertIn(b"Nazwisko: Kow?[2Jalski?", lines)
        self.assertEqual(folder.read_data(), dane)

    def test_failure_report_comes_after_the_code_pages_are_put_back(self):
        # The report is converted to the OEM code page, so the window must
        # be back in it to show the folder's letters and the system's text.
        name = "-łódź" if POLISH else "-café"
        folder = self.folder(name)
        os.mkdir(folder.data_path)
        lines = self.in_console(folder, "z\r")
        self.assertCodePagesPutBack(lines, 1)
        message = f'Cannot create file "{windows_path(folder.data_path)}". {os_text(5)}.'
        self.assertIn(message.encode(), lines)


class SharedOpenTest(WindowsCase):
    """The load and the save share the file with readers: a reader never makes
    them fail, and one that does not share the file's deletion is waited for
    two seconds at most. A program that shares it with nobody keeps both
    out."""

    def saved_while_held(self, sharing: str, held_before_the_start: bool):
        """A session that adds A B and quits while another program holds the
        file (from before the start, or from after the load), letting it go
        half a second later."""
        folder = self.folder()
        folder.write_data(f.JAN_FILE)
        release = self.hold(folder.data_path, sharing) if held_before_the_start else None
        proc = self.configured(folder)
        release = release or self.hold(folder.data_path, sharing)
        threading.Timer(0.5, release).start()
        _, err = proc.communicate(b"\r\nd\r\n" + typed(b"A", b"B", b"2010", b"1", b"1", b"")
                                  + b"z\r\n")
        self.assertEqual((proc.returncode, err), (0, b""))
        self.assertEqual(folder.read_data(), f.employees(f.JAN, (1.0, b"A", b"B", 2010, 0)))

    def test_a_reader_that_shares_everything(self):
        # It holds the file from before the start: the load reads beside it,
        # and the save waits for it to let go.
        self.saved_while_held("all", True)

    def test_a_reader_that_lets_go_within_two_seconds(self):
        self.saved_while_held("read", False)


class JournalReaderTest(WindowsCase):
    """Readers of the journal (the companion tool, a backup), which share it
    with every other opener, never make a change, a start or a set-aside
    fail, and the tool reads a journal that the program holds."""

    ADD_A = b"d\r\n" + typed(b"A", b"B", b"2010", b"1", b"1")
    ADD_C = b"d\r\n" + typed(b"C", b"D", b"2011", b"2", b"2")

    def tool(self, folder, *args):
        return subprocess.run(LAUNCHER + [TOOL, *args, windows_path(folder.data_path)],
                              capture_output=True, env=clean_env(), timeout=60)

    def test_the_tool_during_a_session_and_a_reader_while_the_journal_grows(self):
        folder = self.folder()
        folder.write_data(f.JAN_FILE)
        proc = self.configured(folder)
        proc.stdin.write(b"\r\n" + self.ADD_A)
        proc.stdin.flush()
        read_screens(proc, b"Nacisnij dowolny klawisz aby kontynuowac\r\n\r\n", timeout=60)
        listed = self.tool(folder, "journal")
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        self.assertIn(b"1 change, waits", listed.stdout)
        exported = self.tool(folder, "export")
        self.assertEqual(exported.returncode, 0)
        # A reader holds the journal while the session adds and saves.
        self.hold(os.path.join(folder.path, JOURNAL), "all")
        _, err = proc.communicate(b"\r\n" + self.ADD_C + b"\r\nz\r\n")
        self.assertEqual((proc.returncode, err), (0, b""))
        self.assertEqual(folder.read_data(), f.employees(
            f.JAN, (1.0, b"A", b"B", 2010, 0), (2.0, b"C", b"D", 2011, 1)))

    def test_a_start_that_sets_aside_a_journal_a_reader_holds(self):
        folder = self.folder()
        folder.write_data(f.JAN_FILE)
        journal = os.path.join(folder.path, JOURNAL)
        data = f.journal(f.EMPTY, f.added(1.0, b"A", b"B", 2010, 0))
        with open(journal, "wb") as file:
            file.write(data)
        self.hold(journal, "all")
        result = folder.run(b"z\r\n")
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertEqual(result.stdout, MENU + b"Dziennik zmian nie pasuje do rejestru, odlozono go "
                         b"jako: dane.dat.dziennik.odlozony.1\r\n")
        with open(journal + ".odlozony.1", "rb") as file:
            self.assertEqual(file.read(), data)


class ExclusiveOpenTest(WindowsCase):
    """A program that shares the file with nobody keeps the load and the save
    out."""

    def test_load_while_another_program_holds_the_file(self):
        folder = self.folder()
        folder.write_data(f.JAN_FILE)
        self.hold(folder.data_path)
        result = folder.run(b"z\r\n")
        self.assertEqual(result.stdout, b"")
        self.assertOemReport(result.stderr, "EFOpenError", f'Cannot open file '
                             f'"{windows_path(folder.data_path)}". {os_text(32)}.')
        self.assertEqual(folder.read_data(), f.JAN_FILE)

    def test_save_while_another_program_holds_the_file(self):
        folder = self.folder()
        folder.write_data(f.JAN_FILE)
        proc = self.configured(folder)
        self.hold(folder.data_path)
        _, err = proc.communicate(b"\r\nd\r\n" + typed(b"A", b"B", b"2010", b"1", b"1", b"")
                                  + b"z\r\n")
        self.assertOemReport(err, "EFCreateError", f'Cannot create file '
                             f'"{windows_path(folder.data_path)}". {os_text(32)}.')
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(folder.read_data(), f.JAN_FILE)
        # The add waits in the journal for the next start.
        self.assertEqual(leftovers(folder), [JOURNAL])


class OneCopyTest(WindowsCase):
    """One copy at a time on a data file, held from before the load until after
    the save; Ctrl+C during the save (SIGINT, which Wine passes on as Ctrl+C)
    rolls it back, and what a killed save left goes at the next one."""

    def started(self, folder: Folder):
        return started(folder)

    def test_a_second_copy_is_refused_while_the_first_runs(self):
        for before in [None, f.JAN_FILE]:
            with self.subTest(file="none" if before is None else "one employee"):
                folder = self.folder()
                if before is not None:
                    folder.write_data(before)
                first = self.started(folder)
                second = folder.run(b"d\r\n" + typed(b"Bogdan", b"Nowak", b"2010", b"1", b"1",
                                                      b"") + b"z\r\n")
                self.assertEqual((second.stdout, second.status), (b"", 1))
                self.assertOemReport(second.stderr, "EFOpenError", f'Cannot open file '
                                     f'"{windows_path(folder.data_path)}". {os_text(32)}.')
                self.assertEqual(second.dane, before)
                _, err = first.communicate(b"d\r\n" + typed(b"Anna", b"Nowak", b"2010", b"1",
                                                             b"1", b"") + b"z\r\n")
                self.assertEqual((first.returncode, err), (0, b""))
                people = ([f.JAN] if before is not None else []) + [(1.0, b"Anna", b"Nowak",
                                                                      2010, 0)]
                self.assertEqual(folder.read_data(), f.employees(*people))
                self.assertEqual(leftovers(folder), [])

    def test_interrupt_during_the_save_rolls_it_back(self):
        folder = self.folder()
        old = f.employees(*[(float(i % 300), b"Imie%d" % i, b"Nazwisko%d" % i, 1990, 0)
                            for i in range(200000)])
        folder.write_data(old)
        proc = self.started(folder)
        proc.stdin.write(b"d\r\n" + typed(b"A", b"B", b"2010", b"1", b"1", b"") + b"z\r\n")
        proc.stdin.close()
        began = time.monotonic()
        while not [n for n in leftovers(folder) if n.endswith(".tmp") and JOURNAL not in n] \
                and proc.poll() is None:
            self.assertLess(time.monotonic() - began, 60, "the save's new file never appeared")
            time.sleep(0.0005)
        proc.send_signal(signal.SIGINT)
        proc.stdout.read()
        self.assertEqual(proc.stderr.read(), b"")
        # Ended as console programs end on Ctrl+C, with STATUS_CONTROL_C_EXIT,
        # of which Wine gives the parent its low byte.
        self.assertEqual(proc.wait(), 0xC000013A & 0xFF)
        proc.stdout.close()
        proc.stderr.close()
        self.assertEqual(folder.read_data(), old)
        # The journal keeps the add, and the next start brings it back.
        self.assertEqual(leftovers(folder), [JOURNAL])
        after = folder.run(b"z\r\n")
        self.assertEqual(after.stdout, MENU + recovered(1))
        self.assertEqual(leftovers(folder), [])

    def test_new_files_of_ended_processes_go_at_the_next_save(self):
        folder = self.folder()
        names = {f"{DATA}.999996.tmp": False, f"{DATA}.999992.2.tmp": False,  # no such process
                 f"{DATA}.x.tmp": True, f"{DATA}.999996.tmp.1": True, "other.999996.tmp": True}
        for name in names:
            with open(os.path.join(folder.path, name), "wb") as leftover:
                leftover.write(b"left")
        result = folder.run(b"z\r\n")
        self.assertEqual((result.status, result.dane), (0, f.EMPTY))
        self.assertEqual(leftovers(folder), sorted(name for name, kept in names.items() if kept))


@unittest.skipUnless(os.path.exists(POSIX_EXECUTABLE), "no POSIX build to share the file with")
class SharedFileTest(WindowsCase):
    """The POSIX build and the Windows build read each other's files."""

    def run_posix(self, folder: Folder, stdin: bytes, lang: str = "C"):
        posix = os.path.join(folder.path, "pracownicy")
        shutil.copy2(POSIX_EXECUTABLE, posix)
        proc = subprocess.run([posix], input=stdin, capture_output=True, env=clean_env(LANG=lang))
        self.assertEqual((proc.stderr, proc.returncode), (b"", 0))
        return proc.stdout

    def test_one_file_in_turn(self):
        folder = self.folder()
        # The POSIX build writes a Polish name; its code page is Windows-1250.
        self.run_posix(folder, b"d\r\n" + typed("Łukasz".encode("cp1250"), "Müller".encode(
            "cp1250"), b"1999", b"180", b"2", b"") + b"z\r\n")
        first = card(1, 1, ansi("Łukasz"), ansi("Müller"), 1999, "2550", "400", "180", "2950", 1)
        result = folder.run(b"p\r\n\r\n" + b"d\r\n" + typed(b"Zo\xeb", ansi("Gaweł"), b"2010",
                                                            b"160", b"1", b"") + b"z\r\n")
        self.assertSession(result, MENU + first + PAGER + MENU + add_ok() + MENU)
        # What the Windows build saved, as the POSIX build reads it back: the
        # letters it read as they were stored, also where its code page
        # lacks them; the one typed as its code page held it.
        kept = [t.encode("cp1250") for t in ["Łukasz", "Müller"]] + [
            ansi("Gaweł").decode(ANSI).encode("cp1250")]
        written = f.employees((180.0, kept[0], kept[1], 1999, 1),
                              (160.0, b"Zo\xeb", kept[2], 2010, 0))
        self.assertEqual(result.dane, written)
        shown = self.run_posix(folder, b"p\r\n\r\n\r\nz\r\n")
        self.assertBytes(shown, MENU
                         + card(1, 2, kept[0], kept[1], 1999, "2550", "400", "180", "2950", 1)
                         + PAGER
                         + card(2, 2, "Zo\xeb", kept[2], 2010, "2400", "0", "160", "2400", 0)
                         + PAGER + MENU)
        self.assertEqual(folder.read_data(), written)
        self.assertEqual(leftovers(folder), ["pracownicy"])

    def test_a_file_of_a_utf8_session_in_turn(self):
        lang = "pl_PL.UTF-8"
        if not have_locale(lang):
            self.skipTest(f"no {lang} locale on this machine")
        folder = self.folder()
        # Letters that the ANSI code page holds: Polish ones under the Polish
        # locale, others in the C locale.
        first, last = ("Łukasz", "Żółć-Gęślą") if POLISH else ("Zoë", "Müller")
        self.run_posix(folder, b"d\r\n" + typed(first.encode(), last.encode(), b"1999", b"180",
                                                 b"2", b"") + b"z\r\n", lang)
        written = f.employees((180.0, first.encode("cp1250"), last.encode("cp1250"), 1999, 1))
        self.assertEqual(folder.read_data(), written)
        # The Windows build shows the letters in its code page, and saves the
        # same bytes.
        result = folder.run(b"p\r\n\r\nz\r\n")
        self.assertSession(result, MENU + card(1, 1, ansi(first), ansi(last), 1999, "2550", "400",
                                               "180", "2950", 1) + PAGER + MENU)
        self.assertEqual(result.dane, written)
        # And back: the POSIX build shows them in UTF-8, and saves them alike.
        shown = self.run_posix(folder, b"p\r\n\r\nz\r\n", lang)
        self.assertBytes(shown, MENU + card(1, 1, first.encode(), last.encode(), 1999, "2550",
                                            "400", "180", "2950", 1) + PAGER + MENU)
        self.assertEqual(folder.read_data(), written)


if __name__ == "__main__":
    unittest.main()
