"""Faults around the save: the process killed while it writes a large register,
two copies saving at the same time, standard output on a full device.

Every case ends with the data file holding one complete register, the one the
program started from or the one it saved, never a mix, and a later run that
loads it. A kill leaves the new file of the interrupted save behind
(dane.dat.<pid>.tmp): nothing removes it, and it harms nothing.

The kill test spreads half of its kills over the whole run and aims the other
half at the save: from the moment the new file appears. A kill that leaves the
new file behind landed inside the save, and at least one must. The moments
come from a seed, printed with the outcome; PRACOWNICY_KILL_SEED repeats a
run. PRACOWNICY_KILL_REPEATS sets how many kills the test makes (20 by
default), PRACOWNICY_KILL_EMPLOYEES the size of the register (200000).
"""

import os
import random
import re
import signal
import subprocess
import sys
import time
import unittest

import datafile as f
from harness import DATA, LAUNCHER, Case, Folder, clean_env, leftovers, typed
from screens import MENU

REPEATS = int(os.environ.get("PRACOWNICY_KILL_REPEATS", "20"))
EMPLOYEES = int(os.environ.get("PRACOWNICY_KILL_EMPLOYEES", "200000"))
SEED = int(os.environ.get("PRACOWNICY_KILL_SEED") or random.randrange(1 << 32))
TEMPORARY = re.compile(re.escape(DATA) + r"\.\d+\.tmp\Z")


def adding(first: bytes):
    """A session that adds one employee and quits, and the record it adds."""
    session = b"d\r\n" + typed(first, b"Nowak", b"2010", b"1", b"1", b"") + b"z\r\n"
    return session, f.entry(f.record(1.0, first, b"Nowak", 2010, 0))


def register_of(entries):
    return f.SIGNATURE + f.BEGIN + b"".join(entries) + f.END


def large_register(count):
    return [f.entry(f.record(float(i % 300) + 0.5, b"Imie%d" % i, b"Nazwisko%d" % i,
                             1990 + i % 30, i % 2)) for i in range(count)]


def start(folder: Folder):
    return subprocess.Popen(LAUNCHER + [folder.exe], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=clean_env())


def started(folder: Folder):
    """The program started and showing its first menu: the load is over and
    it waits for its first answer."""
    proc = start(folder)
    shown = b""
    while not shown.endswith(MENU):
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            error = proc.stderr.read()
            proc.wait()
            for stream in (proc.stdin, proc.stdout, proc.stderr):
                stream.close()
            raise AssertionError(b"no menu: " + shown[-200:] + error)
        shown += chunk
    return proc


def temporary_files(folder: Folder):
    return [name for name in leftovers(folder) if TEMPORARY.match(name)]


def wait_for_temporary(folder: Folder, proc, limit: float):
    """Waits until the save's new file appears or the process ends; returns
    how long it took."""
    began = time.monotonic()
    while not temporary_files(folder) and proc.poll() is None:
        if time.monotonic() - began > limit:
            raise AssertionError("the save's new file never appeared")
        time.sleep(0.0005)
    return time.monotonic() - began


class KillDuringSaveTest(Case):
    def test_a_kill_at_any_moment_leaves_the_old_or_the_new_register(self):
        rng = random.Random(SEED)
        entries = large_register(EMPLOYEES)
        session, added = adding(b"Nowy")
        old, new = register_of(entries), register_of(entries + [added])
        folder = Folder()
        tally = {"old": 0, "new": 0, "inside the save": 0}
        try:
            # One run to its end measures the moments to aim at: the whole
            # span from the answers to the end, and the save within it, from
            # the appearance of the new file.
            folder.write_data(old)
            proc = started(folder)
            began = time.monotonic()
            proc.stdin.write(session)
            proc.stdin.close()
            wait_for_temporary(folder, proc, 60)
            saving = time.monotonic()
            proc.stdout.read()
            proc.wait()
            span, save = time.monotonic() - began, time.monotonic() - saving
            proc.stdout.close()
            self.assertEqual(proc.stderr.read(), b"")
            proc.stderr.close()
            self.assertEqual((proc.returncode, folder.read_data()), (0, new))

            for repeat in range(REPEATS):
                with self.subTest(repeat=repeat, seed=SEED):
                    aimed = repeat % 2 == 1
                    folder.write_data(old)
                    proc = started(folder)
                    proc.stdin.write(session)
                    proc.stdin.close()
                    if aimed:
                        wait_for_temporary(folder, proc, 60)
                        time.sleep(rng.uniform(0, save))
                    else:
                        time.sleep(rng.uniform(0, span))
                    proc.send_signal(signal.SIGKILL)
                    proc.wait()  # once reaped, it holds no file and no lock
                    proc.stdout.close()
                    proc.stderr.close()
                    self.assertIn(proc.returncode, (0, -signal.SIGKILL))
                    left = leftovers(folder)
                    self.assertEqual(temporary_files(folder), left)
                    tally["inside the save"] += bool(left)

                    saved = folder.read_data()
                    self.assertIn(saved, (old, new), "a damaged register")
                    tally["old" if saved == old else "new"] += 1
                    # A later run loads it, is not locked out by the killed
                    # one, and saves back the same register.
                    later = folder.run(b"z\r\n")
                    self.assertEqual((later.status, later.stderr), (0, b""))
                    self.assertEqual(later.dane, saved)
                    for name in left:
                        os.remove(os.path.join(folder.path, name))
            self.assertGreater(tally["inside the save"], 0,
                               f"no kill landed inside the save (seed {SEED})")
        finally:
            folder.close()
            print(f"\n{REPEATS} kills over {EMPLOYEES} employees, seed {SEED} "
                  f"(PRACOWNICY_KILL_SEED): {tally}", file=sys.stderr)


class TwoCopiesTest(Case):
    def test_two_copies_saving_at_once_leave_one_complete_register(self):
        rng = random.Random()
        entries = large_register(20000)
        session_a, added_a = adding(b"Pierwszy")
        session_b, added_b = adding(b"Drugi")
        old = register_of(entries)
        # A copy may start after the other has saved and then keeps its employee.
        registers = {(): old, ("a",): register_of(entries + [added_a]),
                     ("b",): register_of(entries + [added_b]),
                     ("a", "b"): register_of(entries + [added_a, added_b]),
                     ("b", "a"): register_of(entries + [added_b, added_a])}
        folder = Folder()
        tally = {0: 0, 1: 0, 2: 0}
        try:
            for repeat in range(10):
                with self.subTest(repeat=repeat):
                    folder.write_data(old)
                    first = start(folder)
                    time.sleep(rng.uniform(0, 0.05))
                    second = start(folder)
                    results = {"a": first.communicate(session_a),
                               "b": second.communicate(session_b)}
                    statuses = {"a": first.returncode, "b": second.returncode}
                    for copy, (_, err) in results.items():
                        if statuses[copy] == 0:
                            self.assertEqual(err, b"")
                        else:
                            self.assertEqual(statuses[copy], 1, err)
                            self.assertRegex(err, rb"\AException (EFOpenError|EFCreateError) in "
                                             rb"module .* at [0-9A-F]{8}\.\r\nCannot (open|create)"
                                             rb" file \".*\"\. Resource temporarily unavailable"
                                             rb"\.\r\n\r\n\Z")
                    done = [copy for copy in statuses if statuses[copy] == 0]
                    tally[len(done)] += 1
                    # One complete register, holding only what copies that ended
                    # normally added; the old one only when neither did.
                    saved = folder.read_data()
                    self.assertIn(saved, registers.values(), "not one complete register")
                    holds = next(k for k, v in registers.items() if v == saved)
                    self.assertTrue(set(holds) <= set(done), (holds, statuses))
                    self.assertEqual(bool(holds), bool(done), (holds, statuses))
                    self.assertEqual(leftovers(folder), [])
        finally:
            folder.close()
            print(f"\ncopies that saved, by count: {tally}", file=sys.stderr)


class FullOutputTest(Case):
    def test_output_on_a_full_device_stops_before_the_save(self):
        folder = Folder()
        try:
            folder.write_data(f.JAN_FILE)
            session, _ = adding(b"Nowy")
            with open("/dev/full", "wb") as full:
                result = folder.run(session, stdout_file=full)
            self.assertReport(result, "EInOutError", "I/O error 28.")
            self.assertEqual(folder.read_data(), f.JAN_FILE)
            self.assertEqual(leftovers(folder), [])
        finally:
            folder.close()


if __name__ == "__main__":
    unittest.main()
