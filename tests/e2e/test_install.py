"""Installing: 'cmake --install' puts the program and the companion tool,
stripped, together in one folder of the clerk's own, where the register then
lives; the default folder is in the home folder, never a system folder nor the
folder a clone of the project gets, and never inside the project.

Needs the build folder (PRACOWNICY_BUILD) and the cmake that made it
(PRACOWNICY_CMAKE); ctest gives both. The build folder is only read: an
install writes its manifest into the folder it installs from, so the tests
install from build folders of their own, configured from the same sources
and holding the build folder's executables.
"""

import os
import re
import shutil
import stat
import struct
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


def elf_sections(data: bytes) -> list[str]:
    """The section names of a 64-bit little-endian ELF file."""
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    def header(i):
        name, = struct.unpack_from("<I", data, shoff + i * shentsize)
        offset, size = struct.unpack_from("<QQ", data, shoff + i * shentsize + 0x18)
        return name, offset, size
    _, names, _ = header(shstrndx)
    return [data[names + name:data.index(b"\0", names + name)].decode()
            for name, _, _ in map(header, range(shnum))]


def pe_sections(data: bytes) -> list[str]:
    """The section names of a PE file, long ones ("/N") from the COFF string
    table, and "<symbols>" when it has a COFF symbol table."""
    pe, = struct.unpack_from("<I", data, 0x3C)
    count, = struct.unpack_from("<H", data, pe + 6)
    symbols, symbol_count, optional = struct.unpack_from("<IIH", data, pe + 12)
    strings = symbols + symbol_count * 18
    names = ["<symbols>"] if symbols else []
    for i in range(count):
        raw = data[pe + 24 + optional + 40 * i:][:8].rstrip(b"\0")
        if raw.startswith(b"/"):
            start = strings + int(raw[1:])
            raw = data[start:data.index(b"\0", start)]
        names.append(raw.decode())
    return names


def debug_information(path: str) -> list[str]:
    """The sections of an executable that only a debugger reads: debug
    information and the symbol table."""
    with open(path, "rb") as exe:
        data = exe.read()
    names = pe_sections(data) if data.startswith(b"MZ") else elf_sections(data)
    return [n for n in names if re.match(r"\.z?debug|\.symtab$|<symbols>$", n)]


def files(folder: str) -> dict | None:
    """The files of a folder with the times they last changed; None when it
    does not exist."""
    if not os.path.isdir(folder):
        return None
    return {name: os.lstat(os.path.join(folder, name)).st_mtime_ns
            for name in os.listdir(folder)}


def cached(build: str) -> dict:
    """The entries of a build folder's CMakeCache.txt, by name."""
    entries = {}
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            found = re.match(r"([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if found:
                entries[found.group(1)] = found.group(2)
    return entries


def build_type(build: str) -> str:
    return cached(build).get("CMAKE_BUILD_TYPE", "")


# What the install rules of a build folder depend on, beside the sources: its
# generator, compiler and toolchain (the strip tool among them) and options.
INSTALL_SETTINGS = ("CMAKE_BUILD_TYPE", "CMAKE_TOOLCHAIN_FILE", "CMAKE_CXX_COMPILER",
                    "CMAKE_STRIP", "PRACOWNICY_INSTALL_STRIP")


def install_args_of(build: str) -> list[str]:
    """The arguments that configure a build folder's install rules as those of
    `build`."""
    entries = cached(build)
    args = ["-G", entries["CMAKE_GENERATOR"]] if entries.get("CMAKE_GENERATOR") else []
    return args + [f"-D{name}={entries[name]}" for name in INSTALL_SETTINGS if entries.get(name)]


class InstallCase(Case):
    def setUp(self):
        super().setUp()
        self.temporary = tempfile.mkdtemp(prefix="pracownicy-install-")
        self.addCleanup(shutil.rmtree, self.temporary, ignore_errors=True)

    def install(self, prefix: str, build: str) -> subprocess.CompletedProcess:
        done = cmake("--install", build, "--prefix", prefix)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def session(self, program: str, stdin: bytes) -> subprocess.CompletedProcess:
        """A run of an installed executable, started from another folder."""
        return subprocess.run(LAUNCHER + [program], input=stdin, capture_output=True,
                              cwd=self.temporary, env=clean_env(), timeout=60)


class InstallTest(InstallCase):
    """Installs of the build folder's executables by its install rules, from a
    build folder of the class's own configured as the build folder is."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        scratch = tempfile.mkdtemp(prefix="pracownicy-install-build-")
        cls.addClassCleanup(shutil.rmtree, scratch, ignore_errors=True)
        cls.build = os.path.join(scratch, "build")
        done = cmake("-S", SOURCE, "-B", cls.build, "-DPRACOWNICY_TESTS=OFF",
                     *install_args_of(BUILD))
        if done.returncode != 0:
            raise AssertionError(f"cannot configure {cls.build}: {done.stderr.decode()}")
        for name in (MODULE, TOOL_NAME):
            shutil.copy2(os.path.join(BUILD, name), os.path.join(cls.build, name))

    def test_the_register_lives_in_the_folder_installed_to(self):
        prefix = os.path.join(self.temporary, "kadry")
        self.install(prefix, self.build)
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
        self.install(prefix, self.build)
        self.install(prefix, self.build)
        with open(register, "rb") as kept:
            self.assertEqual(kept.read(), f.JAN_FILE)
        self.assertEqual(sorted(os.listdir(prefix)), sorted([MODULE, TOOL_NAME, "dane.dat"]))
        # A folder that exists keeps its own permissions.
        self.assertEqual(stat.S_IMODE(os.stat(prefix).st_mode), 0o750)
        shown = self.session(os.path.join(prefix, MODULE), b"z\r\n")
        self.assertEqual((shown.stdout, shown.stderr, shown.returncode), (MENU, b"", 0))

    def test_the_installed_executables_are_stripped(self):
        prefix = os.path.join(self.temporary, "kadry")
        self.install(prefix, self.build)
        built = [os.path.join(BUILD, name) for name in (MODULE, TOOL_NAME)]
        for name in (MODULE, TOOL_NAME):
            with self.subTest(name):
                self.assertEqual(debug_information(os.path.join(prefix, name)), [])
        # The build keeps its symbols, for a debugger.
        if build_type(BUILD) in ("RelWithDebInfo", "Debug"):
            for path in built:
                self.assertIn(".debug_info", debug_information(path))

    def test_no_install_into_the_project(self):
        source = os.path.realpath(SOURCE)
        build = os.path.realpath(self.build)
        link = os.path.join(self.temporary, "link")
        os.symlink(os.path.join(source, "src"), link)
        cases = [
            (os.path.join(build, "kadry"), "build folder"),
            (build, "build folder"),
            (source, "source"),
            (os.path.join(source, "tests", "kadry"), "source"),
            (os.path.join(link, "kadry"), "source"),  # through a link
        ]
        # Another build folder in the sources, as the one tested usually is.
        users = os.path.realpath(BUILD)
        if users.startswith(source + os.sep):
            cases.append((os.path.join(users, "kadry"), "source"))
        for prefix, kind in cases:
            with self.subTest(prefix=prefix):
                before = files(prefix)
                refused = cmake("--install", self.build, "--prefix", prefix)
                if before is None:
                    self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
                self.assertNotEqual(refused.returncode, 0)
                self.assertIn(f"Not installing into {prefix}: it lies in this project's {kind} ",
                              " ".join(refused.stderr.decode().split()))
                self.assertEqual(files(prefix), before)  # nothing copied

    def test_the_install_says_where_the_program_and_its_register_are(self):
        prefix = os.path.join(self.temporary, "kadry")
        done = self.install(prefix, self.build)
        lines = done.stdout.decode().splitlines()
        self.assertEqual(lines[-1], f"-- The program is in {prefix}, its register in "
                                    f"{os.path.join(prefix, 'dane.dat')}")

    @unittest.skipIf(WINDOWS, "the same rule as the native build's")
    def test_no_install_into_a_system_folder(self):
        for prefix in ["/", "/usr", "/usr/local", "/usr/local/", "/bin", "/sbin", "/usr/bin",
                       "/usr/sbin", "/usr/local/bin", "/usr/../usr/bin"]:
            with self.subTest(prefix=prefix):
                refused = cmake("--install", self.build, "--prefix", prefix)
                self.assertNotEqual(refused.returncode, 0)
                said = " ".join(refused.stderr.decode().split())
                self.assertIn("the register would live in that system folder", said)
                self.assertIn("such as ~/kadry", said)
                for name in (MODULE, TOOL_NAME):
                    self.assertFalse(os.path.exists(os.path.join(prefix, name)))

    @unittest.skipIf(WINDOWS, "the same rule as the native build's")
    def test_a_staged_install_is_not_refused_and_makes_folders_of_the_usual_modes(self):
        umask = os.umask(0o022)
        os.umask(umask)
        usual = 0o777 & ~umask
        for prefix in ["/usr", "/opt/kadry"]:
            with self.subTest(prefix=prefix):
                stage = os.path.join(self.temporary, "stage" + prefix.replace("/", "-"))
                done = cmake("--install", self.build, "--prefix", prefix,
                             env=dict(os.environ, DESTDIR=stage))
                self.assertEqual(done.returncode, 0, done.stderr)
                folder = stage + prefix
                self.assertEqual(sorted(os.listdir(folder)), sorted([MODULE, TOOL_NAME]))
                # The program's own folder is its owner's alone; those above it
                # have the modes any new folder gets.
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
                above = os.path.dirname(folder)
                while len(above) >= len(stage):
                    self.assertEqual(stat.S_IMODE(os.stat(above).st_mode), usual, above)
                    above = os.path.dirname(above)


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
        self.assertEqual(self.prefix(build), f"{home}/kadry")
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
        self.assertEqual(self.prefix(build), f"{home}/kadry")

    def test_the_old_default_folder_of_a_build_folder_is_replaced(self):
        # 1.1.0 put ~/pracownicy, where a clone of the project lands, in the
        # cache of every build folder it configured.
        home = os.path.join(self.temporary, "home")
        env = self.environment(HOME=home)
        build = self.configure(env)
        done = cmake("-S", SOURCE, "-B", build, "-U", "PRACOWNICY_DEFAULT_PREFIX",
                     f"-DCMAKE_INSTALL_PREFIX={home}/pracownicy", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.prefix(build), f"{home}/kadry")
        # A build folder of this version keeps that folder when it is chosen.
        self.configure(env, f"-DCMAKE_INSTALL_PREFIX={home}/pracownicy", build=build)
        self.assertEqual(self.prefix(build), f"{home}/pracownicy")

    def built(self, env: dict, *args) -> str:
        """A build folder configured in `env` that holds this build's
        executables, ready to install."""
        build = self.configure(env, *args)
        for name in (MODULE, TOOL_NAME):
            shutil.copy2(os.path.join(BUILD, name), os.path.join(build, name))
        return build

    def test_the_default_install(self):
        home = os.path.join(self.temporary, "home")
        env = self.environment(HOME=home)
        done = cmake("--install", self.built(env), env=env)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        folder = os.path.join(home, "kadry")
        self.assertEqual(sorted(os.listdir(folder)), sorted([MODULE, TOOL_NAME]))
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(debug_information(os.path.join(folder, MODULE)), [])
        shown = self.session(os.path.join(folder, MODULE), b"z\r\n")
        self.assertEqual((shown.stdout, shown.stderr, shown.returncode), (MENU, b"", 0))
        # Unstripped when asked.
        kept = self.built(env, "-DPRACOWNICY_INSTALL_STRIP=OFF")
        unstripped = os.path.join(self.temporary, "unstripped")
        self.install(unstripped, kept)
        if build_type(BUILD) in ("RelWithDebInfo", "Debug"):
            self.assertIn(".debug_info", debug_information(os.path.join(unstripped, MODULE)))

    def test_a_register_in_the_old_default_folder_is_found(self):
        home = os.path.join(self.temporary, "home's")
        env = self.environment(HOME=home)
        build = self.built(env)
        old = os.path.join(home, "pracownicy")
        os.makedirs(old)
        with open(os.path.join(old, "dane.dat"), "wb") as register:
            register.write(f.JAN_FILE)
        new = os.path.join(home, "kadry")
        said = (f"A register lies in {old}/dane.dat, in the folder that versions up to 1.1.0 "
                f"installed into by default. A program installed into {new} keeps its "
                f"register beside itself, in {new}/dane.dat. To go on with that register "
                "there, quit the program if it runs and move it:")
        quoted = home.replace("'", "'\\''")
        move = (f"mkdir -p -m 700 '{quoted}/kadry' && "
                f"mv -n '{quoted}/pracownicy/dane.dat' '{quoted}/kadry/dane.dat'")
        # Into the new default folder: refused until the register is moved,
        # so that the program does not start there on an empty register.
        refused = cmake("--install", build, env=env)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn(said, " ".join(refused.stderr.decode().split()))
        self.assertIn(f"\n    {move}\n", refused.stderr.decode())
        self.assertFalse(os.path.exists(new))
        # Into another folder: said, and installed.
        elsewhere = os.path.join(self.temporary, "elsewhere")
        told = cmake("--install", build, "--prefix", elsewhere, env=env)
        self.assertEqual(told.returncode, 0, told.stderr)
        self.assertIn(f"A register lies in {old}/dane.dat", told.stderr.decode())
        self.assertTrue(os.path.exists(os.path.join(elsewhere, MODULE)))
        # The command given moves it; then the install goes through, and the
        # program there has the register.
        moved = subprocess.run(["sh", "-c", move], capture_output=True)
        self.assertEqual(moved.returncode, 0, moved.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(new).st_mode), 0o700)
        done = cmake("--install", build, env=env)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        shown = self.session(os.path.join(new, MODULE), b"z\r\n")
        self.assertEqual((shown.returncode, shown.stderr), (0, b""))
        with open(os.path.join(new, "dane.dat"), "rb") as register:
            self.assertEqual(register.read(), f.JAN_FILE)
        # With a register in both folders, each program keeps its own.
        shutil.copyfile(os.path.join(new, "dane.dat"), os.path.join(old, "dane.dat"))
        both = cmake("--install", build, env=env)
        self.assertEqual(both.returncode, 0, both.stderr)
        self.assertIn(b"That folder has a register of its own", both.stderr)

    def test_no_home_folder_no_install_without_a_prefix(self):
        build = self.configure(self.environment())
        self.assertEqual(self.prefix(build), "")
        refused = cmake("--install", build)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn(b"No home folder to install into: name the folder with", refused.stderr)


class PresetsTest(unittest.TestCase):
    """The builds that CMakePresets.json names, as 'cmake --list-presets'
    reads them."""

    def listed(self, *args) -> dict:
        """The presets listed, by kind ("configure", "build", ...)."""
        done = subprocess.run([CMAKE, *args], capture_output=True, cwd=SOURCE, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        presets, kind = {}, None
        for line in done.stdout.decode().splitlines():
            heading = re.match(r"Available (\w+) presets:", line)
            if heading:
                kind = heading.group(1)
                presets[kind] = []
            elif line.strip():
                presets[kind].append(re.match(r'\s*"([^"]+)"', line).group(1))
        return presets

    def test_the_presets(self):
        builds = ["native", "sanitizer", "release", "windows"]
        self.assertEqual(self.listed("--list-presets=all"), {
            "configure": builds, "build": builds, "test": builds,
            "workflow": ["native", "windows"]})
        self.assertEqual(self.listed("--workflow", "--list-presets"),
                         {"workflow": ["native", "windows"]})


if __name__ == "__main__":
    unittest.main()
