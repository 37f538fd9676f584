"""Installing: 'cmake --install' puts the program and the companion tool
together in one folder of the clerk's own, where the register then lives;
the default folder is in the home folder, never a system folder.

Needs the build folder (PRACOWNICY_BUILD) and the cmake that made it
(PRACOWNICY_CMAKE); ctest gives both.
"""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

import datafile as f
from harness import LAUNCHER, MODULE, WINDOWS, Case, clean_env, own_path, typed
from screens import MENU, add_ok

BUILD = os.environ.get("PRACOWNICY_BUILD", os.path.join(
    os.path.dirname(__file__), "..", "..", "build"))
CMAKE = os.environ.get("PRACOWNICY_CMAKE", "cmake")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOL_NAME = "pracownicy-dane.exe" if WINDOWS else "pracownicy-dane"


def cmake(*args, env=None) -> subprocess.CompletedProcess:
    return subprocess.run([CMAKE, *args], capture_output=True, env=env, timeout=300)


class InstallCase(Case):
    def setUp(self):
        super().setUp()
        self.temporary = tempfile.mkdtemp(prefix="pracownicy-install-")
        self.addCleanup(shutil.rmtree, self.temporary, ignore_errors=True)

    def install(self, prefix: str):
        done = cmake("--install", BUILD, "--prefix", prefix)
        self.assertEqual(done.returncode, 0, done.stderr)

    def session(self, program: str, stdin: bytes) -> subprocess.CompletedProcess:
        """A run of an installed executable, started from another folder."""
        return subprocess.run(LAUNCHER + [program], input=stdin, capture_output=True,
                              cwd=self.temporary, env=clean_env(), timeout=60)


class InstallTest(InstallCase):
    def test_the_register_lives_in_the_folder_installed_to(self):
        prefix = os.path.join(self.temporary, "kadry")
        self.install(prefix)
        self.assertEqual(sorted(os.listdir(prefix)), sorted([MODULE, TOOL_NAME]))
        # A folder the install makes is its owner's alone: the register in it
        # is private.
        self.assertEqual(stat.S_IMODE(os.stat(prefix).st_mode), 0o700)

        program, tool = os.path.join(prefix, MODULE), os.path.join(prefix, TOOL_NAME)
        added = self.session(program, b"d\r\n" + typed("Jan", "Kowalski", "2010", "160", "1", "")
                             + b"z\r\n")
        self.assertEqual((added.stdout, added.stderr, added.returncode),
                         (MENU + add_ok() + MENU, b"", 0))
        self.assertEqual(sorted(os.listdir(prefix)), sorted([MODULE, TOOL_NAME, "dane.dat"]))
        with open(os.path.join(prefix, "dane.dat"), "rb") as register:
            self.assertEqual(register.read(), f.JAN_FILE)
        checked = subprocess.run(LAUNCHER + [tool, "check"], capture_output=True,
                                 cwd=self.temporary, env=clean_env(), timeout=60)
        self.assertEqual((checked.stdout, checked.returncode),
                         (f"OK: 1 employee in {own_path(os.path.join(prefix, 'dane.dat'))}\n"
                          .encode(), 0))

    def test_installing_again_keeps_the_register(self):
        prefix = os.path.join(self.temporary, "kadry")
        os.mkdir(prefix, 0o750)
        register = os.path.join(prefix, "dane.dat")
        with open(register, "wb") as out:
            out.write(f.JAN_FILE)
        self.install(prefix)
        self.install(prefix)
        with open(register, "rb") as kept:
            self.assertEqual(kept.read(), f.JAN_FILE)
        self.assertEqual(sorted(os.listdir(prefix)), sorted([MODULE, TOOL_NAME, "dane.dat"]))
        # A folder that exists keeps its own permissions.
        self.assertEqual(stat.S_IMODE(os.stat(prefix).st_mode), 0o750)
        shown = self.session(os.path.join(prefix, MODULE), b"z\r\n")
        self.assertEqual((shown.stdout, shown.stderr, shown.returncode), (MENU, b"", 0))


@unittest.skipIf(WINDOWS, "the same rule as the native build's; configuring it is slow")
class DefaultFolderTest(InstallCase):
    """The default install folder, as a fresh build folder gets it."""

    def configure(self, env: dict, *args, build=None) -> str:
        """Configures the sources in `build`, or a new build folder, and
        returns the folder."""
        build = build or tempfile.mkdtemp(prefix="build-", dir=self.temporary)
        done = cmake("-S", SOURCE, "-B", build, "-DPRACOWNICY_TESTS=OFF", *args, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        return build

    def prefix(self, build: str) -> str:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("CMAKE_INSTALL_PREFIX:"):
                    return line.rstrip("\n").split("=", 1)[1]
        self.fail("no install prefix in the cache")

    def environment(self, **extra) -> dict:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        env.update(extra)
        return env

    def test_a_folder_in_the_home_folder(self):
        home = os.path.join(self.temporary, "home")
        os.mkdir(home)
        env = self.environment(HOME=home)
        build = self.configure(env)
        self.assertEqual(self.prefix(build), f"{home}/pracownicy")
        # A prefix given is kept, also when the sources are configured again.
        chosen = self.configure(env, f"-DCMAKE_INSTALL_PREFIX={self.temporary}/kadry")
        self.configure(env, build=chosen)
        self.assertEqual(self.prefix(chosen), f"{self.temporary}/kadry")

    def test_a_build_folder_of_an_earlier_version_gets_it_too(self):
        # Before the install rules, a build folder kept CMake's own default.
        home = os.path.join(self.temporary, "home")
        env = self.environment(HOME=home)
        build = self.configure(env)
        done = cmake("-S", SOURCE, "-B", build, "-U", "PRACOWNICY_INSTALL_RULES",
                     "-DCMAKE_INSTALL_PREFIX=/usr/local", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.prefix(build), f"{home}/pracownicy")

    def test_no_home_folder_no_install_without_a_prefix(self):
        build = self.configure(self.environment())
        self.assertEqual(self.prefix(build), "")
        refused = cmake("--install", build)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn(b"No home folder to install into: name the folder with", refused.stderr)


if __name__ == "__main__":
    unittest.main()
