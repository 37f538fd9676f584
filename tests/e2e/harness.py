"""Runs the real pracownicy executable in a fresh folder with scripted input.

Every case gets its own folder holding a copy of the executable, so that
dane.dat sits beside it; the result carries the exact bytes of standard output
and standard error, the exit status and the data file afterwards.
"""

import errno
import locale
import os
import pty
import re
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import tty
import unittest
from dataclasses import dataclass

# Under ctest TMPDIR names the suite's own temporary folder, which a check
# after the last test finds empty; were it missing, tempfile would fall back
# to the system's temporary folder, out of the check's sight.
if os.environ.get("TMPDIR") and not os.path.isdir(os.environ["TMPDIR"]):
    raise RuntimeError(f"TMPDIR names no folder: {os.environ['TMPDIR']}")

EXECUTABLE = os.environ.get("PRACOWNICY", os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "pracownicy"))
# How the program is started: empty for a native run, or a launcher such as
# "wine" for a cross-built executable.
LAUNCHER = os.environ.get("PRACOWNICY_LAUNCHER", "").split()
MODULE = os.path.basename(EXECUTABLE)
DATA = "dane.dat"
# The journal of the changes not yet saved, beside the data file.
JOURNAL = DATA + ".dziennik"
def _sanitized() -> bool:
    try:
        with open(EXECUTABLE, "rb") as exe:
            return b"__asan_init" in exe.read()
    except OSError:
        return False


# Whether the executable is built with AddressSanitizer, which needs /proc
# and a large address space of its own.
SANITIZED = _sanitized()
# The OS text of a file that another copy of the program holds (POSIX build).
SHARING_VIOLATION = ("The process cannot access the file because it is being used by another "
                     "process")
# A Windows executable, run under Wine. LANG of every run is PRACOWNICY_LANG
# (C by default); under Wine it also chooses the ANSI code page (1250 for a
# Polish locale, 1252 otherwise), the OEM code page and the decimal symbol.
WINDOWS = EXECUTABLE.lower().endswith(".exe")
LANG = os.environ.get("PRACOWNICY_LANG", "C")
POLISH = LANG.lower().startswith("pl_pl")


def text_codec(lang: str) -> str:
    """The Python codec of the program's code page for texts under LANG=lang:
    Windows-1250 in the C locale (and where the locale cannot be set), else
    the locale's character set; under Wine the ANSI code page of the locale."""
    if WINDOWS:
        return "cp1250" if lang.lower().startswith("pl_pl") else "cp1252"
    before = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, lang)
        charset = locale.nl_langinfo(locale.CODESET)
    except locale.Error:
        charset = "ANSI_X3.4-1968"
    finally:
        locale.setlocale(locale.LC_CTYPE, before)
    return "cp1250" if charset in ("ANSI_X3.4-1968", "ASCII") else charset.lower()


# The code page of the texts in the runs of this suite.
TEXTS = text_codec(LANG)

# The kinds of difference by platform or locale that a test may depend on
# (declared at the test with @differs), and where each does not hold.
POSIX_ONLY = "POSIX only"          # needs a POSIX facility Wine has not
POSIX_TEXTS = "POSIX texts"        # compares the POSIX error texts and path form
CP1250 = "Windows-1250 texts"      # expects texts in Windows-1250
POINT = "decimal point"            # expects '.' as the decimal symbol
SKIPPED_WHERE = {
    POSIX_ONLY: lambda: WINDOWS,
    POSIX_TEXTS: lambda: WINDOWS,
    CP1250: lambda: WINDOWS and not POLISH,  # Wine's code page in the C locale is 1252
    POINT: lambda: POLISH,
}


def differs(kind: str, why: str):
    """Declares at a test the kind of platform or locale difference that it
    depends on (POSIX_ONLY, POSIX_TEXTS, CP1250, POINT), and why: the test is
    skipped where that kind does not hold. test_windows.py has the Windows
    counterparts of the POSIX-only ones."""
    return unittest.skipIf(SKIPPED_WHERE[kind](), f"{kind}: {why}")


def windows_path(path: str) -> str:
    """The path as a Windows program under Wine sees it."""
    return "Z:" + path.replace("/", "\\")


def own_path(path: str) -> str:
    """A path as the executable finds it for itself (beside it, say): in the
    Windows form under Wine."""
    return windows_path(path) if WINDOWS else path


@dataclass
class Result:
    stdout: bytes
    stderr: bytes
    status: int
    dane: bytes | None  # None when no data file exists afterwards
    folder: str


class Folder:
    """A fresh folder with the executable in it; removed by close()."""

    def __init__(self, parent=None):
        self.path = tempfile.mkdtemp(prefix="pracownicy-e2e-", dir=parent)
        os.chmod(self.path, 0o755)
        self.exe = os.path.join(self.path, MODULE)
        shutil.copy2(EXECUTABLE, self.exe)

    @property
    def data_path(self):
        return os.path.join(self.path, DATA)

    def write_data(self, data: bytes):
        with open(self.data_path, "wb") as f:
            f.write(data)

    def read_data(self):
        """The data file's bytes; None when no regular file stands there."""
        try:
            if not stat.S_ISREG(os.stat(self.data_path).st_mode):
                return None
            with open(self.data_path, "rb") as f:
                return f.read()
        except OSError:  # nothing there, a folder, a link loop...
            return None

    def run(self, stdin: bytes = b"", cwd=None, env=None, preexec_fn=None, argv0=None,
            stdin_file=None, stdout_file=None, timeout=60, args=()) -> Result:
        while True:
            proc = subprocess.run(
                LAUNCHER + [self.exe, *args], input=None if stdin_file is not None else stdin,
                stdin=stdin_file, stdout=stdout_file or subprocess.PIPE,
                stderr=subprocess.PIPE, cwd=cwd or tempfile.gettempdir(),
                env=env if env is not None else clean_env(), preexec_fn=preexec_fn,
                executable=argv0 and self.exe, timeout=timeout)
            given_again = stdin_file is None and stdout_file is None and preexec_fn is None
            if not (given_again and silent_wine_start(proc.stdout, proc.stderr, proc.returncode,
                                                      MODULE)):
                return Result(proc.stdout if stdout_file is None else b"", proc.stderr,
                              proc.returncode, self.read_data(), self.path)

    def close(self):
        for root, dirs, _ in os.walk(self.path):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        os.chmod(self.path, 0o755)
        shutil.rmtree(self.path, ignore_errors=True)


def read_screens(proc, shown: bytes, already: bytes = b"", timeout: float = 30,
                 start: int = 0, anywhere: bool = False) -> bytes:
    """The standard output of `proc`, read on from `already`, once what came
    from `start` on ends with `shown` (with `anywhere`: holds it). Raises
    AssertionError when the process ends first, or the time is over: a
    process that has ended cannot hold the wait, also where another one
    keeps its pipe open (Wine's services)."""
    out = already
    deadline = time.monotonic() + timeout
    while not (shown in out[start:] if anywhere else out[start:].endswith(shown)):
        ready, _, _ = select.select([proc.stdout], [], [], 0.2)
        chunk = os.read(proc.stdout.fileno(), 65536) if ready else None
        if chunk:
            out += chunk
            continue
        if chunk == b"" or proc.poll() is not None or time.monotonic() > deadline:
            raise AssertionError(f"the screens did not reach {shown[-80:]!r}; they end in "
                                 f"{out[-300:]!r} (status {proc.poll()})")
    return out


class Session:
    """The program started in `folder` with pipes for its standard channels,
    driven an answer at a time: `answer` sends bytes and reads the screens
    until they show `shown`, which tells that the program has got that far
    (and, when it ends a screen that waits, that it waits). `end` sends the
    rest, closes the input and collects the run."""

    def __init__(self, folder: "Folder", env=None, preexec_fn=None, launcher=None):
        self.folder = folder
        self.proc = subprocess.Popen(
            (launcher if launcher is not None else LAUNCHER) + [folder.exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=tempfile.gettempdir(),
            env=env if env is not None else clean_env(), preexec_fn=preexec_fn)
        self.stdout = b""

    def type(self, data: bytes):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def answer(self, data: bytes, shown: bytes, timeout: float = 30, anywhere: bool = False):
        """Sends `data` and reads until the screens show `shown` last (with
        `anywhere`: until they have shown it, whatever follows)."""
        start = len(self.stdout)
        if data:
            self.type(data)
        self.wait_for(shown, timeout, start, anywhere)

    def wait_for(self, shown: bytes, timeout: float = 30, start: int = 0, anywhere: bool = False):
        """Reads the screens until what came from `start` on ends with `shown`
        (with `anywhere`: until they have shown it)."""
        try:
            self.stdout = self.read_until(shown, timeout, start, anywhere)
        except AssertionError:
            self.proc.kill()
            self.close()
            raise

    def read_until(self, shown, timeout, start, anywhere) -> bytes:
        return read_screens(self.proc, shown, self.stdout, timeout, start, anywhere)

    def signal(self, number: int) -> int:
        """Sends a signal and waits for the end; the exit status."""
        self.proc.send_signal(number)
        status = self.proc.wait()
        self.close()
        return status

    def end(self, data: bytes = b"", timeout: float = 60) -> "Result":
        out, err = self.proc.communicate(data, timeout=timeout)
        self.stdout += out
        self.close()
        return Result(self.stdout, err, self.proc.returncode, self.folder.read_data(),
                      self.folder.path)

    def close(self):
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
        self.proc.wait()


def read_fd_until(fd: int, shown: bytes, out: bytes, proc, timeout: float = 30,
                  start: int = 0, anywhere: bool = False) -> bytes:
    """What a file descriptor gives (a terminal's side), read on from `out`
    until what came from `start` on ends with `shown` (with `anywhere`:
    holds it); AssertionError when it ends first or the time is over."""
    deadline = time.monotonic() + timeout
    while not (shown in out[start:] if anywhere else out[start:].endswith(shown)):
        ready, _, _ = select.select([fd], [], [], 0.2)
        chunk = None
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError as error:  # the terminal's other side is closed
                if error.errno != errno.EIO:
                    raise
                chunk = b""
        if chunk:
            out += chunk
            continue
        if chunk == b"" or (proc.poll() is not None and not ready) or time.monotonic() > deadline:
            raise AssertionError(f"the screens did not reach {shown[-80:]!r}; they end in "
                                 f"{out[-300:]!r} (status {proc.poll()})")
    return out


class TerminalSession(Session):
    """The program started in `folder` on a terminal of its own, as a clerk
    starts it: standard input and output a pseudo-terminal (raw, so that the
    bytes pass as written), standard error a pipe. `type` sends keystrokes
    as one write (typed ahead, or pasted, when they hold several lines).
    `stdin_file` puts a file on standard input instead (a script run on a
    terminal)."""

    def __init__(self, folder: "Folder", env=None, launcher=None, preexec_fn=None,
                 stdin_file=None):
        self.folder = folder
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        self.proc = subprocess.Popen(
            (launcher if launcher is not None else LAUNCHER) + [folder.exe],
            stdin=stdin_file if stdin_file is not None else slave, stdout=slave,
            stderr=subprocess.PIPE, cwd=tempfile.gettempdir(),
            env=env if env is not None else clean_env(), preexec_fn=preexec_fn,
            start_new_session=True)
        os.close(slave)
        self.stdout = b""

    def type(self, data: bytes):
        os.write(self.master, data)

    def read_until(self, shown, timeout, start, anywhere) -> bytes:
        return read_fd_until(self.master, shown, self.stdout, self.proc, timeout, start, anywhere)

    def end(self, data: bytes = b"", timeout: float = 60) -> "Result":
        """Types `data`, then reads the screens until the program ends."""
        if data:
            self.type(data)
        deadline = time.monotonic() + timeout
        while True:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                self.stdout += chunk
            elif self.proc.poll() is not None:
                break
            if time.monotonic() > deadline:
                self.proc.kill()
                break
        err = self.proc.stderr.read()
        self.close()
        return Result(self.stdout, err, self.proc.returncode, self.folder.read_data(),
                      self.folder.path)

    def close(self):
        try:
            os.close(self.master)
        except OSError:
            pass
        try:
            self.proc.stderr.close()
        except OSError:
            pass
        self.proc.wait()


# Under Wine a start very rarely ends with status 1 before the program has
# written a byte (here about once in 1,500 to 2,000 starts; never natively,
# and both programs write on every path before they end). Such a run is given
# again, said on standard error with a count; past MAX_WINE_RERUNS in one test
# module the module fails, so that a real fault cannot hide behind it.
MAX_WINE_RERUNS = 3
wine_reruns = 0


def silent_wine_start(stdout: bytes, stderr: bytes, status: int, what: str) -> bool:
    """Whether a run is to be given again: under Wine, status 1 and no output
    at all. Says so on standard error; fails past the limit."""
    global wine_reruns
    if not (LAUNCHER and status == 1 and stdout == b"" and stderr == b""):
        return False
    wine_reruns += 1
    print(f"\nWine: {what} ended with status 1 and no output; run again "
          f"({wine_reruns} of at most {MAX_WINE_RERUNS})", file=sys.stderr, flush=True)
    if wine_reruns > MAX_WINE_RERUNS:
        raise AssertionError(f"more than {MAX_WINE_RERUNS} silent starts under Wine: {what}")
    return True


def keep_wine_server(case: unittest.TestCase):
    """Under Wine: a session of the program, in a folder of its own, that
    holds the prefix's Wine server from here until the test ends, so that
    the test's runs find a server running. A run given a limit of its own
    (a file size, say) that finds none starts the server itself, under that
    limit, and the server then fails that run and every later start in the
    prefix. Natively: nothing."""
    if not LAUNCHER:
        return
    from screens import MENU
    folder = Folder()
    case.addCleanup(folder.close)
    holder = Session(folder)
    case.addCleanup(lambda: holder.proc.poll() is not None or holder.end(b"z\r\n"))
    holder.wait_for(MENU)


def clean_env(**extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": LANG, "LC_ALL": "",
           "TZ": "UTC"}
    # TMPDIR too: Wine keeps its server's socket in a folder there, and a
    # start that looked elsewhere would start a server of its own.
    for key in ("WINEPREFIX", "WINEDEBUG", "HOME", "TMPDIR"):
        if key in os.environ:
            env[key] = os.environ[key]
    env.update(extra)
    return env


def run(stdin: bytes = b"", dane: bytes | None = None, **kwargs) -> Result:
    """One session in a fresh folder, optionally starting from a data file."""
    folder = Folder()
    try:
        if dane is not None:
            folder.write_data(dane)
        return folder.run(stdin, **kwargs)
    finally:
        folder.close()


REPORT = re.compile(
    rb"\AException (\w+) in module (.+) at ([0-9A-F]{8})\.\r\n(.*)\r\n\r\n\Z", re.S)


class Case(unittest.TestCase):
    """Assertions on whole sessions."""

    maxDiff = None

    def assertBytes(self, actual: bytes, expected: bytes):
        if actual != expected:
            # Line by line is easier to read than one long bytes repr.
            self.assertEqual(actual.split(b"\r\n"), expected.split(b"\r\n"))
            self.assertEqual(actual, expected)

    def assertSession(self, result: Result, stdout: bytes, status: int = 0,
                      stderr: bytes = b""):
        self.assertBytes(result.stdout, stdout)
        self.assertEqual(result.stderr, stderr)
        self.assertEqual(result.status, status)

    def assertReport(self, result: Result, klass: str, message: str):
        """The top-level failure report and exit status 1."""
        match = REPORT.match(result.stderr)
        self.assertIsNotNone(match, f"status {result.status}, stdout {result.stdout[:200]!r}, "
                                    f"stderr {result.stderr!r}")
        self.assertEqual(match.group(1).decode(), klass)
        self.assertEqual(match.group(2).decode(), MODULE)
        self.assertEqual(match.group(4), message.encode("latin-1"))
        self.assertEqual(result.status, 1)


class SmallDisk:
    """A file system of `size` bytes of its own (a tmpfs, mounted by root),
    for a disk that fills up; removed by close()."""

    def __init__(self, size: int):
        self.path = tempfile.mkdtemp(prefix="pracownicy-disk-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", self.path],
                       check=True)

    def fill(self):
        """Takes every free byte."""
        filler = os.open(os.path.join(self.path, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(filler, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(filler)

    def empty(self):
        os.remove(os.path.join(self.path, "filler"))

    def close(self):
        subprocess.run(["umount", "-l", self.path], check=False)
        os.rmdir(self.path)


def can_mount() -> bool:
    return os.geteuid() == 0 and shutil.which("mount") is not None


NOBODY = 65534


def unprivileged(folder: Folder):
    """A preexec_fn that runs the program as an ordinary user, so that
    permission bits bind also when the tests run as root; the folder is handed
    to that user first."""
    if os.geteuid() != 0:
        return None
    for root, dirs, files in os.walk(folder.path):
        for name in dirs + files:
            os.lchown(os.path.join(root, name), NOBODY, NOBODY)
    os.lchown(folder.path, NOBODY, NOBODY)

    def drop():
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)
    return drop


def scratch(case: unittest.TestCase) -> str:
    """A fresh folder of the test's own for files that do not belong in the
    program's folder (a trace, a script), removed when the test ends,
    whatever its outcome."""
    path = tempfile.mkdtemp(prefix="pracownicy-scratch-")
    case.addCleanup(shutil.rmtree, path, ignore_errors=True)
    return path


def leftovers(folder: Folder):
    """Files in the folder other than the executable and the data file."""
    return sorted(set(os.listdir(folder.path)) - {MODULE, DATA})


def typed(*answers, eol=b"\r\n") -> bytes:
    """Answers as typed, each ended by Enter; texts are taken as Latin-1."""
    return b"".join((a.encode("latin-1") if isinstance(a, str) else a) + eol for a in answers)


def have_locale(name) -> bool:
    """Whether this machine has the locale `name`."""
    try:
        locale.setlocale(locale.LC_NUMERIC, name)
        return True
    except locale.Error:
        return False
    finally:
        locale.setlocale(locale.LC_NUMERIC, "C")
