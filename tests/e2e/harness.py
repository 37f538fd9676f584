"""Runs the real pracownicy executable in a fresh folder with scripted input.

Every case gets its own folder holding a copy of the executable, so that
dane.dat sits beside it; the result carries the exact bytes of standard output
and standard error, the exit status and the data file afterwards.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from dataclasses import dataclass

EXECUTABLE = os.environ.get("PRACOWNICY", os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "pracownicy"))
# How the program is started: empty for a native run, or a launcher such as
# "wine" for a cross-built executable.
LAUNCHER = os.environ.get("PRACOWNICY_LAUNCHER", "").split()
MODULE = os.path.basename(EXECUTABLE)
DATA = "dane.dat"


@dataclass
class Result:
    stdout: bytes
    stderr: bytes
    status: int
    dane: bytes | None  # None when no data file exists afterwards
    folder: str


class Folder:
    """A fresh folder with the executable in it; removed by close()."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="pracownicy-e2e-")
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
        try:
            with open(self.data_path, "rb") as f:
                return f.read()
        except (FileNotFoundError, IsADirectoryError):
            return None

    def run(self, stdin: bytes = b"", cwd=None, env=None, preexec_fn=None, argv0=None,
            stdin_file=None, stdout_file=None, timeout=60) -> Result:
        command = LAUNCHER + [self.exe]
        proc = subprocess.run(
            command, input=None if stdin_file is not None else stdin,
            stdin=stdin_file, stdout=stdout_file or subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=cwd or tempfile.gettempdir(),
            env=env if env is not None else clean_env(), preexec_fn=preexec_fn,
            executable=argv0 and self.exe, timeout=timeout)
        return Result(proc.stdout if stdout_file is None else b"", proc.stderr,
                      proc.returncode, self.read_data(), self.path)

    def close(self):
        for root, dirs, _ in os.walk(self.path):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        os.chmod(self.path, 0o755)
        shutil.rmtree(self.path, ignore_errors=True)


def clean_env(**extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C", "LC_ALL": "",
           "TZ": "UTC"}
    for key in ("WINEPREFIX", "WINEDEBUG", "HOME"):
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
        self.assertIsNotNone(match, result.stderr)
        self.assertEqual(match.group(1).decode(), klass)
        self.assertEqual(match.group(2).decode(), MODULE)
        self.assertEqual(match.group(4), message.encode("latin-1"))
        self.assertEqual(result.status, 1)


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


def leftovers(folder: Folder):
    """Files in the folder other than the executable and the data file."""
    return sorted(set(os.listdir(folder.path)) - {MODULE, DATA})
