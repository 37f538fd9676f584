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

import json
import os
import pty
import random
import re
import shutil
import signal
import subprocess
import threading
import struct
import time
import tty
import unittest

import datafile as f
from harness import (EXECUTABLE, JOURNAL, POSIX_ONLY, SANITIZED, SHARING_VIOLATION, TEXTS, WINDOWS,
                     Case, Folder, Session, SmallDisk, TerminalSession, can_mount, clean_env,
                     differs, have_locale, leftovers, own_path, read_fd_until, scratch,
                     typed, unprivileged)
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


A = (1.0, b"A", b"B", 2010, 0)
B = (2.0, b"C", b"D", 2011, 1)
ASIDE = "Dziennik zmian nie pasuje do rejestru, odlozono go jako: " + JOURNAL + ".odlozony.1"


def damaged_aside(entry: int, applied: int) -> str:
    """The notice of a journal damaged in its entry `entry`, set aside with
    the entries before it applied."""
    return (f"Dziennik zmian uszkodzony w zmianie {entry}, odlozono go jako: {JOURNAL}"
            f".odlozony.1.zastosowano.{applied}")


def damaged(data: bytes, at: int) -> bytes:
    """`data` with the byte at `at` (from the end when negative) changed."""
    at %= len(data)
    return data[:at] + bytes([data[at] ^ 0x40]) + data[at + 1:]


class JournalFoundTest(Case):
    """What the start does with each journal it finds: the register file it
    finds, the journal, the notices under the first menu, the register that
    the save writes, and the files left beside it."""

    CASES = [
        ("applies to the file", f.JAN_FILE, f.journal(f.JAN_FILE, f.added(*A), f.added(*B)),
         [recovered(2)], f.employees(f.JAN, A, B), []),
        ("applies to no file", None, f.journal(None, f.added(*A), f.removed(0, f.FROM_JOURNAL | 0, b"A", b"B"),
                                              f.added(*B)),
         [recovered(3)], f.employees(B), []),
        ("a saved entry that failed to replace the file", f.JAN_FILE,
         f.journal(f.JAN_FILE, f.added(*A), f.saved(f.employees(f.JAN, A))),
         [recovered(1)], f.employees(f.JAN, A), []),
        ("names the file that its save wrote: done", f.employees(f.JAN, A),
         f.journal(f.JAN_FILE, f.added(*A), f.saved(f.employees(f.JAN, A))),
         [], f.employees(f.JAN, A), []),
        ("names another file", f.JAN_FILE, f.journal(f.EMPTY, f.added(*A)),
         [ASIDE], f.JAN_FILE, [".odlozony.1"]),
        ("names a file where there is none", None, f.journal(f.JAN_FILE, f.added(*A)),
         [ASIDE], f.EMPTY, [".odlozony.1"]),
        ("a damaged header", f.JAN_FILE, damaged(f.journal(f.JAN_FILE, f.added(*A)), 10),
         [ASIDE], f.JAN_FILE, [".odlozony.1"]),
        ("a header cut short", f.JAN_FILE, f.journal(f.JAN_FILE)[:-1],
         [ASIDE], f.JAN_FILE, [".odlozony.1"]),
        ("a damaged entry before a whole one", f.JAN_FILE,
         f.journal(f.JAN_FILE, f.added(*A), damaged(f.added(*B), -2), f.added(*A)),
         [recovered(1), damaged_aside(2, 1)], f.employees(f.JAN, A),
         [".odlozony.1.zastosowano.1"]),
        ("a damaged length", f.JAN_FILE,
         f.journal(f.JAN_FILE, f.added(*A), damaged(f.added(*B), 2), f.added(*A)),
         [recovered(1), damaged_aside(2, 1)], f.employees(f.JAN, A),
         [".odlozony.1.zastosowano.1"]),
        ("zeros after the last entry", f.JAN_FILE,
         f.journal(f.JAN_FILE, f.added(*A)) + bytes(40),
         [recovered(1)], f.employees(f.JAN, A), []),
        ("a write cut inside a frame's head", f.JAN_FILE,
         f.journal(f.JAN_FILE, f.added(*A), f.added(*B)[:9]),
         [recovered(1)], f.employees(f.JAN, A), []),
        ("a journal of an earlier version", f.JAN_FILE,
         b"TPFJ\x01" + f.journal(f.JAN_FILE, f.added(*A))[5:],
         [ASIDE], f.JAN_FILE, [".odlozony.1"]),
        ("an entry cut short", f.JAN_FILE,
         f.journal(f.JAN_FILE, f.added(*A), f.added(*B)[:20]),
         [recovered(1)], f.employees(f.JAN, A), []),
        ("nothing but its header", f.JAN_FILE, f.journal(f.JAN_FILE), [], f.JAN_FILE, []),
    ]

    def test_journals(self):
        for name, register, journal, notices, saved, kept in self.CASES:
            with self.subTest(name):
                folder = Folder()
                try:
                    if register is not None:
                        folder.write_data(register)
                    with open(os.path.join(folder.path, JOURNAL), "wb") as file:
                        file.write(journal)
                    result = folder.run(b"z\r\n")
                    self.assertSession(result, MENU + b"".join(
                        n if isinstance(n, bytes) else n.encode() + b"\r\n" for n in notices))
                    self.assertEqual(result.dane, saved)
                    self.assertEqual(leftovers(folder), [JOURNAL + k for k in kept])
                    if kept:
                        with open(os.path.join(folder.path, JOURNAL + kept[0]), "rb") as file:
                            self.assertEqual(file.read(), journal)
                finally:
                    folder.close()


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

    def assertBroughtBack(self, changes=len(STEPS), expected=EXPECTED, preexec_fn=None, kept=(),
                          folder=None):
        folder = folder or self.folder
        self.assertEqual(folder.read_data(), f.JAN_FILE)
        self.assertIn(JOURNAL, leftovers(folder))
        result = folder.run(b"z\r\n", preexec_fn=preexec_fn)
        self.assertSession(result, MENU + recovered(changes))
        self.assertEqual(result.dane, expected)
        self.assertEqual(leftovers(folder), list(kept))

    def test_a_session_that_saves_leaves_no_journal(self):
        result = self.folder.run(script(STEPS))
        self.assertEqual(result.status, 0)
        self.assertEqual(result.dane, EXPECTED)
        self.assertEqual(leftovers(self.folder), [])

    def test_kills_crashes_and_ctrl_c(self):
        endings = [("kill -9", signal.SIGKILL)]
        if not WINDOWS:
            endings += [("Ctrl+C", signal.SIGINT), ("abort", signal.SIGABRT),
                        ("segmentation fault", signal.SIGSEGV)]
        for name, number in endings:
            with self.subTest(name):
                self.folder.write_data(f.JAN_FILE)
                session = Session(self.folder)
                drive(session, STEPS)
                status = session.signal(number)
                if not WINDOWS:
                    # AddressSanitizer takes a segmentation fault and reports it.
                    crashed = [1] if SANITIZED and number == signal.SIGSEGV else []
                    self.assertIn(status, [-number] + crashed)
                self.assertBroughtBack()

    def test_typed_ahead_then_a_kill(self):
        # Each write holds the Enter of the last pause and the next dialogue;
        # the last answer comes with its own pause's Enter, and the kill
        # follows the moment the last confirmation shows.
        session = Session(self.folder)
        session.wait_for(MENU)
        for i, (answers, _) in enumerate(STEPS):
            last = i == len(STEPS) - 1
            session.answer((b"\r\n" if i else b"") + answers + (b"\r\n" if last else b""),
                           CONFIRMED, anywhere=last)
        session.signal(signal.SIGKILL)
        self.assertBroughtBack()

    @unittest.skipUnless(can_mount(), "needs root to mount a small file system")
    def test_a_failure_that_escapes_a_command(self):
        # The screens go to a disk that fills up in the middle of a piped
        # script: the failure ends the run without a save, and the journal
        # takes every employee added before it.
        people = [add(b"Imie%d" % i, b"Nazwisko") for i in range(300)]
        disk = SmallDisk(32 * 1024)
        try:
            with open(os.path.join(disk.path, "screens"), "wb") as screens:
                result = self.folder.run(script(people), stdout_file=screens)
        finally:
            disk.close()
        self.assertReport(result, "EInOutError", "I/O error 112." if WINDOWS else "I/O error 28.")
        self.assertEqual(self.folder.read_data(), f.JAN_FILE)
        restart = self.folder.run(b"z\r\n")
        came_back = re.fullmatch(re.escape(MENU) + rb"Odzyskano zmiany z przerwanej sesji: (\d+)\r\n",
                                 restart.stdout)
        self.assertIsNotNone(came_back, restart.stdout[-200:])
        changes = int(came_back.group(1))
        self.assertTrue(0 < changes < len(people), changes)
        self.assertEqual(restart.dane, f.employees(*applied([f.JAN], people[:changes])))

    @unittest.skipUnless(can_mount(), "needs root to mount a small file system")
    def test_the_save_on_a_full_disk(self):
        disk = SmallDisk(os.path.getsize(EXECUTABLE) + 64 * 1024)
        folder = Folder(disk.path)
        try:
            folder.write_data(f.JAN_FILE)
            session = Session(folder)
            drive(session, STEPS)
            disk.fill()
            result = session.end(b"\r\nz\r\n")
            self.assertReport(result, "EWriteError", "Stream write error.")
            disk.empty()
            self.assertBroughtBack(folder=folder)
        finally:
            folder.close()
            disk.close()

    @differs(POSIX_ONLY, "permission bits")
    def test_the_save_in_a_folder_made_read_only(self):
        drop = unprivileged(self.folder)
        session = Session(self.folder, preexec_fn=drop)
        drive(session, STEPS)
        os.chmod(self.folder.path, 0o555)
        result = session.end(b"\r\nz\r\n")
        self.assertReport(result, "EFCreateError",
                          f'Cannot create file "{self.folder.data_path}". Permission denied.')
        os.chmod(self.folder.path, 0o755)
        self.assertBroughtBack(preexec_fn=drop)

    def test_a_journal_removed_by_another_program_is_made_again(self):
        session = Session(self.folder)
        drive(session, STEPS[:2])
        os.remove(os.path.join(self.folder.path, JOURNAL))
        session.answer(b"\r\n" + STEPS[2][0], CONFIRMED)
        session.signal(signal.SIGKILL)
        self.assertBroughtBack(3, f.employees(*applied([f.JAN], STEPS[:3])))

    def test_a_torn_last_entry_is_cut_and_what_follows_survives_another_kill(self):
        a, b, c = (1.0, b"A", b"B", 2010, 0), (2.0, b"C", b"D", 2011, 1), (160.0, b"E", b"F", 2012, 0)
        whole = f.journal(f.JAN_FILE, f.added(*a))
        self.write(JOURNAL, whole + f.added(*b)[:-3])
        session = Session(self.folder)
        session.wait_for(MENU + recovered(1))
        self.assertEqual(self.read(JOURNAL), whole)
        session.answer(add(c[1], c[2], c[3], b"160", c[4] + 1)[0], CONFIRMED)
        session.signal(signal.SIGKILL)
        self.assertBroughtBack(2, f.employees(f.JAN, a, c))

    @differs(POSIX_ONLY, "permission bits")
    def test_the_journal_takes_the_registers_mode(self):
        os.chmod(self.folder.data_path, 0o640)
        session = Session(self.folder)
        drive(session, STEPS[:1])
        journal = os.stat(os.path.join(self.folder.path, JOURNAL))
        self.assertEqual(journal.st_mode & 0o7777, 0o640)
        session.signal(signal.SIGKILL)

    @differs(POSIX_ONLY, "permission bits")
    def test_a_journal_that_cannot_be_read_stops_the_start(self):
        data = f.journal(f.JAN_FILE, f.added(*A))
        self.write(JOURNAL, data)
        drop = unprivileged(self.folder)
        os.chmod(os.path.join(self.folder.path, JOURNAL), 0)
        result = self.folder.run(b"z\r\n", preexec_fn=drop)
        self.assertEqual(result.stdout, b"")
        self.assertReport(result, "EFOpenError", f'Cannot open file '
                          f'"{self.folder.data_path}.dziennik". Permission denied.')
        self.assertEqual(result.dane, f.JAN_FILE)
        os.chmod(os.path.join(self.folder.path, JOURNAL), 0o600)
        self.assertEqual(self.read(JOURNAL), data)

    @differs(POSIX_ONLY, "POSIX locales")
    @unittest.skipUnless(have_locale("pl_PL.UTF-8"), "no pl_PL.UTF-8 locale")
    def test_a_removal_comes_back_in_another_locale(self):
        # A name the C locale cannot hold shows there as '?' and is removed so;
        # the journal knows it by its stored bytes, which a UTF-8 start finds.
        ivan = (f.BEGIN + f.extended(1.0) + f.utf8("Иван".encode()) + f.utf8("Nuñez".encode())
                + f.integer(2010) + f.integer(0) + f.END)
        self.folder.write_data(f.register(f.entry(ivan), f.entry(f.record(*A))))
        session = Session(self.folder, env=clean_env(LANG="C"))
        session.answer(b"u\r\n" + typed(b"????", b"Nu?ez"), CONFIRMED)
        session.signal(signal.SIGKILL)
        result = self.folder.run(b"z\r\n", env=clean_env(LANG="pl_PL.UTF-8"))
        self.assertSession(result, MENU + recovered(1))
        self.assertEqual(result.dane, f.employees(A))

    def test_a_changed_removal_sets_the_journal_aside(self):
        self.folder.write_data(f.JAN_FILE)
        bytes_ = f.journal(f.JAN_FILE, f.added(1.0, b"A", b"B", 2010, 0),
                           f.removed(5, f.FROM_JOURNAL | 0, b"A", b"B"), f.added(2.0, b"C", b"D", 2010, 0))
        self.write(JOURNAL, bytes_)
        # The first change applies; the removal of a sixth employee does not:
        # the whole journal is kept aside, and the new one holds what came back.
        session = Session(self.folder)
        session.wait_for(MENU + recovered(1) + b"Zmiana 2 dziennika zmian nie pasuje do rejestru, "
                         b"odlozono go jako: " + JOURNAL.encode() + b".odlozony.1.zastosowano.1\r\n")
        self.assertEqual(self.read(JOURNAL + ".odlozony.1.zastosowano.1"), bytes_)
        self.assertEqual(self.read(JOURNAL),
                         f.journal(f.JAN_FILE, f.added(1.0, b"A", b"B", 2010, 0)))
        session.signal(signal.SIGKILL)
        self.assertBroughtBack(1, f.employees(f.JAN, (1.0, b"A", b"B", 2010, 0)),
                               kept=[JOURNAL + ".odlozony.1.zastosowano.1"])

    def write(self, name, data):
        with open(os.path.join(self.folder.path, name), "wb") as journal:
            journal.write(data)

    def read(self, name):
        with open(os.path.join(self.folder.path, name), "rb") as journal:
            return journal.read()


if __name__ == "__main__":
    unittest.main()


STRACE = shutil.which("strace")


def traced(log: str, calls: str):
    """strace, following the program, its calls of `calls` into `log`."""
    return [STRACE, "-f", "-qq", "-s", "65536", "-o", log, "-e", f"trace={calls}"]


def traced_env():
    # The leak check of AddressSanitizer traces the process itself, which it
    # cannot do while strace does.
    return clean_env(ASAN_OPTIONS="detect_leaks=0")


def lines_of(log: str):
    with open(log, encoding="latin-1") as file:
        return file.read().splitlines()


@differs(POSIX_ONLY, "strace of a POSIX executable")
@unittest.skipIf(STRACE is None, "no strace")
class OrderTest(Case):
    """The order of the system calls, as strace shows them: a change reaches
    the disk before its confirmation; a piped script syncs seldom; a session
    without a change only looks for a journal."""

    def setUp(self):
        super().setUp()
        self.folder = Folder()
        self.addCleanup(self.folder.close)
        self.folder.write_data(f.JAN_FILE)
        # The trace and the script beside the program's folder, not in it.
        self.beside = scratch(self)
        self.log = os.path.join(self.beside, "calls.log")

    def journal_calls(self):
        return [line for line in lines_of(self.log) if JOURNAL in line]

    def test_a_session_without_a_change_only_looks_for_the_journal(self):
        for script_ in (b"z\r\n", b"p\r\n\r\nk\r\n\r\ni\r\nJan\r\nKowalski\r\n\r\nz\r\n"):
            with self.subTest(script_):
                result = subprocess.run(traced(self.log, "all") + [self.folder.exe],
                                        input=script_, capture_output=True, env=traced_env())
                self.assertEqual(result.returncode, 0)
                calls = self.journal_calls()
                self.assertEqual(len(calls), 1, calls)
                self.assertRegex(calls[0], r"(open(at)?|(new)?fstatat|lstat)\(.*"
                                 + re.escape(JOURNAL) + r"\".*ENOENT")

    def journal_events(self, lines):
        """The journal's syncs, its writes with the bytes it holds after each,
        and the program's writes to standard output, in order: tuples of
        (kind, line number, detail)."""
        events, fd = [], None
        for at, line in enumerate(lines):
            opened = re.search(r"openat\(.*" + re.escape(JOURNAL) + r"[^\"]*\", O_RDWR.*= (\d+)$",
                               line)
            if opened:
                fd = opened.group(1)
            elif fd and re.search(rf"fdatasync\({fd}\)\s+= 0", line):
                events.append(("sync", at, None))
            elif fd and (written := re.search(rf"pwrite64\({fd}, .*, (\d+), (\d+)\) = (\d+)$",
                                              line)):
                events.append(("journal", at, int(written.group(2)) + int(written.group(3))))
            elif re.search(r"^\d+\s+write\(1, ", line):
                events.append(("screen", at, line))
        return events

    def test_on_a_terminal_each_change_is_synced_before_its_confirmation(self):
        # Each step's answers come typed ahead with the Enter of the pause
        # before them, in one write, and the screens go to the terminal: the
        # journal reaches the disk before the first byte of each confirmation
        # (its clear screen).
        session = TerminalSession(self.folder, env=traced_env(), launcher=traced(
            self.log, "openat,write,pwrite64,fdatasync,rename,renameat2"))
        session.wait_for(MENU)
        for i, (answers, _) in enumerate(STEPS):
            session.answer((b"\r\n" if i else b"") + answers, CONFIRMED)
        session.end(b"\r\nz\r\n")
        events = self.journal_events(lines_of(self.log))
        screens = [e for e in events if e[0] == "screen"]
        confirmations = [i for i, e in enumerate(screens)
                         if re.search(r"Nowy pracownik zostal dodany|usuniety", e[2])]
        self.assertEqual(len(confirmations), len(STEPS))
        last = -1
        for i in confirmations:
            # On a terminal each line is a write of its own: the confirmation
            # begins three writes before its line (the clear screen, two
            # empty lines).
            begins = screens[i - 3][1]
            self.assertRegex(screens[i - 3][2], r'write\(1, "(\\r\\n){51}", 102\)')
            self.assertTrue(any(e[0] == "sync" and last < e[1] < begins for e in events),
                            f"no sync of the journal before the confirmation at line {begins}")
            last = screens[i][1]

    def test_from_a_file_to_a_file_the_journal_is_written_before_each_confirmation(self):
        # Names of one length, so that every entry has the same size.
        people = [add(b"Imie%03d" % i, b"Nazwisko") for i in range(300)]
        entry = len(f.added(*people[0][1]))
        script_file = os.path.join(self.beside, "script.in")
        with open(script_file, "wb") as file:
            file.write(script(people))
        with open(script_file, "rb") as given, open(os.devnull, "wb") as screens:
            subprocess.run(traced(self.log, "openat,write,pwrite64,fdatasync,rename,renameat2")
                           + [self.folder.exe], stdin=given, stdout=screens,
                           env=traced_env(), check=True)
        lines = lines_of(self.log)
        events = self.journal_events(lines)
        written, confirmed, syncs = 26, 0, 0
        for kind, at, detail in events:
            if kind == "journal":
                written = max(written, detail)
            elif kind == "sync":
                syncs += 1
            else:
                confirmed += detail.count("Nowy pracownik zostal dodany")
                self.assertGreaterEqual(written, 26 + confirmed * entry, f"line {at}")
        self.assertEqual(confirmed, len(people))
        # Synced far fewer times than there are dialogues, the last time
        # before the new register replaces the old one.
        self.assertLess(syncs, len(people) // 10)
        save = max(at for at, line in enumerate(lines)
                   if re.search(r"rename\(.*dane\.dat\.\d+\.[0-9a-f]+\.tmp", line))
        self.assertTrue(any(kind == "sync" and at < save for kind, at, _ in events))

    def test_a_piped_script_syncs_seldom(self):
        people = [add(b"Imie%d" % i, b"Nazwisko")[0] for i in range(200)]
        bursts = [b"\r\n".join(people[i:i + 20]) + b"\r\n" for i in range(0, 200, 20)]
        proc = subprocess.Popen(traced(self.log, "fsync,fdatasync") + [self.folder.exe],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=traced_env())
        for burst in bursts:
            proc.stdin.write(burst)
            proc.stdin.flush()
            time.sleep(0.05)
        proc.stdin.write(b"z\r\n")
        proc.stdin.close()
        self.assertEqual(proc.wait(), 0)
        syncs = len(lines_of(self.log))
        self.assertLess(syncs, len(people) // 5)
        self.assertEqual(leftovers(self.folder), [])


C = (160.0, b"E", b"F", 2012, 0)


@differs(POSIX_ONLY, "strace of a POSIX executable")
@unittest.skipIf(STRACE is None, "no strace")
class KillAtEveryStepTest(Case):
    """A start that applies a journal, one more add and the save, killed
    right after each of its system calls in turn (strace delivers the kill as
    the next call begins): the next start always comes to the register with
    the journal's changes, the new add at most once, and nothing damaged."""

    # The register and journal before the run; the registers that may follow;
    # the journal set aside that every later start finds.
    CASES = [
        ("a journal", f.journal(f.JAN_FILE, f.added(*A), f.added(*B)), [f.JAN, A, B], []),
        ("a journal with a torn end", f.journal(f.JAN_FILE, f.added(*A), f.added(*B)[:-4]),
         [f.JAN, A], []),
        ("a journal damaged after its first entry: set aside with one entry applied",
         f.journal(f.JAN_FILE, f.added(*A), damaged(f.added(*B), -2), f.added(*B)),
         [f.JAN, A], [JOURNAL + ".odlozony.1.zastosowano.1"]),
    ]

    def test_kills(self):
        stdin = b"d\r\n" + typed(C[1], C[2], b"2012", b"160", b"1", b"") + b"z\r\n"
        for name, journal, before, aside in self.CASES:
            with self.subTest(name):
                calls = self.calls(journal, stdin)
                self.assertGreater(len(calls), 20)
                for call, ordinal in calls:
                    self.kill_at(journal, stdin, call, ordinal,
                                 [f.employees(*before), f.employees(*before, C)], aside)

    def prepared(self, journal):
        folder = Folder()
        folder.write_data(f.JAN_FILE)
        with open(os.path.join(folder.path, JOURNAL), "wb") as file:
            file.write(journal)
        return folder

    def setUp(self):
        super().setUp()
        # The scripts beside the program's folders, not in them.
        self.beside = scratch(self)

    def run_traced(self, folder, stdin, extra):
        script_file = os.path.join(self.beside, "script.in")
        with open(script_file, "wb") as file:
            file.write(stdin)
        with open(script_file, "rb") as given:
            return subprocess.run([STRACE, "-f", "-qq"] + extra + [folder.exe], stdin=given,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  env=traced_env())

    def calls(self, journal, stdin):
        """The system calls of an undisturbed run from its look for the
        journal on, each with its number among the calls of its name."""
        folder = self.prepared(journal)
        try:
            result = self.run_traced(folder, stdin, ["-o", "/dev/stderr"])
        finally:
            folder.close()
        seen, calls, started = {}, [], False
        for line in result.stderr.decode("latin-1").splitlines():
            found = re.match(r"(?:\d+\s+)?(\w+)\(", line)
            if not found:
                continue
            call = found.group(1)
            seen[call] = seen.get(call, 0) + 1
            started = started or JOURNAL in line
            if started:
                calls.append((call, seen[call]))
        return calls

    def kill_at(self, journal, stdin, call, ordinal, possible, aside):
        folder = self.prepared(journal)
        try:
            killed = self.run_traced(folder, stdin, [
                "-o", "/dev/null", f"--inject={call}:signal=KILL:when={ordinal}"])
            after = folder.run(b"z\r\n")
            where = f"killed at {call} #{ordinal} (status {killed.returncode})"
            self.assertEqual(after.status, 0, where)
            self.assertIn(after.dane, possible, where)
            # Nothing left half made; a journal set aside once, whole.
            self.assertEqual(leftovers(folder), aside, where)
            for name in aside:
                with open(os.path.join(folder.path, name), "rb") as file:
                    self.assertEqual(file.read(), journal, where)
        finally:
            folder.close()


@differs(POSIX_ONLY, "a thousand starts of Wine: the kills under Wine are in EndingsTest")
class RandomKillsTest(Case):
    """Sessions of a few changes each, taken an answer at a time, killed at
    random moments (at the start that applies a journal, during a change, in
    the save), one after another on the same folder: after each, a start
    that is not killed finds every confirmed change, no change twice and a
    register that loads."""

    def test_random_kills(self):
        rng = random.Random(SEED)
        folder = Folder()
        folder.write_data(f.JAN_FILE)
        people, names, kills = [f.JAN], iter(range(10 ** 6)), 0
        # The moments are spread over the length of a session that runs to its
        # end, as measured first and on the way.
        started = time.monotonic()
        self.take(Session(folder), [add(b"Pierwszy%d" % i, b"Nazwisko") for i in range(3)])
        length = time.monotonic() - started
        people = applied(people, [add(b"Pierwszy%d" % i, b"Nazwisko") for i in range(3)])
        try:
            for _ in range(KILLS):
                steps = self.steps(rng, people, names)
                session = Session(folder)
                killer = threading.Timer(rng.uniform(0, length), self.kill, [session])
                started = time.monotonic()
                killer.start()
                confirmed = self.take(session, steps)
                killer.cancel()
                killer.join()
                if session.proc.returncode == -signal.SIGKILL:
                    kills += 1
                else:
                    length = 0.8 * length + 0.2 * (time.monotonic() - started)
                if rng.random() < 0.5:  # a start that is killed too, on its own journal
                    session = Session(folder)
                    threading.Timer(rng.uniform(0, 0.01), self.kill, [session]).start()
                    self.take(session, [])
                people = self.checked(folder, people, steps, confirmed)
        finally:
            folder.close()
        print(f"\nseed {SEED}: {kills} of {KILLS} sessions killed, {len(people)} employees",
              flush=True)
        self.assertGreater(kills, KILLS // 5)

    def test_random_kills_at_a_terminal(self):
        # The same at a terminal, its answers typed ahead: each write holds
        # the Enter of the last pause and the next dialogue, or all the rest
        # of the session at once. Every confirmation that reached the
        # terminal before the kill is a change the next start has.
        rng = random.Random(SEED + 1)
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write_data(f.JAN_FILE)
        people, names, kills, length = [f.JAN], iter(range(10 ** 6)), 0, 0.05
        for _ in range(KILLS):
            steps = self.steps(rng, people, names)
            session = TerminalSession(folder)
            killer = threading.Timer(rng.uniform(0, length), self.kill, [session])
            started = time.monotonic()
            killer.start()
            shown = self.take_typed(session, steps, rng)
            killer.cancel()
            killer.join()
            if session.proc.returncode == -signal.SIGKILL:
                kills += 1
            else:
                length = 0.8 * length + 0.2 * (time.monotonic() - started)
            confirmed = shown.count(b"Nowy pracownik zostal dodany do listy\r\n") + shown.count(
                b" usuniety\r\n")
            people = self.checked(folder, people, steps, confirmed)
        print(f"\nseed {SEED}: {kills} of {KILLS} sessions at a terminal killed, "
              f"{len(people)} employees", flush=True)
        self.assertGreater(kills, KILLS // 5)

    @staticmethod
    def take_typed(session, steps, rng):
        """Types the steps ahead as the docstring of the test says, and
        quits; the screens that reached the terminal, to its end."""
        def shows(text):
            start = len(session.stdout)
            session.stdout = read_fd_until(session.master, text, session.stdout, session.proc,
                                           30, start, anywhere=True)
        try:
            shows(MENU)
            before = b""
            for i, (answers, _) in enumerate(steps):
                if rng.random() < 0.3:
                    session.type(before + b"\r\n".join(a for a, _ in steps[i:]) + b"\r\nz\r\n")
                    break
                session.type(before + answers)
                shows(CONFIRMED)
                before = b"\r\n"
            else:
                session.type(before + b"z\r\n")
        except (AssertionError, OSError):
            pass  # killed: what reached the terminal is read to its end below
        try:
            session.end()
        except OSError:
            session.close()
        return session.stdout

    def checked(self, folder, people, steps, confirmed):
        """A start that is not killed: it has the first `confirmed` steps and
        maybe more, each once, and leaves nothing beside the register; the
        employees it has."""
        after = folder.run(b"z\r\n")
        possible = {f.employees(*applied(people, steps[:n])): applied(people, steps[:n])
                    for n in range(confirmed, len(steps) + 1)}
        self.assertEqual(after.status, 0, f"seed {SEED}")
        self.assertIn(after.dane, possible, f"seed {SEED}: {confirmed} of {len(steps)}")
        self.assertEqual(leftovers(folder), [], f"seed {SEED}")
        return possible[after.dane]

    @staticmethod
    def kill(session):
        try:
            session.proc.kill()
        except OSError:
            pass

    @staticmethod
    def steps(rng, people, names):
        steps = []
        for _ in range(rng.randint(1, 3)):
            unique = [p for p in applied(people, steps)
                      if sum((q[1], q[2]) == (p[1], p[2]) for q in applied(people, steps)) == 1]
            if unique and rng.random() < 0.3:
                gone = rng.choice(unique)
                steps.append(remove(gone[1], gone[2]))
            else:
                steps.append(add(b"Imie%d" % next(names), b"Nazwisko", 2000, b"160.5"))
        return steps

    @staticmethod
    def take(session, steps):
        """Takes the steps and quits; how many were confirmed before a kill."""
        confirmed = 0
        try:
            for i, (answers, _) in enumerate(steps):
                session.answer((b"\r\n" if i else b"") + answers, CONFIRMED)
                confirmed += 1
            session.end((b"\r\n" if steps else b"") + b"z\r\n")
        except (AssertionError, BrokenPipeError, subprocess.TimeoutExpired):
            session.close()
        return confirmed


@differs(POSIX_ONLY, "POSIX permission bits and locales; Wine's journals are in EndingsTest")
class DamageTest(Case):
    """A flipped bit anywhere in a frame is damage, never a torn end: the
    entries before it come back and the journal is set aside with a notice
    that says where; a journal far larger than what it stores costs nothing."""

    PEOPLE = [(float(i), b"Imie%d" % i, b"Nazwisko", 2000 + i, i % 2) for i in range(6)]

    def test_every_bit_of_every_length_of_six_entries(self):
        entries = [f.added(*p) for p in self.PEOPLE]
        starts = [26 + sum(len(e) for e in entries[:k]) for k in range(len(entries))]
        whole = f.journal(f.JAN_FILE, *entries)
        folder = Folder()
        self.addCleanup(folder.close)
        for k, start in enumerate(starts):
            for bit in range(64):
                flipped = bytearray(whole)
                flipped[start + bit // 8] ^= 1 << (bit % 8)
                for name in leftovers(folder):
                    os.remove(os.path.join(folder.path, name))
                folder.write_data(f.JAN_FILE)
                with open(os.path.join(folder.path, JOURNAL), "wb") as file:
                    file.write(flipped)
                result = folder.run(b"z\r\n")
                where = f"entry {k + 1}, bit {bit}"
                aside = JOURNAL + ".odlozony.1" + (f".zastosowano.{k}" if k else "")
                notice = (f"Dziennik zmian uszkodzony w zmianie {k + 1}, odlozono go jako: "
                          f"{aside}\r\n").encode()
                self.assertSession(result, MENU + (recovered(k) if k else b"") + notice)
                self.assertEqual(result.dane, f.employees(f.JAN, *self.PEOPLE[:k]), where)
                self.assertEqual(leftovers(folder), [aside], where)
                with open(os.path.join(folder.path, aside), "rb") as file:
                    self.assertEqual(file.read(), bytes(flipped), where)

    def test_a_sparse_journal_of_eight_gib_under_a_small_address_space(self):
        if SANITIZED:
            self.skipTest("AddressSanitizer cannot start under a limit of the address space")
        import resource

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
        from test_dane import ToolFolder
        folder = ToolFolder()
        self.addCleanup(folder.close)
        folder.write_data(f.JAN_FILE)
        journal = os.path.join(folder.path, JOURNAL)
        header = f.journal(f.JAN_FILE, f.added(*A))
        with open(journal, "wb") as file:
            file.write(header)
        os.truncate(journal, 8 << 30)  # a hole: the disk keeps nothing of it
        # Every command of the tool reads it as it is: one change, then zeros
        # that a start cuts off.
        for command in (["check"], ["export"], ["salvage", "--force", folder.data_path,
                                                 os.path.join(folder.path, "kopia.dat")],
                        ["journal"]):
            with self.subTest(command[0]):
                ran = folder.dane(*command, preexec_fn=limit)
                self.assertEqual(ran.status, 0, ran.stderr)
        self.assertIn(b"then a write cut short", folder.dane("journal").stdout)
        result = folder.run(b"z\r\n", preexec_fn=limit)
        self.assertSession(result, MENU + recovered(1))
        self.assertEqual(result.dane, f.employees(f.JAN, A))
        self.assertEqual(sorted(set(leftovers(folder)) - {"pracownicy-dane", "kopia.dat"}), [])
        # And discarded, under the same limit.
        with open(journal, "wb") as file:
            file.write(header)
        os.truncate(journal, 8 << 30)
        ran = folder.dane("discard", journal, preexec_fn=limit)
        self.assertEqual((ran.status, ran.stdout.decode()), (0, f"Discarded: {journal} (1 change)\n"))


@differs(POSIX_ONLY, "POSIX locales")
class IdentityTest(Case):
    """The journal names the register as it was loaded, and a removal names
    the record it removed as the file holds it: a recovery in any locale
    applies what one in the same locale applies."""

    def test_a_register_replaced_by_another_program_during_a_session(self):
        folder = Folder()
        self.addCleanup(folder.close)
        anna = (1.0, b"Anna", b"Nowak", 2001, 0)
        others = f.employees((2.0, b"Bolek", b"B", 2002, 0), (3.0, b"Cezary", b"C", 2003, 1))
        folder.write_data(f.employees(anna))
        session = Session(folder)
        session.wait_for(MENU)
        replacement = folder.data_path + ".new"
        with open(replacement, "wb") as file:
            file.write(others)
        os.replace(replacement, folder.data_path)
        session.answer(add(b"Nowy", b"N")[0], CONFIRMED)
        session.signal(signal.SIGKILL)
        result = folder.run(b"z\r\n")
        self.assertSession(result, MENU + ASIDE.encode() + b"\r\n")
        self.assertEqual(result.dane, others)

    @unittest.skipUnless(have_locale("pl_PL.UTF-8"), "no pl_PL.UTF-8 locale")
    def test_a_register_of_raw_letters_recovered_in_other_locales(self):
        # Version 1.0.0 kept a name's bytes as they stood, in the short text
        # form: here the UTF-8 of Polish letters. In pl_PL.UTF-8 the clerk
        # removes one such employee and adds one; killed; the next start, in
        # any locale, applies both.
        raw = [(1.0, "Łukasz".encode(), "Żółć".encode(), 2001, 0),
               (2.0, "Zofia".encode(), "Gęś".encode(), 2002, 1), (3.0, b"Jan", b"Kot", 2003, 0)]
        register = f.register(*(f.entry(f.BEGIN + f.extended(p[0]) + f.short(p[1]) + f.short(p[2])
                                        + f.integer(p[3]) + f.integer(p[4]) + f.END) for p in raw))
        for lang in ("pl_PL.UTF-8", "C", "pl_PL"):
            if not have_locale(lang) and lang != "C":
                continue
            with self.subTest(lang):
                folder = Folder()
                self.addCleanup(folder.close)
                folder.write_data(register)
                session = Session(folder, env=clean_env(LANG="pl_PL.UTF-8"))
                session.answer(remove("Łukasz".encode(), "Żółć".encode())[0], CONFIRMED)
                session.answer(b"\r\n" + add(b"Nowy", b"N")[0], CONFIRMED)
                session.signal(signal.SIGKILL)
                result = folder.run(b"z\r\n", env=clean_env(LANG=lang))
                self.assertSession(result, MENU + recovered(2))
                # The others are saved as they stood, in the forms the save
                # writes in that locale; the removed one is gone.
                firsts = [p[0] for p in PlainRead(result.dane)]
                self.assertEqual(firsts, [b"Zofia", b"Jan", b"Nowy"])

    @unittest.skipUnless(have_locale("pl_PL.UTF-8"), "no pl_PL.UTF-8 locale")
    def test_a_name_typed_in_bytes_that_are_no_utf8(self):
        # In pl_PL.UTF-8 the bytes are taken as the Windows-1250 letters they
        # stand for, from the moment they are typed: the name is found in the
        # session and after a restart alike, and the screens repeat what was
        # typed.
        folder = Folder()
        self.addCleanup(folder.close)
        env = clean_env(LANG="pl_PL.UTF-8")
        typed_name = b"\xa3ukasz"
        result = folder.run(add(typed_name, b"Nowak")[0] + b"\r\n"
                            + b"i\r\n" + typed(typed_name, b"Nowak") + b"\r\nz\r\n", env=env)
        self.assertEqual(result.status, 0)
        stored = "Łukasz".encode()
        self.assertEqual(result.dane, f.register(f.entry(
            f.BEGIN + f.extended(160.0) + f.utf8(stored) + f.short(b"Nowak") + f.integer(2010)
            + f.integer(0) + f.END)))
        self.assertIn(b"Imie: " + stored, result.stdout)
        after = folder.run(b"i\r\n" + typed(typed_name, b"Nowak") + b"\r\n"
                           + b"i\r\n" + typed(typed_name + b"X", b"Nowak") + b"\r\n"
                           + b"u\r\n" + typed(typed_name, b"Nowak") + b"\r\nz\r\n", env=env)
        self.assertIn(b"Imie: " + stored, after.stdout)
        self.assertIn(b"Nie znaleziono pracownika o imieniu i nazwisku: " + typed_name + b"X Nowak !!!",
                      after.stdout)
        self.assertIn(b"Pracownik " + typed_name + b" Nowak zosta", after.stdout)
        self.assertEqual(after.dane, f.EMPTY)


def PlainRead(data: bytes):
    """The (first, last) names of a register file as its texts hold them, in
    UTF-8 (the short and long forms as their bytes stand)."""
    names, at = [], 0
    marker = f.short(b"TPracownik") + f.BEGIN
    while (at := data.find(marker, at)) >= 0:
        at += len(marker) + 11  # the hours, an extended float
        pair = []
        for _ in range(2):
            tag = data[at]
            if tag == 0x06:
                size, at = data[at + 1], at + 2
            else:
                size, at = struct.unpack("<i", data[at + 1:at + 5])[0], at + 5
            pair.append(data[at:at + size])
            at += size
        names.append(tuple(pair))
    return names


@differs(POSIX_ONLY, "strace of a POSIX executable, and a terminal")
class SetAsideTest(Case):
    """A start killed while it sets a journal aside leaves nothing that the
    next start does not finish; the listing says what was applied."""

    JOURNAL = f.journal(f.JAN_FILE, f.added(*A), damaged(f.added(*B), -2), f.added(*B))

    def folder_with_journal(self):
        from test_dane import ToolFolder
        folder = ToolFolder()
        self.addCleanup(folder.close)
        folder.write_data(f.JAN_FILE)
        folder.file(JOURNAL, self.JOURNAL)
        return folder

    @unittest.skipIf(STRACE is None, "no strace")
    def test_a_start_killed_at_each_rename_of_the_set_aside(self):
        for ordinal in (1, 2):
            with self.subTest(rename=ordinal):
                folder = self.folder_with_journal()
                subprocess.run([STRACE, "-f", "-qq", "-o", "/dev/null",
                                f"--inject=renameat2:signal=KILL:when={ordinal}", folder.exe],
                               input=b"z\r\n", capture_output=True, env=traced_env())
                left = [n for n in leftovers(folder) if n != "pracownicy-dane"]
                self.assertTrue(any(n.endswith(".tmp") for n in left), left)
                listed = folder.dane("journal").stdout.decode()
                self.assertIn("left by a start or session that was killed; the next start "
                              "finishes it", listed)
                result = folder.run(b"z\r\n")
                self.assertEqual(result.status, 0)
                self.assertEqual(result.dane, f.employees(f.JAN, A))
                self.assertEqual([n for n in leftovers(folder) if n != "pracownicy-dane"],
                                 [JOURNAL + ".odlozony.1.zastosowano.1"])

    def test_the_listing_says_what_was_applied(self):
        folder = self.folder_with_journal()
        session = Session(folder)
        session.wait_for(MENU + recovered(1) + damaged_aside(2, 1).encode() + b"\r\n")
        session.signal(signal.SIGKILL)
        listed = folder.dane("journal").stdout.decode()
        self.assertEqual(listed,
                         "dane.dat.dziennik: 1 change, waits; the next start of pracownicy "
                         "applies it\n"
                         "  1. added A B, 2010, 1 h, umowa o prace\n"
                         "dane.dat.dziennik.odlozony.1.zastosowano.1: 1 change, set aside; a start "
                         "applied its first 1 entry, the rest never\n"
                         "  1. added A B, 2010, 1 h, umowa o prace\n"
                         "  then bytes that cannot be read: damaged\n")

    def test_names_show_their_control_characters_as_marks_on_a_terminal(self):
        folder = self.folder_with_journal()
        title = b"\x1b]0;tytul\x07"
        folder.file(JOURNAL, f.journal(f.JAN_FILE, f.added(1.0, title, b"B\x1b[2J", 2010, 0)))
        piped = folder.dane("journal").stdout
        self.assertIn(title, piped)
        master, slave = pty.openpty()
        tty.setraw(slave)
        proc = subprocess.Popen([folder.tool, "journal"], stdout=slave, stderr=subprocess.DEVNULL,
                                env=clean_env())
        os.close(slave)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        proc.wait()
        os.close(master)
        self.assertIn(b"added ?]0;tytul? B?[2J, 2010", shown)
        self.assertNotIn(b"\x1b", shown)

    def test_what_keeps_the_program_from_its_journals_name_is_listed(self):
        for kind in ("a dangling link", "a folder"):
            with self.subTest(kind):
                folder = self.folder_with_journal()
                journal = os.path.join(folder.path, JOURNAL)
                os.remove(journal)
                if kind == "a folder":
                    os.mkdir(journal)
                else:
                    os.symlink(os.path.join(folder.path, "nowhere"), journal)
                listed = folder.dane("journal").stdout.decode()
                self.assertIn("dane.dat.dziennik: not a journal pracownicy may take", listed)
                self.assertNotIn("no change waits", listed)
                # And the program starts, passing it by.
                result = folder.run(b"z\r\n")
                self.assertSession(result, MENU + b"Pominieto obcy dziennik zmian: dane.dat.dziennik\r\n")


class ToolTest(Case):
    """pracownicy-dane and the journals: it lists their changes, discards one
    while the program does not run, and says when one waits."""

    def setUp(self):
        super().setUp()
        from test_dane import ToolFolder
        self.folder = ToolFolder()
        self.folder.write_data(f.JAN_FILE)
        self.journal = f.journal(f.JAN_FILE, f.added(170.5, b"Anna", b"Nowak", 2001, 0),
                                 f.removed(0, f.record_offsets(f.JAN_FILE)[0], b"Jan", b"Kowalski"), f.added(*B)[:-1])
        self.folder.file(JOURNAL, self.journal)

    def tearDown(self):
        self.folder.close()

    def test_journal_lists_the_waiting_and_the_set_aside(self):
        self.folder.file(JOURNAL + ".odlozony.2", f.journal(f.EMPTY, f.added(*A)))
        ran = self.folder.dane("journal")
        self.assertEqual(ran.stdout.decode(),
                         "dane.dat.dziennik: 2 changes, waits; the next start of pracownicy "
                         "applies it\n"
                         "  1. added Anna Nowak, 2001, 170.5 h, umowa o prace\n"
                         "  2. removed employee 1: Jan Kowalski\n"
                         "  then a write cut short: the next start cuts it off\n"
                         "dane.dat.dziennik.odlozony.2: 1 change, set aside, never applied\n"
                         "  1. added A B, 2010, 1 h, umowa o prace\n")
        self.assertEqual(ran.status, 0)

    def test_check_export_and_salvage_say_that_a_journal_waits(self):
        def note_on(path):
            return (f"Journal: 2 changes of a session that ended without a save wait in "
                    f"{path}.dziennik (see 'pracownicy-dane journal')")
        note = note_on(own_path(self.folder.data_path))  # beside the tool's own dane.dat
        ran = self.folder.dane("check")
        self.assertEqual(ran.stdout.decode(), f"OK: 1 employee in {own_path(self.folder.data_path)}"
                                              "\n" + note + "\n")
        ran = self.folder.dane("export", "--format", "json", "--saved")
        self.assertIn(b'"Jan"', ran.stdout)
        self.assertEqual(ran.stderr.decode(),
                         "pracownicy-dane: " + note + "; they are not in this export\n")
        # Without --saved the export holds them, as the next start will.
        ran = self.folder.dane("export", "--format", "json")
        self.assertEqual([o["Imie"] for o in json.loads(ran.stdout)], ["Anna"])
        self.assertEqual(ran.stderr.decode(), "pracownicy-dane: 2 changes from the journal "
                         f"{own_path(self.folder.data_path)}.dziennik are in the export\n")
        out = self.folder.file("kopia.dat")
        self.folder.file("kopia.dat.dziennik", f.journal(f.EMPTY))
        ran = self.folder.dane("salvage", "--force", self.folder.data_path, out)
        self.assertEqual(ran.stdout.decode(),
                         "Recovered: 1 employee\nNot damaged: the whole file was read\n" +
                         note_on(self.folder.data_path) + "; they are not in OUT\nWarning: a journal waits beside OUT, written for "
                         "the register that OUT replaced; the next start of pracownicy there sets"
                         " it aside\n")

    def test_discard_waits_for_the_program_to_end(self):
        session = Session(self.folder)
        session.wait_for(MENU + recovered(2))
        ran = self.folder.dane("discard", own_path(self.folder.file(JOURNAL)))
        self.assertEqual(ran.status, 1)
        if not WINDOWS:  # Wine words it in the language of its locale
            self.assertIn(SHARING_VIOLATION.encode(), ran.stderr)
        self.assertEqual(self.folder.read(JOURNAL), self.journal[:-len(f.added(*B)[:-1])])
        session.signal(signal.SIGKILL)
        ran = self.folder.dane("discard", own_path(self.folder.file(JOURNAL)))
        self.assertEqual((ran.stdout.decode(), ran.status),
                         (f"Discarded: {own_path(self.folder.file(JOURNAL))} (2 changes)\n", 0))
        # The next start has nothing to bring back: the register as it was saved.
        result = self.folder.run(b"z\r\n")
        self.assertSession(result, MENU)
        self.assertEqual(result.dane, f.JAN_FILE)

    def test_discard_takes_only_journals(self):
        ran = self.folder.dane("discard", own_path(self.folder.data_path))
        self.assertEqual(ran.status, 2)
        self.assertEqual(self.folder.read_data(), f.JAN_FILE)
