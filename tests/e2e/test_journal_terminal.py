"""A clerk at a terminal: what the program has confirmed on the screen is on
the disk, however the answers come (typed one at a time, typed ahead with
the next Enter, pasted, or a script run on the terminal), and a save that
fails while the changes are only in the program gives the clerk the menu
back instead of ending.

The terminal is a pseudo-terminal of the test's own (raw, so that the bytes
pass as written); every kill comes the moment the confirmation has reached
it. POSIX only: Wine has no pseudo-terminal for the program.
"""

import os
import shutil
import signal
import unittest

import datafile as f
from harness import (EXECUTABLE, JOURNAL, POSIX_ONLY, Case, Folder, Session, SmallDisk,
                     TerminalSession, can_mount, differs, leftovers, scratch, typed,
                     unprivileged)
from screens import CONFIG, JOURNAL_FAILED, MENU, add_ok, add_prompts, recovered, save_failed

CONFIRMATION = b"Nowy pracownik zostal dodany do listy\r\n"
STRACE = shutil.which("strace")


def person(i: int, size: int = 0):
    """The i-th employee added, with names padded to `size` bytes."""
    first = (b"Imie%d" % i).ljust(size, b"x")
    return (160.0, first, b"Nazwisko", 2010, 0)


def dialogue(p) -> bytes:
    """The add dialogue's answers for the employee, from the menu's letter."""
    return b"d\r\n" + typed(p[1], p[2], str(p[3]).encode(), b"160", str(p[4] + 1).encode())


def pasted(people) -> bytes:
    """The dialogues of several employees, each with the Enter of its pause."""
    return b"".join(dialogue(p) + b"\r\n" for p in people)


def clerks_folder(case: Case):
    """A folder holding Jan's register, handed to an ordinary user, and the
    preexec_fn that runs the program as that user; removed when the test
    ends."""
    folder = Folder()
    case.addCleanup(folder.close)
    folder.write_data(f.JAN_FILE)
    drop = unprivileged(folder)
    if drop is None:
        case.skipTest("needs root to run as an ordinary user")
    return folder, drop


@differs(POSIX_ONLY, "a pseudo-terminal")
class TypedAheadTest(Case):
    """Answers that wait when the confirmation is written are no reason to
    leave the change off the disk."""

    def setUp(self):
        super().setUp()
        self.folder = Folder()
        self.addCleanup(self.folder.close)
        self.folder.write_data(f.JAN_FILE)

    def test_the_last_answer_with_the_pauses_enter_then_a_kill(self):
        # Fifty starts, each adding one employee whose last answer comes with
        # the Enter of the confirmation's pause, killed as soon as the
        # confirmation shows: every one of them is there at the next start.
        people = [person(i) for i in range(50)]
        for i, p in enumerate(people):
            session = TerminalSession(self.folder)
            session.wait_for(MENU + (recovered(i) if i else b""))
            answers = dialogue(p)
            last = answers.rindex(b"1\r\n")
            session.answer(answers[:last], add_prompts(5))
            session.answer(answers[last:] + b"\r\n", CONFIRMATION, anywhere=True)
            session.signal(signal.SIGKILL)
        result = self.folder.run(b"z\r\n")
        self.assertSession(result, MENU + recovered(len(people)))
        self.assertEqual(result.dane, f.employees(f.JAN, *people))
        self.assertEqual(leftovers(self.folder), [])

    def test_a_paste_of_thirty_employees_then_a_kill(self):
        people = [person(i) for i in range(30)]
        session = TerminalSession(self.folder)
        session.wait_for(MENU)
        session.answer(pasted(people), (add_ok() + MENU) * len(people), timeout=60)
        session.signal(signal.SIGKILL)
        result = self.folder.run(b"z\r\n")
        self.assertSession(result, MENU + recovered(len(people)))
        self.assertEqual(result.dane, f.employees(f.JAN, *people))

    @unittest.skipIf(STRACE is None, "no strace")
    def test_ctrl_c_during_the_save_of_a_script_run_on_a_terminal(self):
        # pracownicy < nowi.txt on a terminal: the confirmation is on the
        # screen, and Ctrl+C comes while the save waits for its new file to
        # reach the disk (the second fsync of the run: the first makes the
        # journal's name durable); the register stays as it was, and the
        # journal has the add.
        script = os.path.join(scratch(self), "nowi.txt")
        p = person(1)
        with open(script, "wb") as file:
            file.write(dialogue(p) + b"\r\nz\r\n")
        with open(script, "rb") as given:
            session = TerminalSession(self.folder, stdin_file=given, launcher=[
                STRACE, "-f", "-qq", "-o", "/dev/null", "--inject=fsync:signal=INT:when=2"])
            result = session.end()
        self.assertIn(CONFIRMATION, result.stdout)
        self.assertEqual(self.folder.read_data(), f.JAN_FILE)
        self.assertEqual(leftovers(self.folder), [JOURNAL])
        after = self.folder.run(b"z\r\n")
        self.assertSession(after, MENU + recovered(1))
        self.assertEqual(after.dane, f.employees(f.JAN, p))


@differs(POSIX_ONLY, "a pseudo-terminal, a small file system, permission bits")
class FailedSaveTest(Case):
    """A save that fails while the journal does not hold every change: at a
    terminal, the clerk gets the failure's screen and the menu, makes room
    and saves again; elsewhere the run ends as before."""

    SAVE_FAILED_FULL = save_failed("EWriteError: Stream write error.")


    @unittest.skipUnless(can_mount(), "needs root to mount a small file system")
    def test_a_full_disk_at_a_terminal(self):
        disk = SmallDisk(os.path.getsize(EXECUTABLE) + 256 * 1024)
        self.addCleanup(disk.close)
        folder = Folder(disk.path)
        self.addCleanup(folder.close)
        folder.write_data(f.JAN_FILE)
        small = [person(i) for i in range(3)]
        large = [person(i, 16 * 1024) for i in range(3, 6)]
        session = TerminalSession(folder)
        session.wait_for(MENU)
        expected = MENU
        for p in small:
            session.answer(dialogue(p) + b"\r\n", add_ok() + MENU)
            expected += add_ok() + MENU
        disk.fill()
        for i, p in enumerate(large):
            shown = add_ok() + MENU + (JOURNAL_FAILED if i == 0 else b"")
            session.answer(dialogue(p) + b"\r\n", shown)
            expected += shown
        session.answer(b"z\r\n", self.SAVE_FAILED_FULL)
        expected += self.SAVE_FAILED_FULL
        disk.empty()
        result = session.end(b"\r\nz\r\n")
        expected += MENU
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertBytes(result.stdout, expected)
        self.assertEqual(result.dane, f.employees(f.JAN, *small, *large))
        self.assertEqual(leftovers(folder), [])

    def test_a_folder_made_read_only_at_a_terminal(self):
        folder, drop = clerks_folder(self)
        people = [person(i) for i in range(2)]
        session = TerminalSession(folder, preexec_fn=drop)
        session.wait_for(MENU)
        os.chmod(folder.path, 0o555)
        self.addCleanup(os.chmod, folder.path, 0o755)
        expected = MENU
        for i, p in enumerate(people):
            shown = add_ok() + MENU + (JOURNAL_FAILED if i == 0 else b"")
            session.answer(dialogue(p) + b"\r\n", shown)
            expected += shown
        failed = save_failed(f'EFCreateError: Cannot create file "{folder.data_path}". '
                             "Permission denied.")
        session.answer(b"z\r\n", failed)
        expected += failed
        os.chmod(folder.path, 0o755)
        result = session.end(b"\r\nz\r\n")
        expected += MENU
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertBytes(result.stdout, expected)
        self.assertEqual(result.dane, f.employees(f.JAN, *people))
        self.assertEqual(leftovers(folder), [])

    def test_piped_input_ends_as_before(self):
        # The same folder made read-only, the answers piped in: the report,
        # status 1, and the register as it was (the README says that such a
        # run loses what the journal could not take).
        folder, drop = clerks_folder(self)
        session = Session(folder, preexec_fn=drop)
        session.wait_for(MENU)
        os.chmod(folder.path, 0o555)
        self.addCleanup(os.chmod, folder.path, 0o755)
        # Piped, the journal is written when the program waits for more: the
        # notice shows under the menu after that.
        session.answer(dialogue(person(0)) + b"\r\n", add_ok() + MENU)
        session.answer(b"k\r\n\r\n", CONFIG + MENU + JOURNAL_FAILED)
        result = session.end(b"z\r\n")
        os.chmod(folder.path, 0o755)
        self.assertReport(result, "EFCreateError",
                          f'Cannot create file "{folder.data_path}". Permission denied.')
        self.assertEqual(result.dane, f.JAN_FILE)
        self.assertEqual(leftovers(folder), [])

    def test_where_the_journal_holds_every_change_a_failed_save_ends_the_run(self):
        # The register is read-only for the clerk: the save cannot replace
        # it, but every change is in the journal, and the next start that
        # may save brings them back.
        folder, drop = clerks_folder(self)
        os.chmod(folder.data_path, 0o444)
        p = person(0)
        session = TerminalSession(folder, preexec_fn=drop)
        session.wait_for(MENU)
        session.answer(dialogue(p) + b"\r\n", add_ok() + MENU)
        result = session.end(b"z\r\n")
        self.assertReport(result, "EFCreateError",
                          f'Cannot create file "{folder.data_path}". Permission denied.')
        os.chmod(folder.data_path, 0o644)
        after = folder.run(b"z\r\n", preexec_fn=drop)
        self.assertSession(after, MENU + recovered(1))
        self.assertEqual(after.dane, f.employees(f.JAN, p))


@differs(POSIX_ONLY, "permission bits")
class ReadOnlyRegisterTest(Case):
    """A register the clerk may only read still gets a journal the session
    can write to its end: the journal is opened once, when it is made, and
    has the owner's write bit whatever the register's mode."""

    def test_two_adds_and_a_kill(self):
        for mode in (0o444, 0o400):
            with self.subTest(mode=oct(mode)):
                folder, drop = clerks_folder(self)
                os.chmod(folder.data_path, mode)
                people = [person(i) for i in range(2)]
                session = TerminalSession(folder, preexec_fn=drop)
                session.wait_for(MENU)
                for p in people:
                    session.answer(dialogue(p) + b"\r\n", add_ok() + MENU)
                journal = os.stat(os.path.join(folder.path, JOURNAL))
                self.assertEqual(journal.st_mode & 0o777, mode | 0o600)
                session.signal(signal.SIGKILL)
                os.chmod(folder.data_path, 0o644)
                after = folder.run(b"z\r\n", preexec_fn=drop)
                self.assertSession(after, MENU + recovered(2))
                self.assertEqual(after.dane, f.employees(f.JAN, *people))


if __name__ == "__main__":
    unittest.main()
