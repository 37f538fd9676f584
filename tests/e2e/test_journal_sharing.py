"""The journal in a folder that clerks share: which journal a start applies
(the user's own; the register owner's; a member's of the register's group
when that group may write the register; never one through a link, of two
names, or with an access control list), what it passes by and leaves as it
was, the user's own journal beside a name that is not the user's, links that
a colleague plants where a journal is set aside or written, and a register
in a sticky folder that no save of the user could replace.

The program runs as unprivileged users: the clerk (nobody) and colleagues,
in a mount namespace of its own where the password and group files name
them, so that the program can look up who belongs to the group kadry.
"""

import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import tempfile
import traceback
import unittest

import datafile as f
from harness import (JOURNAL, NOBODY, POSIX_ONLY, Case, Folder, Session, clean_env, differs,
                     leftovers, typed)
from screens import MENU, add_ok, recovered
from test_sharing import COLLEAGUE, KADRY, OTHER_GROUP

CLERK = NOBODY        # nobody, first group nogroup, a listed member of kadry
PRIMARY = 65532       # kadrowa: kadry is its first group, no member list names it
OUTSIDER = 65531      # obcy: in the password file, in no group of the register
UNKNOWN = 65530       # in no password file at all

PASSWD = [f"kolega:x:{COLLEAGUE}:{COLLEAGUE}::/nonexistent:/usr/sbin/nologin",
          f"kadrowa:x:{PRIMARY}:{KADRY}::/nonexistent:/usr/sbin/nologin",
          f"obcy:x:{OUTSIDER}:{OUTSIDER}::/nonexistent:/usr/sbin/nologin"]
GROUPS = [f"kadry:x:{KADRY}:nobody,kolega", f"inni:x:{OTHER_GROUP}:",
          f"kolega:x:{COLLEAGUE}:", f"obcy:x:{OUTSIDER}:"]

# Who runs the program: user, first group, other groups.
RUNNERS = {"clerk": (CLERK, NOBODY, [KADRY]), "colleague": (COLLEAGUE, COLLEAGUE, [KADRY])}

A = (1.0, b"A", b"B", 2010, 0)
B = (2.0, b"C", b"D", 2011, 1)
C = (160.0, b"E", b"F", 2012, 0)


def add(person) -> bytes:
    """The add dialogue of an employee, from the menu's letter."""
    hours, first, last, year, form = person
    return b"d\r\n" + typed(first, last, str(year).encode(), b"%g" % hours,
                            str(form + 1).encode())


CONFIRMED = b"Nacisnij dowolny klawisz aby kontynuowac\r\n\r\n"
PASSED_BY = b"Pominieto obcy dziennik zmian: " + JOURNAL.encode() + b"\r\n"
OWN_JOURNAL = re.compile(re.escape(JOURNAL) + r"\.wlasny\.[0-9a-f]{8}")
ACL = "system.posix_acl_access"


def set_aside(name: str) -> bytes:
    return b"Dziennik zmian nie pasuje do rejestru, odlozono go jako: " + name.encode() + b"\r\n"


def write(path: str, data: bytes, owner: int, group: int, mode: int):
    with open(path, "wb") as file:
        file.write(data)
    os.chown(path, owner, group)
    os.chmod(path, mode)


def state(path: str):
    """What stands at `path`, as far as anything could change it: None for
    nothing; the kind, owner, mode and identity of the name, and the bytes,
    times and ACL of a file, the target of a link, the names in a folder."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    common = (stat.S_IFMT(st.st_mode), st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode),
              st.st_ino, st.st_nlink)
    if stat.S_ISLNK(st.st_mode):
        return common + (os.readlink(path),)
    if stat.S_ISDIR(st.st_mode):
        return common + (sorted(os.listdir(path)),)
    if not stat.S_ISREG(st.st_mode):  # a FIFO is never opened here: it would wait
        return common + (st.st_mtime_ns,)
    try:
        acl = os.getxattr(path, ACL)
    except OSError:
        acl = None
    with open(path, "rb") as file:
        return common + (st.st_mtime_ns, acl, file.read())


def as_colleague(action):
    """Does `action` in a process of the colleague's, as the colleague would
    at a shell of their own."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setgroups([KADRY])
            os.setgid(COLLEAGUE)
            os.setuid(COLLEAGUE)
            action()
            code = 0
        except BaseException:
            traceback.print_exc()
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise AssertionError("the colleague's action failed")


@differs(POSIX_ONLY, "POSIX users, groups, modes, links")
@unittest.skipUnless(os.geteuid() == 0, "needs root: other users")
class SharedJournalCase(Case):
    """A folder of its own for each case, owned by root, and the accounts
    of the clerk and the colleagues as the program sees them."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.accounts = tempfile.mkdtemp(prefix="pracownicy-konta-")
        cls.passwd = os.path.join(cls.accounts, "passwd")
        cls.group = os.path.join(cls.accounts, "group")
        for system, extra, made in [("/etc/passwd", PASSWD, cls.passwd),
                                    ("/etc/group", GROUPS, cls.group)]:
            with open(system) as given, open(made, "w") as file:
                file.write(given.read().rstrip("\n") + "\n" + "\n".join(extra) + "\n")
            os.chmod(made, 0o644)
        os.chmod(cls.accounts, 0o755)
        try:
            probe = subprocess.run(cls.launcher("clerk") + ["id"], capture_output=True)
            told = (probe.stderr or probe.stdout).decode(errors="replace")
            works = probe.returncode == 0 and b"(kadry)" in probe.stdout
        except OSError as error:
            told, works = str(error), False
        if not works:
            cls.tearDownClass()
            raise unittest.SkipTest("no mount namespace of its own with the accounts bound in "
                                    "(unshare, mount, setpriv): " + told)

    @classmethod
    def tearDownClass(cls):
        for made in (cls.passwd, cls.group):
            if os.path.exists(made):
                os.remove(made)
        os.rmdir(cls.accounts)
        super().tearDownClass()

    @classmethod
    def launcher(cls, runner: str):
        """The command that starts a program, the last argument, as `runner`
        with the accounts of the test in /etc/passwd and /etc/group."""
        uid, gid, groups = RUNNERS[runner]
        script = (f"mount --bind {shlex.quote(cls.passwd)} /etc/passwd && "
                  f"mount --bind {shlex.quote(cls.group)} /etc/group && "
                  f"exec setpriv --reuid={uid} --regid={gid} "
                  f"--groups={','.join(map(str, groups))} -- \"$0\"")
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script]

    def fresh(self):
        """A new folder for the case (or for the next case of a table), with
        the program in it."""
        self.folder = Folder()
        self.addCleanup(self.folder.close)
        self.journal = os.path.join(self.folder.path, JOURNAL)

    def share(self, mode: int, owner: int = 0, group: int = KADRY):
        os.chown(self.folder.path, owner, group)
        os.chmod(self.folder.path, mode)

    def register(self, data: bytes = f.JAN_FILE, owner: int = CLERK, mode: int = 0o660,
                 group: int = KADRY):
        write(self.folder.data_path, data, owner, group, mode)

    def victims(self):
        """A folder of the clerk's elsewhere, with a file of the clerk's in it;
        the file and a name there that nothing stands at."""
        folder = tempfile.mkdtemp(prefix="pracownicy-ofiara-")
        self.addCleanup(shutil.rmtree, folder)
        os.chown(folder, CLERK, NOBODY)
        victim = os.path.join(folder, "moje.dat")
        write(victim, b"nie do nadpisania\n", CLERK, NOBODY, 0o600)
        return victim, os.path.join(folder, "brak.dat")

    def start(self, runner: str = "clerk") -> Session:
        return Session(self.folder, launcher=self.launcher(runner))

    def run_as(self, stdin: bytes, runner: str = "clerk"):
        return self.start(runner).end(stdin)

    def others(self):
        """The files beside the register other than the user's own journal
        under a name of its own; and that one, when there is one."""
        names = leftovers(self.folder)
        own = [n for n in names if OWN_JOURNAL.fullmatch(n)]
        self.assertLessEqual(len(own), 1, names)
        return [n for n in names if n not in own], own[0] if own else None


class TrustTest(SharedJournalCase):
    """A journal that names the register, one entry of it, found at the
    start: applied, or passed by and left exactly as it was, by who owns
    it, its group and mode, the register's, and access control lists."""

    # name, applied, and what differs from a journal of the clerk's own in a
    # group folder (2770) beside a register of the clerk's that the group may
    # write (0660, kadry): the owner, group and mode of the journal, the
    # register's mode (None: no register), the folder's, who starts the
    # program, and the access control lists.
    CASES = [
        ("the user's own", True, dict(mode=0o600, register_mode=0o640)),
        ("the user's own with no register", True, dict(mode=0o600, register_mode=None)),
        ("the register owner's, started by a colleague", True, dict(runner="colleague")),
        ("a listed member's of the register's group", True, dict(owner=COLLEAGUE)),
        ("a member's by its first group", True, dict(owner=PRIMARY)),
        ("a member's, with others' write beside a register others may write", True,
         dict(owner=COLLEAGUE, mode=0o666, register_mode=0o666)),
        ("a member's, the register not group-writable", False,
         dict(owner=COLLEAGUE, mode=0o640, register_mode=0o640)),
        ("a member's in a sticky group folder, the register not group-writable", False,
         dict(owner=COLLEAGUE, mode=0o640, register_mode=0o640, folder_mode=0o3770)),
        ("a user's outside the group", False, dict(owner=OUTSIDER, group=OUTSIDER, mode=0o644)),
        ("a user's outside the group, in the register's group", False, dict(owner=OUTSIDER)),
        ("a user's who cannot be looked up", False, dict(owner=UNKNOWN)),
        ("a member's with no register", False,
         dict(owner=COLLEAGUE, mode=0o644, register_mode=None)),
        ("the user's own, others may write it, not the register", False, dict(mode=0o662)),
        ("the user's own, others may write it and the register", True,
         dict(mode=0o666, register_mode=0o666)),
        ("the user's own, group-writable for another group", False, dict(group=OTHER_GROUP)),
        ("the user's own, group-writable, the register not", False, dict(register_mode=0o640)),
        ("an ACL on the journal, the user's own", False,
         dict(mode=0o600, journal_acl=True)),
        ("an ACL on the register, a member's journal", False,
         dict(owner=COLLEAGUE, register_acl=True)),
        ("an ACL on the register, the user's own journal", True,
         dict(mode=0o600, register_acl=True)),
    ]

    def test_journals_found_at_the_start(self):
        for name, applied, given in self.CASES:
            with self.subTest(name):
                self.found(applied, **given)

    def found(self, applied, owner=CLERK, group=KADRY, mode=0o660, register_mode=0o660,
              folder_mode=0o2770, runner="clerk", journal_acl=False, register_acl=False):
        self.fresh()
        self.share(folder_mode)
        base = None if register_mode is None else f.JAN_FILE
        if base is not None:
            self.register(mode=register_mode)
        write(self.journal, f.journal(base, f.added(*A)), owner, group, mode)
        for path, wanted in [(self.journal, journal_acl), (self.folder.data_path, register_acl)]:
            if wanted:
                self.acl(path, f"u:{OUTSIDER}:rw")
        before = state(self.journal)
        result = self.run_as(b"z\r\n", runner)
        people = [] if base is None else [f.JAN]
        if applied:
            self.assertSession(result, MENU + recovered(1))
            self.assertEqual(result.dane, f.employees(*people, A))
            self.assertEqual(leftovers(self.folder), [])
        else:
            self.assertSession(result, MENU + PASSED_BY)
            self.assertEqual(result.dane, base or f.EMPTY)
            self.assertEqual(leftovers(self.folder), [JOURNAL])
            self.assertEqual(state(self.journal), before)

    def acl(self, path, entry):
        made = subprocess.run(["setfacl", "-m", entry, path], capture_output=True)
        if made.returncode != 0:
            self.skipTest(f"no ACLs here: {made.stderr.decode(errors='replace')}")

    def test_a_colleagues_journal_left_by_a_kill(self):
        # The colleague adds an employee and is killed; the clerk's start
        # takes the journal where the group may write the register, and
        # passes it by, untouched, where it may not.
        for register_mode, applied in [(0o660, True), (0o640, False)]:
            with self.subTest(register=oct(register_mode)):
                self.fresh()
                self.share(0o2770)
                self.register(mode=register_mode)
                colleague = self.start("colleague")
                colleague.answer(add(A), CONFIRMED)
                self.assertEqual(colleague.stdout, MENU + add_ok())
                self.assertEqual(colleague.signal(signal.SIGKILL), -signal.SIGKILL)
                self.assertEqual(os.stat(self.journal).st_uid, COLLEAGUE)
                left = state(self.journal)
                result = self.run_as(b"z\r\n")
                if applied:
                    self.assertSession(result, MENU + recovered(1))
                    self.assertEqual(result.dane, f.employees(f.JAN, A))
                    self.assertEqual(leftovers(self.folder), [])
                else:
                    self.assertSession(result, MENU + PASSED_BY)
                    self.assertEqual(result.dane, f.JAN_FILE)
                    self.assertEqual(leftovers(self.folder), [JOURNAL])
                    self.assertEqual(state(self.journal), left)


class NotTheUsersTest(SharedJournalCase):
    """In a sticky folder that everybody may write to, something that is not
    the clerk's to use stands at the journal's name: the start passes it by
    and goes on; the clerk's add goes into a journal under a name of the
    clerk's own, which survives a kill and comes back; the thing at the name
    and whatever it leads to stay as they were."""

    def test_the_users_own_journal_beside_a_name_not_the_users(self):
        cases = [
            ("another user's journal", self.colleagues_journal),
            ("a link to a file of the user's", lambda: self.link(self.victims()[0])),
            ("a link to a journal of the user's", lambda: self.link(self.journal_elsewhere())),
            ("a link that leads nowhere", lambda: self.link(self.victims()[1])),
            ("a folder", self.colleagues_folder),
            ("a FIFO", self.colleagues_fifo),
            ("a journal of the user's own of two names", self.two_names),
        ]
        for name, plant in cases:
            with self.subTest(name):
                self.fresh()
                self.share(0o1777, group=0)
                self.register(owner=CLERK, group=NOBODY, mode=0o644)
                watched = plant()
                before = {path: state(path) for path in watched}
                kept, _ = self.others()
                session = self.start()
                session.answer(add(A), CONFIRMED)
                self.assertEqual(session.stdout, MENU + PASSED_BY + add_ok())
                self.assertEqual(session.signal(signal.SIGKILL), -signal.SIGKILL)
                self.assertEqual(self.folder.read_data(), f.JAN_FILE)
                names, own = self.others()
                self.assertEqual(names, kept)
                self.assertIsNotNone(own, leftovers(self.folder))
                own_path = os.path.join(self.folder.path, own)
                self.assertEqual(os.stat(own_path).st_uid, CLERK)
                with open(own_path, "rb") as file:
                    self.assertEqual(file.read(), f.journal(f.JAN_FILE, f.added(*A)))
                result = self.run_as(b"z\r\n")
                self.assertSession(result, MENU + recovered(1) + PASSED_BY)
                self.assertEqual(result.dane, f.employees(f.JAN, A))
                self.assertEqual(leftovers(self.folder), kept)
                # Every later start works, the thing at the name still there.
                result = self.run_as(b"z\r\n")
                self.assertSession(result, MENU + PASSED_BY)
                self.assertEqual(result.dane, f.employees(f.JAN, A))
                self.assertEqual({path: state(path) for path in watched}, before)

    def test_another_users_file_under_a_name_of_the_users_own(self):
        # A name of the form that the clerk's own journals take is no more
        # trusted than the usual one: what another user put there is passed
        # by, named in the notice, and left as it was.
        planted = JOURNAL + ".wlasny.0badc0de"
        cases = [
            ("a journal", lambda path: write(path, f.journal(f.JAN_FILE, f.added(*B)),
                                             COLLEAGUE, COLLEAGUE, 0o644)),
            ("a link to a journal of the user's", self.link_to_journal_elsewhere),
        ]
        for name, plant in cases:
            with self.subTest(name):
                self.fresh()
                self.share(0o1777, group=0)
                self.register(owner=CLERK, group=NOBODY, mode=0o644)
                path = os.path.join(self.folder.path, planted)
                plant(path)
                watched = [path] + ([os.readlink(path)] if os.path.islink(path) else [])
                before = {p: state(p) for p in watched}
                result = self.run_as(b"z\r\n")
                self.assertSession(result, MENU + b"Pominieto obcy dziennik zmian: "
                                   + planted.encode() + b"\r\n")
                self.assertEqual(result.dane, f.JAN_FILE)
                self.assertEqual(leftovers(self.folder), [planted])
                self.assertEqual({p: state(p) for p in watched}, before)

    def link_to_journal_elsewhere(self, path):
        target = self.journal_elsewhere()
        as_colleague(lambda: os.symlink(target, path))

    def journal_elsewhere(self):
        """A journal of the clerk's own, elsewhere, that the start would apply
        were it at the journal's name."""
        victim, _ = self.victims()
        write(victim, f.journal(f.JAN_FILE, f.added(*B)), CLERK, NOBODY, 0o600)
        return victim

    def colleagues_journal(self):
        write(self.journal, f.journal(f.JAN_FILE, f.added(*B)), COLLEAGUE, COLLEAGUE, 0o644)
        return [self.journal]

    def link(self, target):
        as_colleague(lambda: os.symlink(target, self.journal))
        return [self.journal, target]

    def colleagues_folder(self):
        def make():
            os.mkdir(self.journal, 0o755)
            with open(os.path.join(self.journal, "notatki"), "wb") as file:
                file.write(b"notatki\n")
        as_colleague(make)
        return [self.journal, os.path.join(self.journal, "notatki")]

    def colleagues_fifo(self):
        as_colleague(lambda: os.mkfifo(self.journal, 0o666))
        return [self.journal]

    def two_names(self):
        write(self.journal, f.journal(f.JAN_FILE, f.added(*B)), CLERK, NOBODY, 0o600)
        second = os.path.join(self.folder.path, "kopia.dziennika")
        os.link(self.journal, second)
        return [self.journal, second]


class PlantedLinkTest(SharedJournalCase):
    """Links a colleague plants where the clerk's program would put a
    journal: at the set-aside names, and at the journal's name in the middle
    of a session. No byte of a journal goes through them; the files they
    lead to stay as they were, and those that do not exist are not made."""

    def test_links_at_the_set_aside_names(self):
        # The clerk's own journal names another register: it is renamed to
        # the first set-aside name past every one that stands, and never to
        # a name that a link holds.
        aside = JOURNAL + ".odlozony."
        big = 999_999_999_999_999_999
        cases = [
            ("a link that leads nowhere", lambda v: {aside + "1": v[1]}, aside + "2"),
            ("a link to a file of the user's", lambda v: {aside + "1": v[0]}, aside + "2"),
            ("links past the highest number", lambda v: {aside + "1": v[1], aside + "3": v[0]},
             aside + "4"),
            # Links at a number nobody counts up to and at the one after it:
            # passed by, and the count starts from the numbers below them.
            ("links at numbers past what a start counts",
             lambda v: {aside + str(big): v[1], aside + str(big + 1): v[0]}, aside + "1"),
            ("a link at the name after the highest number",
             lambda v: {aside + "1": v[1], aside + "2": v[0]}, aside + "3"),
        ]
        for name, links, expected in cases:
            with self.subTest(name):
                self.fresh()
                self.share(0o3770)
                self.register(mode=0o640)
                data = f.journal(f.EMPTY, f.added(*A))
                write(self.journal, data, CLERK, KADRY, 0o640)
                journal = os.stat(self.journal)
                planted = {os.path.join(self.folder.path, n): t
                           for n, t in links(self.victims()).items()}
                as_colleague(lambda: [os.symlink(t, n) for n, t in planted.items()])
                watched = list(planted) + list(planted.values())
                before = {path: state(path) for path in watched}
                result = self.run_as(b"z\r\n")
                self.assertSession(result, MENU + set_aside(expected))
                self.assertEqual(result.dane, f.JAN_FILE)
                self.assertEqual(leftovers(self.folder),
                                 sorted([os.path.basename(n) for n in planted] + [expected]))
                moved = os.path.join(self.folder.path, expected)
                # Renamed, not copied: the very file, its bytes and times.
                self.assertEqual((os.stat(moved).st_ino, os.stat(moved).st_mtime_ns),
                                 (journal.st_ino, journal.st_mtime_ns))
                with open(moved, "rb") as file:
                    self.assertEqual(file.read(), data)
                self.assertEqual({path: state(path) for path in watched}, before)

    def test_a_link_put_at_the_journal_during_a_session(self):
        # The clerk's first add makes the journal; the colleague then puts a
        # link at its name. The later adds go to a journal of the clerk's
        # own, the link's target never gets a byte, and the next start
        # brings back all three.
        def removed_then_linked(target):
            os.remove(self.journal)
            os.symlink(target, self.journal)

        def link_renamed_over(target):
            planted = self.journal + ".nowy"
            os.symlink(target, planted)
            os.replace(planted, self.journal)

        cases = [
            ("removed, a link to a file of the user's", removed_then_linked, 0),
            ("a link renamed over it, to a file of the user's", link_renamed_over, 0),
            ("removed, a link that leads nowhere", removed_then_linked, 1),
            ("a link renamed over it, leading nowhere", link_renamed_over, 1),
        ]
        for name, plant, victim in cases:
            with self.subTest(name):
                self.fresh()
                self.share(0o2770)
                self.register()
                target = self.victims()[victim]
                before = state(target)
                session = self.start()
                session.answer(add(A), CONFIRMED)
                self.assertEqual(os.lstat(self.journal).st_uid, CLERK)
                self.assertTrue(stat.S_ISREG(os.lstat(self.journal).st_mode))
                as_colleague(lambda: plant(target))
                link = state(self.journal)
                session.answer(b"\r\n" + add(B), CONFIRMED)
                session.answer(b"\r\n" + add(C), CONFIRMED)
                self.assertEqual(session.stdout, MENU + (add_ok() + MENU) * 2 + add_ok())
                self.assertEqual(session.signal(signal.SIGKILL), -signal.SIGKILL)
                self.assertEqual(state(target), before)
                self.assertEqual(state(self.journal), link)
                names, own = self.others()
                self.assertEqual(names, [JOURNAL])
                self.assertIsNotNone(own)
                with open(os.path.join(self.folder.path, own), "rb") as file:
                    self.assertEqual(file.read(), f.journal(f.JAN_FILE, f.added(*A),
                                                            f.added(*B), f.added(*C)))
                result = self.run_as(b"z\r\n")
                self.assertSession(result, MENU + recovered(3) + PASSED_BY)
                self.assertEqual(result.dane, f.employees(f.JAN, A, B, C))
                self.assertEqual(leftovers(self.folder), [JOURNAL])
                result = self.run_as(add(A) + b"\r\nz\r\n")
                self.assertSession(result, MENU + PASSED_BY + add_ok() + MENU)
                self.assertEqual(result.dane, f.employees(f.JAN, A, B, C, A))
                self.assertEqual(leftovers(self.folder), [JOURNAL])
                self.assertEqual(state(target), before)
                self.assertEqual(state(self.journal), link)


STRACE = shutil.which("strace")
# The calls that only look at a name.
LOOKS = {"newfstatat", "fstatat64", "lstat", "stat", "statx", "access", "faccessat",
         "faccessat2", "readlink", "readlinkat", "getxattr", "lgetxattr"}


@unittest.skipIf(STRACE is None, "no strace")
class ExclusiveNamesTest(SharedJournalCase):
    """What the program does to the names of the journal's files, as strace
    shows it, with a colleague's links about: each file is made only where no
    name stands, renamed only to a name where none stands, opened never
    through a link; a planted link is only looked at, and what it leads to
    never named at all."""

    def test_names_are_taken_only_where_none_stands(self):
        cases = [("a link at the journal's name", self.link_at_the_name),
                 ("a link at the set-aside name", self.link_at_the_set_aside_name),
                 ("a link put at the journal during the session", self.link_during_the_session)]
        for name, scenario in cases:
            with self.subTest(name):
                self.fresh()
                self.trace = tempfile.mkdtemp(prefix="pracownicy-strace-")
                self.addCleanup(shutil.rmtree, self.trace)
                planted, victim = scenario()
                self.assertNamesTaken(planted, victim)

    def start(self, runner="clerk"):
        # Each process of the run into a file of its own, so that no call is
        # split between two lines. The leak check of AddressSanitizer traces
        # the process itself, which it cannot do while strace does.
        return Session(self.folder, launcher=[STRACE, "-ff", "-qq", "-e", "trace=%file", "-o",
                                              os.path.join(self.trace, "calls")]
                       + self.launcher(runner), env=clean_env(ASAN_OPTIONS="detect_leaks=0"))

    def link_at_the_name(self):
        self.share(0o1777, group=0)
        self.register(owner=CLERK, group=NOBODY, mode=0o644)
        victim = self.victims()[1]
        as_colleague(lambda: os.symlink(victim, self.journal))
        result = self.run_as(add(A) + b"\r\n" + add(B) + b"\r\nz\r\n")
        self.assertSession(result, MENU + PASSED_BY + (add_ok() + MENU) * 2)
        self.assertEqual(result.dane, f.employees(f.JAN, A, B))
        return [self.journal], victim

    def link_at_the_set_aside_name(self):
        self.share(0o3770)
        self.register(mode=0o640)
        write(self.journal, f.journal(f.EMPTY, f.added(*A)), CLERK, KADRY, 0o640)
        planted, victim = self.journal + ".odlozony.1", self.victims()[0]
        as_colleague(lambda: os.symlink(victim, planted))
        result = self.run_as(add(B) + b"\r\nz\r\n")
        self.assertSession(result, MENU + set_aside(JOURNAL + ".odlozony.2") + add_ok() + MENU)
        self.assertEqual(result.dane, f.employees(f.JAN, B))
        return [planted], victim

    def link_during_the_session(self):
        self.share(0o2770)
        self.register()
        victim = self.victims()[0]
        session = self.start()
        session.answer(add(A), CONFIRMED)

        def plant():
            os.remove(self.journal)
            os.symlink(victim, self.journal)
        as_colleague(plant)
        session.answer(b"\r\n" + add(B), CONFIRMED)
        result = session.end(b"\r\nz\r\n")
        self.assertSession(result, MENU + (add_ok() + MENU) * 2)
        self.assertEqual(result.dane, f.employees(f.JAN, A, B))
        return [self.journal], victim

    def assertNamesTaken(self, planted, victim):
        family = os.path.join(self.folder.path, JOURNAL)
        calls = []
        for log in os.listdir(self.trace):
            with open(os.path.join(self.trace, log), encoding="latin-1") as file:
                calls += [line for line in file.read().splitlines() if family in line
                          or victim in line]
        self.assertTrue(any("RENAME_NOREPLACE" in call for call in calls), calls)
        for call in calls:
            self.assertNotIn(victim, call)
            name = re.match(r"(\w+)\(", call).group(1)
            paths = [p for p in re.findall(r'"([^"]*)"', call) if p.startswith(family)]
            if name in LOOKS:
                continue
            self.assertFalse(set(paths) & set(planted) and name not in ("renameat2", "openat"),
                             call)
            if name == "openat":
                self.assertIn("O_NOFOLLOW", call)
                if "O_CREAT" in call:
                    self.assertIn("O_EXCL", call)
            elif name == "renameat2":
                self.assertIn("RENAME_NOREPLACE", call)
                self.assertNotIn(paths[0], planted, call)
            else:
                self.assertIn(name, ("unlink", "unlinkat"), call)
                self.assertFalse(set(paths) & set(planted), call)


class StickyFolderTest(SharedJournalCase):
    """In a folder with the sticky bit only the register's owner, or the
    folder's, may replace the register: anyone else's start is refused at
    once, before a change could be typed in, and nothing is written."""

    # name, the folder's mode and owner, the register's owner and mode, and
    # the refusal's text (None: the start works).
    CASES = [
        ("open to all, a colleague's register the clerk may not write",
         0o1777, 0, COLLEAGUE, 0o644, "Permission denied"),
        ("open to all, a colleague's register anyone may write",
         0o1777, 0, COLLEAGUE, 0o666, "Operation not permitted"),
        ("the group's, a colleague's register the group may read",
         0o3770, 0, COLLEAGUE, 0o640, "Permission denied"),
        ("the group's, a colleague's register the group may write",
         0o3770, 0, COLLEAGUE, 0o660, "Operation not permitted"),
        ("the group's and the colleague's, the colleague's register",
         0o3770, COLLEAGUE, COLLEAGUE, 0o660, "Operation not permitted"),
        ("open to all, the clerk's register", 0o1777, 0, CLERK, 0o644, None),
        ("the group's, the clerk's register", 0o3770, 0, CLERK, 0o640, None),
        ("open to all and the clerk's, a colleague's register",
         0o1777, CLERK, COLLEAGUE, 0o666, None),
        ("the group's and the clerk's, a colleague's register",
         0o3770, CLERK, COLLEAGUE, 0o660, None),
        ("the group's without the sticky bit, a colleague's register",
         0o2770, 0, COLLEAGUE, 0o660, None),
    ]

    def test_a_register_no_save_could_replace(self):
        for name, folder_mode, folder_owner, owner, mode, refusal in self.CASES:
            with self.subTest(name):
                self.fresh()
                self.share(folder_mode, owner=folder_owner)
                self.register(owner=owner, mode=mode)
                before = state(self.folder.data_path)
                result = self.run_as(add(A) + b"\r\nz\r\n")
                if refusal is None:
                    self.assertSession(result, MENU + add_ok() + MENU)
                    self.assertEqual(result.dane, f.employees(f.JAN, A))
                else:
                    self.assertEqual(result.stdout, b"")
                    self.assertReport(result, "EFCreateError", f'Cannot create file '
                                      f'"{self.folder.data_path}". {refusal}.')
                    self.assertEqual(state(self.folder.data_path), before)
                self.assertEqual(leftovers(self.folder), [])


if __name__ == "__main__":
    unittest.main()
