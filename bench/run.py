#!/usr/bin/env python3
"""Whole-process benchmarks of pracownicy against the floor of the machine.

Each workload runs the real executable several times in a scratch folder and
reports the median wall time beside the median of its floor, measured in the
same run: plain cat/sync of the same bytes. Usage:

    python3 bench/run.py BUILD_DIR [--repeat N] [--scratch DIR] [--only 12345678]
                         [--locale LANG]... [--before OTHER_BUILD_DIR]

Each --locale runs the program with LANG and LC_ALL set to it (by default it
inherits the environment). With several, workloads 1 to 3 take turns between
them run by run, so that a drift of the machine touches each alike, and each
locale's figures are set beside the first's; workloads 4 and 5 run in the
first.

With --before, workloads 1 to 4, 7 and 8 take turns with the same workload
of another build (the build before a change, say) and report the two side
by side.

Workload 7 is the time from the start until the whole first menu of a
million employees is on a pipe, and from the Z to the end of the run;
workload 8 the load and save of a million employees in forms that a save
writes otherwise (whole hours as integers, long texts, two records an
entry), whose saves must be byte for byte the build before's.

Workload 3 reports, besides its time, how many syncs a run makes (strace, in
a run of its own); workload 6 a change typed at a terminal: how long it waits
from the Enter of its last answer to its confirmation, and its syncs.

Peak memory is measured in runs of their own through bench/pracownicy-peak
(a run started by the driver would count the driver's own pages), as the
largest resident set of a run on the register less that of a run on an
empty register, per employee.

BUILD_DIR holds pracownicy, bench/pracownicy-generator and
bench/pracownicy-peak (configure with -DPRACOWNICY_BENCH=ON
-DCMAKE_BUILD_TYPE=Release).
"""

import argparse
import filecmp
import os
import pty
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tty


def timed(command, stdin_path=None, stdout_path=os.devnull, cwd=None, lang=None):
    """Runs a command; returns (seconds, peak resident kilobytes, CPU seconds).
    Data that earlier runs left for the disk is flushed first, untimed, so
    that no run waits on another's writes."""
    os.sync()
    env = None if lang is None else dict(os.environ, LANG=lang, LC_ALL=lang)
    with open(stdin_path or os.devnull, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdin=stdin, stdout=stdout, cwd=cwd, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command} failed with {status}")
    return elapsed, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def median_of(repeat, run):
    times, peaks, _ = zip(*(run() for _ in range(repeat)))
    return statistics.median(times), max(peaks)


def run_range(times):
    """The range of a figure's runs, as the text of a report line."""
    return f"{min(times) * 1000:.1f}-{max(times) * 1000:.1f} ms"


# Runs of the program whose peak memory is taken; the largest counts.
MEMORY_RUNS = 3


class Bench:
    def __init__(self, build, scratch, repeat, locales, before=None):
        self.exe = os.path.join(build, "pracownicy")
        self.before = os.path.join(before, "pracownicy") if before else None
        self.generator = os.path.join(build, "bench", "pracownicy-generator")
        self.peak = os.path.join(build, "bench", "pracownicy-peak")
        self.scratch = scratch
        self.repeat = repeat
        self.locales = locales or [None]
        self.rows = []
        self.by_locale = {}  # workload -> [(locale, seconds)]

    def folder(self, name):
        path = os.path.join(self.scratch, name)
        os.makedirs(path, exist_ok=True)
        # A new file put in place of the old: the old one may still be
        # mapped by a run that is being torn down.
        copy = os.path.join(path, "pracownicy.new")
        shutil.copy2(self.exe, copy)
        os.replace(copy, os.path.join(path, "pracownicy"))
        return path

    def before_in(self, folder):
        """The build before's executable beside this one's in `folder`."""
        path = os.path.join(folder, "pracownicy-before")
        copy = path + ".new"
        shutil.copy2(self.before, copy)
        os.replace(copy, path)
        return path

    def beside(self, name, mine, theirs, target="within 1.25x"):
        """A figure of this build beside the build before's, each a list of runs."""
        m, t = statistics.median(mine), statistics.median(theirs)
        self.rows.append((f"{name}, beside the build before", m, t, m / t, target))
        print(f"{name}: {m * 1000:.1f} ms ({run_range(mine)}) against the build before's "
              f"{t * 1000:.1f} ms ({run_range(theirs)}): {m / t:.2f}x (target {target})",
              flush=True)

    def register(self, folder, count):
        master = os.path.join(self.scratch, f"register-{count}.dat")
        if not os.path.exists(master):
            subprocess.run([self.generator, str(count), master], check=True)
        shutil.copyfile(master, os.path.join(folder, "dane.dat"))
        return master

    def script(self, name, text):
        path = os.path.join(self.scratch, name)
        with open(path, "wb") as f:
            f.write(text)
        return path

    def program(self, folder, stdin_path, stdout_path=os.devnull, lang=None):
        lang = lang or self.locales[0]
        return timed([os.path.join(folder, "pracownicy")], stdin_path, stdout_path, folder, lang)

    @staticmethod
    def tag(lang):
        return f" [{lang}]" if lang else ""

    def compare(self):
        """Each locale's workloads beside the first locale's."""
        if len(self.locales) < 2:
            return
        print("Locales beside the first:")
        for workload, figures in self.by_locale.items():
            first = figures[0][1]
            for lang, seconds in figures[1:]:
                print(f"   {workload}: {seconds * 1000:.1f} ms{self.tag(lang)} against "
                      f"{first * 1000:.1f} ms{self.tag(figures[0][0])}: "
                      f"{(seconds / first - 1) * 100:+.1f} %")

    def report(self, name, program, floor, target, runs=None, floors=None):
        """A figure beside its floor; with the runs of each given, their
        ranges and the range of the ratio that they allow."""
        ratio = program / floor if floor else float("nan")
        self.rows.append((name, program, floor, ratio, target))
        ranges = ""
        if runs and floors:
            ranges = (f"; runs {run_range(runs)}, floors {run_range(floors)}, ratio of the medians "
                      f"{ratio:.2f}, of each run to its own floor "
                      f"{min(r / f for r, f in zip(runs, floors)):.2f}-"
                      f"{max(r / f for r, f in zip(runs, floors)):.2f}")
        print(f"{name}: {program * 1000:.1f} ms, floor {floor * 1000:.1f} ms, "
              f"ratio {ratio:.2f} (target {target}){ranges}", flush=True)

    def empty_register(self):
        """A folder holding an empty register."""
        folder = self.folder("empty")
        with open(os.path.join(folder, "dane.dat"), "wb") as f:
            f.write(b"TPF0\x01\x00")
        return folder

    def peak_kilobytes(self, folder, lang=None):
        """The largest resident set of MEMORY_RUNS runs that quit at once."""
        quit_ = self.script("quit-0.txt", b"z\n")
        out = os.path.join(self.scratch, "peak.txt")
        env = dict(os.environ, LANG=lang, LC_ALL=lang) if lang else None
        peaks = []
        for _ in range(MEMORY_RUNS):  # each saves the register as it found it
            with open(quit_, "rb") as stdin:
                subprocess.run([self.peak, out, os.path.join(folder, "pracownicy")], stdin=stdin,
                               stdout=subprocess.DEVNULL, cwd=folder, env=env, check=True)
            with open(out) as f:
                peaks.append(int(f.read()))
        return max(peaks)

    def memory_per_employee(self, folder, count, lang=None):
        """Bytes of peak memory per employee beyond an empty register's run."""
        lang = lang or self.locales[0]
        baseline = self.peak_kilobytes(self.empty_register(), lang)
        return (self.peak_kilobytes(folder, lang) - baseline) * 1024 / count

    @staticmethod
    def check_saved(master, folder):
        """Every run saves the register it loaded: the file must keep its bytes."""
        if not filecmp.cmp(master, os.path.join(folder, "dane.dat"), shallow=False):
            raise SystemExit(f"the save changed the register in {folder}")

    def floor(self, master, folder):
        return timed(["sh", "-c", f"cat {master} > {folder}/copy && sync {folder}/copy"])[0]

    def workload_1_and_2(self):
        count = 1_000_000
        folder = self.folder(f"w1-{count}")
        master = self.register(folder, count)
        quit_ = self.script("quit.txt", b"z\n")
        search = self.script("search.txt", b"i\nNiktTaki\nNieIstnieje\n\nu\nNiktTaki\nNieIstnieje\n\nz\n")
        # The workloads take turns with the floor, and so do the locales, so
        # that a drift of the machine touches each alike.
        runs = {lang: [] for lang in self.locales}
        floors, before = [], []
        if self.before:
            self.before_in(folder)
        for _ in range(self.repeat):
            for lang in self.locales:
                runs[lang].append((self.program(folder, quit_, lang=lang),
                                   self.program(folder, search, lang=lang)))
            if self.before:
                before.append((timed([os.path.join(folder, "pracownicy-before")], quit_,
                                     os.devnull, folder, self.locales[0])[0],
                               timed([os.path.join(folder, "pracownicy-before")], search,
                                     os.devnull, folder, self.locales[0])[0]))
            floors.append(self.floor(master, folder))
        self.check_saved(master, folder)
        floor = statistics.median(floors)
        if before:
            first = runs[self.locales[0]]
            self.beside("1. load and save 1,000,000", [r[0][0] for r in first],
                        [b[0] for b in before], "faster")
            self.beside("2. I and U of an absent name, then z", [r[1][0] for r in first],
                        [b[1] for b in before])
        for lang in self.locales:
            tag = self.tag(lang)
            w1 = statistics.median(r[0][0] for r in runs[lang])
            w2 = statistics.median(r[1][0] for r in runs[lang])
            self.report(f"1. load and save 1,000,000{tag}", w1, floor, "<= 2x floor, goal 1.5x",
                        [r[0][0] for r in runs[lang]], floors)
            per_employee = self.memory_per_employee(folder, count, lang)
            self.rows.append(("   peak memory per employee", per_employee, None, None,
                              "<= 80 B, goal 64 B"))
            print(f"   peak memory beyond an empty register's run: {per_employee:.0f} bytes per "
                  f"employee", flush=True)
            self.report(f"2. I and U of an absent name, then z{tag}", w2, w1, "<= 1.1x workload 1",
                        [r[1][0] for r in runs[lang]], [r[0][0] for r in runs[lang]])
            # The wall time of a run that flushes 55 MB to disk wavers by more
            # than the search costs; the processor time shows the search alone.
            cpu1 = statistics.median(r[0][2] for r in runs[lang])
            cpu2 = statistics.median(r[1][2] for r in runs[lang])
            self.report(f"   the same in processor time{tag}", cpu2, cpu1, "<= 1.1x workload 1")
            self.by_locale.setdefault("workload 1", []).append((lang, w1))
            self.by_locale.setdefault("workload 1, processor time", []).append((lang, cpu1))
            self.by_locale.setdefault("workload 2", []).append((lang, w2))

    def workload_3(self):
        dialogues = 100_000
        folder = self.folder("w3")
        stdin = self.script("adds.txt", b"d\nJan\nKowalski\n2010\n160.5\n1\n\n" * dialogues + b"z\n")
        out = os.path.join(self.scratch, "w3-output.txt")
        self.program(folder, stdin, out)
        os.remove(os.path.join(folder, "dane.dat"))
        syncs = self.syncs(folder, stdin, out)
        os.remove(os.path.join(folder, "dane.dat"))

        def once(lang):
            seconds = self.program(folder, stdin, out, lang=lang)[0]
            os.remove(os.path.join(folder, "dane.dat"))
            return seconds
        runs = {lang: [] for lang in self.locales}
        before = []
        theirs = self.before_in(folder) if self.before else None
        for _ in range(self.repeat):
            for lang in self.locales:
                runs[lang].append(once(lang))
            if theirs:
                before.append(timed([theirs], stdin, out, folder, self.locales[0])[0])
                os.remove(os.path.join(folder, "dane.dat"))
        floor, _ = median_of(self.repeat, lambda: timed(["sh", "-c", f"cat {stdin} > /dev/null && cat {out} > /dev/null"]))
        if before:
            self.beside(f"3. {dialogues:,} add dialogues", runs[self.locales[0]], before)
        for lang in self.locales:
            program = statistics.median(runs[lang])
            rate = dialogues / program
            self.report(f"3. {dialogues:,} add dialogues ({rate:,.0f}/s, {syncs} syncs)"
                        f"{self.tag(lang)}", program, floor, ">= 250,000 dialogues/s")
            self.by_locale.setdefault("workload 3", []).append((lang, program))
        os.remove(out)

    @staticmethod
    def syncs(folder, stdin_path, stdout_path):
        """How many fsync and fdatasync calls a run makes (strace); -1 without
        strace."""
        strace = shutil.which("strace")
        if strace is None:
            return -1
        log = os.path.join(folder, "syncs.log")
        with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
            subprocess.run([strace, "-f", "-qq", "-o", log, "-e", "trace=fsync,fdatasync",
                            os.path.join(folder, "pracownicy")], stdin=stdin, stdout=stdout,
                           cwd=folder, check=True)
        with open(log) as f:
            count = sum(1 for line in f if re.search(r"f(data)?sync\(", line))
        os.remove(log)
        return count

    def workload_6(self):
        """Changes typed at a terminal one at a time: from the Enter of the
        last answer to the confirmation on the screen, and the syncs each
        makes."""
        changes = 20
        folder = self.folder("w6")
        self.register(folder, 100_000)
        dialogue = b"d\r\nJan\r\nKowalski\r\n2010\r\n160.5\r\n"
        confirmation = b"Nowy pracownik zostal dodany do listy"
        strace = shutil.which("strace")
        waits, syncs = [], []
        for traced in ([False] * self.repeat) + ([True] if strace else []):
            log = os.path.join(folder, "syncs.log")
            master, slave = pty.openpty()
            tty.setraw(slave)
            command = [os.path.join(folder, "pracownicy")]
            if traced:
                command = [strace, "-f", "-qq", "-o", log, "-e", "trace=fsync,fdatasync"] + command
            proc = subprocess.Popen(command, stdin=slave, stdout=slave, cwd=folder)
            os.close(slave)
            out = b""

            def until(text, count):
                nonlocal out
                while out.count(text) < count:
                    ready, _, _ = select.select([master], [], [], 10)
                    if not ready:
                        raise SystemExit("workload 6: the terminal stopped answering")
                    out += os.read(master, 65536)
            until(b"#########################################\r\n", 2)
            for i in range(changes):
                os.write(master, dialogue)
                until(b"2 - Dzialalnosc gospodarcza", i + 1)
                started = time.perf_counter()
                os.write(master, b"1\r\n")
                until(confirmation, i + 1)
                if not traced:
                    waits.append(time.perf_counter() - started)
                os.write(master, b"\r\n")
            os.write(master, b"z\r\n")
            proc.wait()
            os.close(master)
            if traced:
                with open(log) as f:
                    syncs.append(sum(1 for line in f if re.search(r"f(data)?sync\(", line)))
                os.remove(log)
            shutil.copyfile(os.path.join(self.scratch, "register-100000.dat"),
                            os.path.join(folder, "dane.dat"))
        wait = statistics.median(waits)
        per_change = (syncs[0] / changes) if syncs else float("nan")
        self.rows.append(("6. a change typed at a terminal: wait for its confirmation", wait, None,
                          None, "one sync"))
        print(f"6. a change typed at a terminal, {changes} in a session: {wait * 1000:.2f} ms from "
              f"its last Enter to its confirmation ({run_range(waits)}); "
              f"{per_change:.2f} syncs a change (the run's {syncs[0] if syncs else '?'}, "
              f"its save's included)", flush=True)

    def first_menu_and_end(self, exe, folder):
        """Seconds from the start until the whole first menu is on a pipe, and
        from the Z to the end of the run."""
        os.sync()
        env = None if self.locales[0] is None else dict(os.environ, LANG=self.locales[0],
                                                        LC_ALL=self.locales[0])
        menu_end = b"#" * 41 + b"\r\n"
        started = time.perf_counter()
        proc = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=folder,
                                env=env)
        out = b""
        while out.count(menu_end) < 2:
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                raise SystemExit(f"{exe} ended before its first menu")
            out += chunk
        menu = time.perf_counter() - started
        zed = time.perf_counter()
        proc.stdin.write(b"z\n")
        proc.stdin.close()
        while os.read(proc.stdout.fileno(), 65536):
            pass
        proc.wait()
        end = time.perf_counter() - zed
        proc.stdout.close()
        if proc.returncode != 0:
            raise SystemExit(f"{exe} failed with {proc.returncode}")
        return menu, end

    def workload_7(self):
        count = 1_000_000
        folder = self.folder(f"w1-{count}")
        master = self.register(folder, count)
        theirs = self.before_in(folder) if self.before else None
        mine, before = [], []
        for _ in range(self.repeat):
            mine.append(self.first_menu_and_end(os.path.join(folder, "pracownicy"), folder))
            if theirs:
                before.append(self.first_menu_and_end(theirs, folder))
        self.check_saved(master, folder)
        if before:
            self.beside("7. the first menu of 1,000,000", [m[0] for m in mine],
                        [b[0] for b in before], "within 0.5x")
            self.beside("7. from Z to the end of the run", [m[1] for m in mine],
                        [b[1] for b in before], "within 0.5x")
        else:
            print(f"7. the first menu of {count:,}: {statistics.median(m[0] for m in mine) * 1000:.1f}"
                  f" ms; from Z to the end {statistics.median(m[1] for m in mine) * 1000:.1f} ms",
                  flush=True)

    def workload_8(self):
        """A million employees in forms that a save writes otherwise: every
        entry encoded again. Both builds must save the same bytes."""
        count = 1_000_000
        master = os.path.join(self.scratch, f"odd-{count}.dat")
        if not os.path.exists(master):
            subprocess.run([self.generator, str(count), master, "1", "--odd"], check=True)
        quit_ = self.script("quit.txt", b"z\n")
        mine_folder = self.folder("w8")
        runs, before = [], []
        saved = {}
        their_folder = None
        if self.before:
            their_folder = os.path.join(self.scratch, "w8-before")
            os.makedirs(their_folder, exist_ok=True)
            theirs = self.before_in(their_folder)
        for _ in range(self.repeat):
            shutil.copyfile(master, os.path.join(mine_folder, "dane.dat"))
            runs.append(self.program(mine_folder, quit_)[0])
            saved["mine"] = os.path.join(mine_folder, "dane.dat")
            if their_folder:
                shutil.copyfile(master, os.path.join(their_folder, "dane.dat"))
                before.append(timed([theirs], quit_, os.devnull, their_folder, self.locales[0])[0])
        if their_folder:
            if not filecmp.cmp(saved["mine"], os.path.join(their_folder, "dane.dat"),
                               shallow=False):
                raise SystemExit("workload 8: the save differs from the build before's")
            self.beside(f"8. load and save {count:,} in other forms", runs, before, "faster")
        else:
            print(f"8. load and save {count:,} in other forms: "
                  f"{statistics.median(runs) * 1000:.1f} ms", flush=True)

    def workload_4(self):
        count = 100_000
        folder = self.folder("w4")
        self.register(folder, count)
        stdin = self.script("browse.txt", b"p\n" + b"\n" * count + b"z\n")
        quit_ = self.script("quit.txt", b"z\n")
        out = os.path.join(self.scratch, "w4-output.txt")
        self.program(folder, stdin, out)
        size = os.path.getsize(out)
        # The load and the save of the register are timed alone as well, so
        # that the output's own speed can be set beside cat's.
        theirs = self.before_in(folder) if self.before else None
        runs, before = [], []
        for _ in range(self.repeat):
            runs.append((self.program(folder, stdin)[0], self.program(folder, quit_)[0]))
            if theirs:
                before.append(timed([theirs], stdin, os.devnull, folder, self.locales[0])[0])
        if before:
            self.beside(f"4. browse {count:,} cards, whole run", [r[0] for r in runs], before)
        program = statistics.median(r[0] for r in runs)
        browse = statistics.median(r[0] - r[1] for r in runs)
        floor, _ = median_of(self.repeat, lambda: timed(["cat", out]))
        self.report(f"4. browse {count:,} cards ({size / 1e6:.0f} MB out), whole run", program,
                    floor, "-")
        self.report("   browsing alone (whole run less load and save)", browse, floor,
                    "<= 4x cat")
        os.remove(out)

    def workload_5(self):
        # A run on an empty register shows what every run costs whatever its
        # size (starting the process, the flushes of the file and its folder).
        # The sizes take turns with each other and with their floors.
        empty = self.empty_register()
        quit_ = self.script("quit-0.txt", b"z\n")
        counts = (100_000, 1_000_000, 4_000_000)
        places = {}
        for count in counts:
            folder = self.folder(f"w1-{count}")
            places[count] = (folder, self.register(folder, count))
        fixed, programs, floors = [], {c: [] for c in counts}, {c: [] for c in counts}
        for _ in range(self.repeat):
            fixed.append(self.program(empty, quit_)[0])
            for count in counts:
                folder, master = places[count]
                programs[count].append(self.program(folder, quit_)[0])
                floors[count].append(self.floor(master, folder))
        for folder, master in places.values():
            self.check_saved(master, folder)
        fixed = statistics.median(fixed)
        per, net = {}, {}
        for count in counts:
            seconds = statistics.median(programs[count])
            floor = statistics.median(floors[count])
            per[count] = seconds / count
            net[count] = (seconds - fixed) / count
            memory = self.memory_per_employee(places[count][0], count)
            target = {100_000: " (target <= 1.6)", 4_000_000: " (target <= 2)"}.get(count, "")
            memory_target = "<= 120 B" if count < 1_000_000 else "<= 80 B, goal 64 B"
            self.rows.append((f"5. load and save {count:,}", seconds, floor, seconds / floor,
                              target.strip(" ()")))
            ratios = [r / f for r, f in zip(programs[count], floors[count])]
            print(f"5. load and save {count:,}: {seconds * 1000:.0f} ms, floor {floor * 1000:.0f} ms, "
                  f"ratio {seconds / floor:.2f}{target}; runs {run_range(programs[count])}, floors "
                  f"{run_range(floors[count])}, each run to its own floor {min(ratios):.2f}-"
                  f"{max(ratios):.2f}; {per[count] * 1e9:.0f} ns per employee, "
                  f"{net[count] * 1e9:.0f} ns beyond the empty register's {fixed * 1000:.1f} ms; "
                  f"peak memory {memory:.0f} bytes per employee ({memory_target})", flush=True)
            self.rows.append((f"5. peak memory per employee at {count:,}", memory, None, None,
                              memory_target))
        spread = max(per.values()) / min(per.values())
        self.rows.append(("5. scaling spread (max/min ns per employee)", spread, None, None,
                          "<= 1.3"))
        print(f"   spread {spread:.2f} (target <= 1.3); beyond the empty register's run "
              f"{max(net.values()) / min(net.values()):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--scratch")
    parser.add_argument("--only", default="12345678")
    parser.add_argument("--before", help="another build whose workloads take turns with this one's")
    parser.add_argument("--locale", action="append", dest="locales",
                        help="LANG and LC_ALL of the runs; give several to compare them")
    args = parser.parse_args()
    scratch = args.scratch or tempfile.mkdtemp(prefix="pracownicy-bench-", dir="/var/tmp")
    bench = Bench(os.path.abspath(args.build), scratch, args.repeat, args.locales,
                  os.path.abspath(args.before) if args.before else None)
    try:
        if "1" in args.only or "2" in args.only:
            bench.workload_1_and_2()
        if "3" in args.only:
            bench.workload_3()
        if "4" in args.only:
            bench.workload_4()
        if "5" in args.only:
            bench.workload_5()
        if "6" in args.only:
            bench.workload_6()
        if "7" in args.only:
            bench.workload_7()
        if "8" in args.only:
            bench.workload_8()
        bench.compare()
    finally:
        if not args.scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
