"""One register wherever it lives, shared with readers and colleagues: one
copy of the program at a time however the register is reached (links, hard
links), readers that never make a load or a save fail, links that lead
nowhere, the group and the default ACL of a shared folder, a folder that may
not be read, and the end of a run whose screens nobody takes."""

import os
import signal
import struct
import subprocess
import time
import unittest

import datafile as f
from harness import (DATA, NOBODY, POSIX_ONLY, SANITIZED, SHARING_VIOLATION, Case, Folder,
                     Session, clean_env, differs, leftovers, typed, unprivileged)
from screens import MENU

TOOL = os.environ.get("PRACOWNICY_DANE", os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "pracownicy-dane"))

ADD = b"d\r\n" + typed(b"A", b"B", b"2010", b"1", b"1", b"")
A = (1.0, b"A", b"B", 2010, 0)


def root_only(test):
    return unittest.skipUnless(os.geteuid() == 0, "needs root: other users")(test)


def as_user(uid: int, gid: int, groups=()):
    def drop():
        os.setgroups(list(groups))
        os.setgid(gid)
        os.setuid(uid)
    return drop


@differs(POSIX_ONLY, "POSIX files, links and signals")
class OneCopyTest(Case):
    """A second copy is refused however it reaches the register."""

    def setUp(self):
        super().setUp()
        self.a, self.b = Folder(), Folder()
        self.a.write_data(f.JAN_FILE)
        os.symlink(self.a.data_path, self.b.data_path)

    def tearDown(self):
        self.a.close()
        self.b.close()

    def test_two_copies_on_one_register_through_a_link(self):
        for first, second in [(self.a, self.b), (self.b, self.a)]:
            with self.subTest(first=first is self.a):
                session = Session(first)
                session.wait_for(MENU)
                result = second.run(b"z\r\n")
                self.assertEqual(result.stdout, b"")
                self.assertReport(result, "EFOpenError", f'Cannot open file '
                                  f'"{second.data_path}". {SHARING_VIOLATION}.')
                self.assertEqual(session.end(ADD + b"z\r\n").status, 0)
        self.assertEqual(self.a.read_data(), f.employees(f.JAN, A, A))
        self.assertTrue(os.path.islink(self.b.data_path))

    def test_the_register_loaded_is_the_one_saved(self):
        # The link is pointed elsewhere during the session: the save goes to
        # the file that was loaded.
        elsewhere = os.path.join(self.a.path, "inny.dat")
        with open(elsewhere, "wb") as other:
            other.write(f.EMPTY)
        session = Session(self.b)
        session.wait_for(MENU)
        os.remove(self.b.data_path)
        os.symlink(elsewhere, self.b.data_path)
        self.assertEqual(session.end(ADD + b"z\r\n").status, 0)
        self.assertEqual(self.a.read_data(), f.employees(f.JAN, A))
        with open(elsewhere, "rb") as other:
            self.assertEqual(other.read(), f.EMPTY)

    def test_a_register_of_several_names_is_refused(self):
        os.link(self.a.data_path, os.path.join(self.a.path, "kopia.dat"))
        result = self.a.run(b"u\r\nJan\r\nKowalski\r\n\r\nz\r\n")
        self.assertEqual(result.stdout, b"")
        self.assertReport(result, "EFOpenError",
                          f'Cannot open file "{self.a.data_path}". Too many links.')
        self.assertEqual(result.dane, f.JAN_FILE)

    def test_salvage_onto_a_register_in_use_is_refused(self):
        damaged = os.path.join(self.a.path, "stary.dat")
        with open(damaged, "wb") as old:
            old.write(f.employees(A)[:-2])
        session = Session(self.a)
        session.wait_for(MENU)
        salvage = subprocess.run([TOOL, "salvage", "--force", damaged, self.a.data_path],
                                 capture_output=True, env=clean_env())
        self.assertEqual(salvage.returncode, 1)
        self.assertIn(SHARING_VIOLATION.encode(), salvage.stderr)
        self.assertEqual(self.a.read_data(), f.JAN_FILE)
        self.assertEqual(session.end(b"z\r\n").status, 0)


@differs(POSIX_ONLY, "POSIX files, links and signals")
class ReaderTest(Case):
    """The companion tool reads a register that another program holds locked,
    and a save goes on while it reads."""

    def test_the_tool_reads_a_file_held_by_another_program(self):
        import fcntl
        folder = Folder()
        try:
            folder.write_data(f.JAN_FILE)
            with open(folder.data_path, "rb") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                check = subprocess.run([TOOL, "check", folder.data_path], capture_output=True,
                                       env=clean_env())
            self.assertEqual(check.returncode, 0, check.stdout)
        finally:
            folder.close()


@differs(POSIX_ONLY, "POSIX files, links and signals")
class LinkTest(Case):
    """A link at dane.dat that points nowhere yet."""

    def setUp(self):
        super().setUp()
        self.folder, self.elsewhere = Folder(), Folder()

    def tearDown(self):
        self.folder.close()
        self.elsewhere.close()

    def test_a_link_into_a_folder_that_is_missing(self):
        # A share not mounted yet: the program stops and the link stays.
        target = os.path.join(self.elsewhere.path, "brak", DATA)
        os.symlink(target, self.folder.data_path)
        result = self.folder.run(b"z\r\n")
        self.assertEqual(result.stdout, b"")
        self.assertReport(result, "EFOpenError", f'Cannot open file "{self.folder.data_path}". '
                          "No such file or directory.")
        self.assertEqual(os.readlink(self.folder.data_path), target)
        self.assertEqual(leftovers(self.folder), [])

    def test_a_link_to_a_file_not_made_yet(self):
        target = os.path.join(self.elsewhere.path, "rejestr.dat")
        os.symlink(os.path.relpath(target, self.folder.path), self.folder.data_path)
        result = self.folder.run(ADD + b"z\r\n")
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertTrue(os.path.islink(self.folder.data_path))
        with open(target, "rb") as made:
            self.assertEqual(made.read(), f.employees(A))


KADRY, OTHER_GROUP, COLLEAGUE = 4242, 4243, 65533


@differs(POSIX_ONLY, "POSIX files, links and signals")
@root_only
class SharedFolderTest(Case):
    """Two clerks of the group kadry in one folder: a save by the second keeps
    the register the group's; a group that cannot be kept leaves the file
    closed to others; the first file of a folder with a default ACL is made
    as any file there is made."""

    def setUp(self):
        super().setUp()
        self.folder = Folder()
        os.chmod(self.folder.path, 0o777)

    def tearDown(self):
        self.folder.close()

    def save_as_colleague(self, groups):
        result = self.folder.run(ADD + b"z\r\n", preexec_fn=as_user(COLLEAGUE, COLLEAGUE, groups))
        self.assertEqual((result.status, result.stderr), (0, b""))
        return os.stat(self.folder.data_path)

    def test_the_group_is_kept(self):
        self.folder.write_data(f.JAN_FILE)
        os.chown(self.folder.data_path, NOBODY, KADRY)
        os.chmod(self.folder.data_path, 0o660)
        saved = self.save_as_colleague([KADRY])
        self.assertEqual((saved.st_uid, saved.st_gid, saved.st_mode & 0o777),
                         (COLLEAGUE, KADRY, 0o660))
        # The first clerk can go on.
        result = self.folder.run(b"z\r\n", preexec_fn=as_user(NOBODY, NOBODY, [KADRY]))
        self.assertEqual(result.status, 0)

    def test_a_group_that_cannot_be_kept_closes_the_file(self):
        self.folder.write_data(f.JAN_FILE)
        os.chown(self.folder.data_path, NOBODY, OTHER_GROUP)
        os.chmod(self.folder.data_path, 0o666)
        saved = self.save_as_colleague([KADRY])
        self.assertEqual((saved.st_uid, saved.st_mode & 0o777), (COLLEAGUE, 0o600))

    def test_the_first_file_of_a_folder_with_a_default_acl(self):
        # default: user::rw- group::rw- other::--- mask::r--
        acl = struct.pack("<I", 2) + b"".join(
            struct.pack("<HHI", tag, perm, 0xFFFFFFFF) for tag, perm in
            [(0x01, 6), (0x04, 6), (0x10, 4), (0x20, 0)])
        try:
            os.setxattr(self.folder.path, "system.posix_acl_default", acl)
        except OSError as e:
            self.skipTest(f"no ACLs here: {e}")
        probe = os.path.join(self.folder.path, "probe")
        os.close(os.open(probe, os.O_CREAT | os.O_WRONLY, 0o666))
        expected = os.stat(probe).st_mode & 0o7777, os.getxattr(probe, "system.posix_acl_access")
        os.remove(probe)
        result = self.folder.run(ADD + b"z\r\n", preexec_fn=lambda: os.umask(0o022))
        self.assertEqual(result.status, 0)
        self.assertEqual((os.stat(self.folder.data_path).st_mode & 0o7777,
                          os.getxattr(self.folder.data_path, "system.posix_acl_access")),
                         expected)

    def test_a_journal_another_user_put_in_a_shared_folder(self):
        # In a sticky folder that everybody may write to, anybody may put a
        # journal beside a register: one of another user is never applied,
        # never removed, and locks nobody out.
        os.chmod(self.folder.path, 0o1777)
        self.folder.write_data(f.JAN_FILE)
        journal = os.path.join(self.folder.path, DATA + ".dziennik")
        planted = f.journal(f.JAN_FILE, f.added(*A))
        with open(journal, "wb") as file:
            file.write(planted)
        os.chown(journal, COLLEAGUE, COLLEAGUE)
        result = self.folder.run(b"z\r\n")
        self.assertSession(result, MENU + b"Pominieto obcy dziennik zmian: dane.dat.dziennik\r\n")
        self.assertEqual(result.dane, f.JAN_FILE)
        with open(journal, "rb") as file:
            self.assertEqual(file.read(), planted)

    def test_a_folder_that_may_not_be_read(self):
        # Written and searched, not read: no lock can be taken on it.
        self.folder.write_data(f.JAN_FILE)
        drop = unprivileged(self.folder)
        os.chmod(self.folder.path, 0o300)
        result = self.folder.run(b"z\r\n", preexec_fn=drop)
        os.chmod(self.folder.path, 0o755)
        self.assertEqual(result.stdout, b"")
        self.assertReport(result, "EFOpenError",
                          f'Cannot open file "{self.folder.path}". Permission denied.')
        self.assertEqual(self.folder.read_data(), f.JAN_FILE)


def big_register(count: int) -> bytes:
    record = f.BEGIN + b"\x06\x0aTPracownik" + f.BEGIN + f.extended(160.0)
    rest = f.short(b"Kowalski") + f.integer(2010) + f.integer(0) + f.END + f.END
    return f.SIGNATURE + f.BEGIN + b"".join(
        record + f.short(b"Jan%d" % i) + rest for i in range(count)) + f.END


@differs(POSIX_ONLY, "POSIX files, links and signals")
class EndingTest(Case):
    """SIGTERM ends a run whose screens nobody takes within a second more
    than a save of the same register takes, wherever the run was; a failure
    report that nobody takes does not hold the end back."""

    COUNT = 200_000 if SANITIZED else 1_000_000

    @classmethod
    def setUpClass(cls):
        cls.register = big_register(cls.COUNT)

    def setUp(self):
        super().setUp()
        self.folder = Folder()
        self.folder.write_data(self.register)
        started = time.monotonic()
        self.assertEqual(self.folder.run(b"z\r\n", stdout_file=subprocess.DEVNULL).status, 0)
        self.whole_run = time.monotonic() - started  # the load and the save

    def tearDown(self):
        self.folder.close()

    def terminate(self, answers: bytes, delay: float):
        proc = subprocess.Popen([self.folder.exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=clean_env())
        proc.stdin.write(answers)
        proc.stdin.flush()
        if delay == 0:
            self.wait_for_the_load(proc.pid)
        time.sleep(delay)  # nobody reads the screens meanwhile
        sent = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        status = proc.wait(timeout=60)
        ended = time.monotonic() - sent
        err = proc.stderr.read()
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            stream.close()
        return status, err, ended

    def wait_for_the_load(self, pid: int):
        """Until the program has the register open (or has read it)."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                for fd in os.listdir(f"/proc/{pid}/fd"):
                    if os.readlink(f"/proc/{pid}/fd/{fd}") == self.folder.data_path:
                        return
            except OSError:
                pass
            time.sleep(0.001)

    def test_terminate_while_the_screens_are_blocked(self):
        for name, answers, delay in [("browsing", b"p\r\n", 2.0), ("at the menu", b"", 1.0),
                                     ("in the load", b"p\r\n", 0.0)]:
            with self.subTest(name):
                status, err, ended = self.terminate(answers, delay)
                self.assertEqual((status, err), (0, b""))
                self.assertLess(ended, 1.0 + 1.5 * self.whole_run, name)
                self.assertEqual(self.folder.read_data(), self.register)

    def test_a_report_nobody_takes(self):
        self.folder.write_data(self.register[:-3])
        reading, writing = os.pipe()
        os.set_blocking(writing, False)
        try:
            while True:
                os.write(writing, b"x" * 4096)
        except BlockingIOError:
            pass
        os.set_blocking(writing, True)
        try:
            started = time.monotonic()
            proc = subprocess.run([self.folder.exe], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=writing, env=clean_env(),
                                  timeout=60)
            self.assertEqual(proc.returncode, 1)
            self.assertLess(time.monotonic() - started, 2.0 + self.whole_run)
        finally:
            os.close(reading)
            os.close(writing)


if __name__ == "__main__":
    unittest.main()
