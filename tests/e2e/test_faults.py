"""Faults around the save: the process killed while it writes a large register,
two copies saving at the same time, standard output on a full device.

Every case ends with the data file holding one complete register, the one the
program started from or the one it saved, never a mix, and a later run that
loads it. A kill leaves the new file of the interrupted save behind
(dane.dat.<pid>.<random>.tmp), which harms nothing: the next save removes it;
and the journal of the changes that the killed run confirmed, which the next
start applies.

The kill test spreads half of its kills over the whole run and aims the other
half at the save: from the moment the new file appears, the first of them at
once, the others within the quickest of three measured saves. A kill that
leaves the new file behind landed inside the save, and at least one must. The moments
come from a seed, printed with the outcome; PRACOWNICY_KILL_SEED repeats a
run. PRACOWNICY_KILL_REPEATS sets how many kills the test makes (20 by
default), PRACOWNICY_KILL_EMPLOYEES the size of the register (200000).
"""

import os
import pty
import random
import re
import resource
import select
import signal
import subprocess
import sys
import time
import tty
import unittest

import datafile as f
from harness import (Case, DATA, Folder, JOURNAL, LAUNCHER, MODULE, POSIX_ONLY, POSIX_TEXTS,
                     SANITIZED, SHARING_VIOLATION, WINDOWS, clean_env, differs, leftovers,
                     read_screens, silent_wine_start, typed)
from screens import CLEAR, MENU, add_failed, add_ok, add_prompts, recovered

REPEATS = int(os.environ.get("PRACOWNICY_KILL_REPEATS", "20"))
EMPLOYEES = int(os.environ.get("PRACOWNICY_KILL_EMPLOYEES", "200000"))
SEED = int(os.environ.get("PRACOWNICY_KILL_SEED") or random.randrange(1 << 32))
TEMPORARY = re.compile(re.escape(DATA) + r"\.\d+\.[0-9a-f]+\.tmp\Z")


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
    it waits for its first answer. A start that Wine ends before the program
    writes a byte is given again, as harness.silent_wine_start says."""
    while True:
        proc = start(folder)
        try:
            read_screens(proc, MENU, timeout=120)
            return proc
        except AssertionError:
            proc.kill()
            proc.wait()
            error = proc.stderr.read()
            for stream in (proc.stdin, proc.stdout, proc.stderr):
                stream.close()
            if not silent_wine_start(b"", error, proc.returncode, MODULE):
                raise


# The journal's file while it is being made, before it takes its name.
JOURNAL_TEMPORARY = re.compile(re.escape(JOURNAL) + r"\.\d+\.[0-9a-f]{8}\.tmp$")


def temporary_files(folder: Folder):
    return [name for name in leftovers(folder) if TEMPORARY.match(name)]


def wait_for_temporary(folder: Folder, proc, limit: float, present: bool = True):
    """Waits until the save's new file appears (or, with present False, has
    gone) or the process ends; returns how long it took."""
    began = time.monotonic()
    while bool(temporary_files(folder)) != present and proc.poll() is None:
        if time.monotonic() - began > limit:
            raise AssertionError("the save's new file never appeared")
        time.sleep(0.0002)
    return time.monotonic() - began


class KillDuringSaveTest(Case):
    def test_a_kill_at_any_moment_leaves_the_old_or_the_new_register(self):
        rng = random.Random(SEED)
        entries = large_register(EMPLOYEES)
        session, added = adding(b"Nowy")
        old, new = register_of(entries), register_of(entries + [added])
        folder = Folder()
        tally = {"old": 0, "new": 0, "inside the save": 0}
        span = save = 0.0
        try:
            # Runs to their end measure the moments to aim at: the whole span
            # from the answers to the end, and the save within it, from the
            # appearance of the new file to its rename. The first save into a
            # fresh folder is often several times slower than the next ones,
            # so the quickest of three is taken.
            span, save = self.measured(folder, session, old, new)

            for repeat in range(REPEATS):
                with self.subTest(repeat=repeat, seed=SEED):
                    aimed = repeat % 2 == 1
                    folder.write_data(old)
                    proc = started(folder)
                    proc.stdin.write(session)
                    proc.stdin.close()
                    if aimed:
                        # The first aimed kill comes as soon as the new file
                        # is seen, so that one lands inside even a save
                        # quicker than the test's own steps.
                        wait_for_temporary(folder, proc, 60)
                        if repeat > 1:
                            time.sleep(rng.uniform(0, save))
                    else:
                        time.sleep(rng.uniform(0, span))
                    proc.send_signal(signal.SIGKILL)
                    proc.wait()  # once reaped, it holds no file and no lock
                    proc.stdout.close()
                    proc.stderr.close()
                    self.assertIn(proc.returncode, (0, -signal.SIGKILL))
                    # Besides the journal, a kill can leave the new file of
                    # the save or that of the journal being made.
                    making = [name for name in leftovers(folder)
                              if JOURNAL_TEMPORARY.match(name)]
                    left = [name for name in leftovers(folder)
                            if name != JOURNAL and name not in making]
                    journaled = JOURNAL in leftovers(folder)
                    self.assertEqual(temporary_files(folder), left)
                    tally["inside the save"] += bool(left)

                    saved = folder.read_data()
                    self.assertIn(saved, (old, new), "a damaged register")
                    tally["old" if saved == old else "new"] += 1
                    # A later run loads it, is not locked out by the killed
                    # one, brings back a change the killed one journaled
                    # (in a journal being made too, once it was whole),
                    # saves and removes what the killed one left.
                    later = folder.run(b"z\r\n")
                    self.assertEqual((later.status, later.stderr), (0, b""))
                    if making and not journaled:
                        self.assertIn(later.dane, (new, saved))
                    else:
                        self.assertEqual(later.dane, new if journaled else saved)
                    self.assertEqual(leftovers(folder), [])
            self.assertGreater(tally["inside the save"], 0,
                               f"no kill landed inside the save (seed {SEED})")
        finally:
            folder.close()
            print(f"\n{REPEATS} kills over {EMPLOYEES} employees, seed {SEED} "
                  f"(PRACOWNICY_KILL_SEED), the save's new file seen for "
                  f"{save * 1000:.1f} ms: {tally}", file=sys.stderr)


    def measured(self, folder: Folder, session: bytes, old: bytes, new: bytes):
        """The quickest span and save of three whole runs."""
        spans, saves = [], []
        for _ in range(3):
            folder.write_data(old)
            proc = started(folder)
            began = time.monotonic()
            proc.stdin.write(session)
            proc.stdin.close()
            wait_for_temporary(folder, proc, 60)
            saves.append(wait_for_temporary(folder, proc, 60, present=False))
            proc.stdout.read()
            proc.wait()
            spans.append(time.monotonic() - began)
            proc.stdout.close()
            self.assertEqual(proc.stderr.read(), b"")
            proc.stderr.close()
            self.assertEqual((proc.returncode, folder.read_data()), (0, new))
        return min(spans), min(saves)


class TwoCopiesTest(Case):
    @differs(POSIX_TEXTS, 'the text of a refused lock')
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
                                             rb" file \".*\"\. " + SHARING_VIOLATION.encode() +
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
    @differs(POSIX_TEXTS, 'ENOSPC, 28')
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


def read_until(stream, ending: bytes, limit: float = 20) -> bytes:
    """What the program writes up to and including `ending`."""
    shown = b""
    while not shown.endswith(ending):
        if not select.select([stream], [], [], limit)[0]:
            raise AssertionError(b"no " + ending[-60:] + b" after " + shown[-200:])
        chunk = os.read(stream.fileno() if hasattr(stream, "fileno") else stream, 65536)
        if not chunk:
            raise AssertionError(b"output ended after " + shown[-200:])
        shown += chunk
    return shown


ANNA = (1.0, b"Anna", b"Nowak", 2010, 0)
BOGDAN = (1.0, b"Bogdan", b"Nowak", 2010, 0)


class TwoClerksTest(Case):
    @differs(POSIX_TEXTS, 'the text of a refused lock')
    def test_a_second_copy_is_refused_while_the_first_runs(self):
        session_a, _ = adding(b"Anna")
        session_b, _ = adding(b"Bogdan")
        for before in [None, f.JAN_FILE]:
            with self.subTest(file="none" if before is None else "one employee"):
                folder = Folder()
                self.addCleanup(folder.close)
                if before is not None:
                    folder.write_data(before)
                first = started(folder)
                second = folder.run(session_b)
                self.assertEqual(second.stdout, b"")
                self.assertReport(second, "EFOpenError", f'Cannot open file "{folder.data_path}". '
                                  f"{SHARING_VIOLATION}.")
                self.assertEqual(second.dane, before)
                _, err = first.communicate(session_a)
                self.assertEqual((first.returncode, err), (0, b""))
                people = ([f.JAN] if before is not None else []) + [ANNA]
                self.assertEqual(folder.read_data(), f.employees(*people))
                self.assertEqual(leftovers(folder), [])


class HangUpTest(Case):
    """A hang-up (SIGHUP, or a terminal that is gone) and SIGTERM end the run
    as the end of input does: every complete employee is saved."""

    SESSION = (b"d\r\n" + typed(b"Anna", b"Nowak", b"2010", b"1", b"1", b"")
               + b"d\r\n" + typed(b"Bogdan"))  # the last name is never given

    def in_terminal(self, folder: Folder):
        """The program on a terminal of its own, at the last-name prompt of
        its second dialogue; returns the process and the terminal's side."""
        master, slave = pty.openpty()
        tty.setraw(slave)
        proc = subprocess.Popen(LAUNCHER + [folder.exe], stdin=slave, stdout=slave,
                                stderr=subprocess.PIPE, env=clean_env(), start_new_session=True)
        os.close(slave)
        read_until(master, MENU)
        os.write(master, self.SESSION)
        read_until(master, MENU + CLEAR + add_prompts(2))
        return proc, master

    @differs(POSIX_ONLY, 'a terminal and SIGHUP')
    def test_hang_up_saves_every_complete_employee(self):
        for how in ["SIGHUP", "terminal closed", "terminal closed and SIGHUP"]:
            with self.subTest(how):
                folder = Folder()
                self.addCleanup(folder.close)
                folder.write_data(f.JAN_FILE)
                proc, master = self.in_terminal(folder)
                if how != "SIGHUP":
                    os.close(master)
                if how != "terminal closed":
                    proc.send_signal(signal.SIGHUP)
                _, err = proc.communicate(timeout=20)
                if how == "SIGHUP":
                    os.close(master)
                self.assertEqual((proc.returncode, err), (0, b""))
                self.assertEqual(folder.read_data(), f.employees(f.JAN, ANNA))
                self.assertEqual(leftovers(folder), [])

    def piped(self):
        """A folder holding Jan's register and the program started there on a
        pipe, the session written to it."""
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write_data(f.JAN_FILE)
        proc = start(folder)
        proc.stdin.write(self.SESSION)
        proc.stdin.flush()
        return folder, proc

    @differs(POSIX_ONLY, 'SIGTERM, which Wine does not pass on as an event')
    def test_terminate_ends_the_run_as_the_end_of_input(self):
        folder, proc = self.piped()
        shown = read_until(proc.stdout, MENU + add_ok() + MENU + CLEAR + add_prompts(2))
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=20)
        proc.stdin.close()
        # No screen after the request: the half-answered dialogue ends as at
        # the end of input, unseen, and the register is saved.
        self.assertBytes(shown + out, MENU + add_ok() + MENU + CLEAR + add_prompts(2))
        self.assertEqual((proc.returncode, err), (0, b""))
        self.assertEqual(folder.read_data(), f.employees(f.JAN, ANNA))

    @differs(POSIX_ONLY, 'the exit status of SIGINT')
    def test_interrupt_ends_at_once_without_a_save(self):
        folder, proc = self.piped()
        read_until(proc.stdout, MENU + CLEAR + add_prompts(2))
        proc.send_signal(signal.SIGINT)
        _, err = proc.communicate(timeout=20)
        self.assertEqual((proc.returncode, err), (-signal.SIGINT, b""))
        self.assertEqual(folder.read_data(), f.JAN_FILE)
        # Anna's add was finished before the program waited: the journal has
        # it, and the next start brings it back.
        self.assertEqual(leftovers(folder), [JOURNAL])
        result = folder.run(b"z\r\n")
        self.assertSession(result, MENU + recovered(1))
        self.assertEqual(result.dane, f.employees(f.JAN, ANNA))

    @differs(POSIX_ONLY, 'O_NONBLOCK')
    def test_a_standard_input_that_does_not_block_is_waited_for(self):
        folder = Folder()
        self.addCleanup(folder.close)
        reading, writing = os.pipe()
        os.set_blocking(reading, False)
        proc = subprocess.Popen(LAUNCHER + [folder.exe], stdin=reading, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=clean_env())
        os.close(reading)
        read_until(proc.stdout, MENU)
        time.sleep(0.5)  # the first read finds nothing
        session, _ = adding(b"Anna")
        os.write(writing, session)
        os.close(writing)
        out, err = proc.communicate(timeout=20)
        self.assertEqual((proc.returncode, err), (0, b""))
        self.assertBytes(out, add_ok() + MENU)
        self.assertEqual(folder.read_data(), f.employees(ANNA))


class SignalDuringSaveTest(Case):
    """SIGTERM and SIGHUP during the save let it finish; SIGINT rolls it back.
    No new file is left behind either way."""

    @differs(POSIX_ONLY, 'SIGTERM and SIGHUP, which Wine does not pass on as events')
    def test_signals_during_the_save(self):
        entries = large_register(EMPLOYEES)
        session, added = adding(b"Nowy")
        old, new = register_of(entries), register_of(entries + [added])
        for sig in [signal.SIGTERM, signal.SIGHUP, signal.SIGINT]:
            with self.subTest(signal=sig.name):
                folder = Folder()
                self.addCleanup(folder.close)
                inside = 0
                for _ in range(5):  # until one signal lands inside the save
                    folder.write_data(old)
                    proc = started(folder)
                    proc.stdin.write(session)
                    proc.stdin.close()
                    wait_for_temporary(folder, proc, 60)
                    proc.send_signal(sig)
                    proc.stdout.read()
                    err = proc.stderr.read()
                    proc.wait()
                    proc.stdout.close()
                    proc.stderr.close()
                    self.assertEqual(err, b"")
                    if sig == signal.SIGINT and proc.returncode == -sig:
                        # Rolled back: the journal keeps the confirmed add,
                        # and the next start brings it back.
                        self.assertEqual(folder.read_data(), old)
                        self.assertEqual(leftovers(folder), [JOURNAL])
                        later = folder.run(b"z\r\n")
                        self.assertEqual((later.status, later.dane), (0, new))
                        self.assertEqual(leftovers(folder), [])
                        inside += 1
                    else:
                        self.assertEqual(leftovers(folder), [])
                        self.assertEqual((proc.returncode, folder.read_data()), (0, new))
                        inside += sig != signal.SIGINT
                    if inside:
                        break
                self.assertGreater(inside, 0, "no signal landed inside the save")

    @differs(POSIX_ONLY, 'POSIX process numbers')
    def test_new_files_of_ended_processes_go_at_the_next_save(self):
        folder = Folder()
        self.addCleanup(folder.close)
        ended = subprocess.Popen(["true"])
        ended.wait()
        names = {f"{DATA}.{ended.pid}.tmp": False,  # its process has ended: removed
                 f"{JOURNAL}.{ended.pid}.tmp": False,  # so has a journal's being made
                 f"{DATA}.{os.getpid()}.tmp": True,  # its process runs
                 f"{DATA}.x{ended.pid}.tmp": True, f"{DATA}.{ended.pid}.tmp.1": True,
                 f"{DATA}.XyZ123": True,
                 # A journal set aside, and one's look-alikes, are never touched.
                 f"{JOURNAL}.odlozony.1": True, f"{JOURNAL}.odlozony.{ended.pid}.tmp": True}
        for name in names:
            with open(os.path.join(folder.path, name), "wb") as leftover:
                leftover.write(b"left")
        result = folder.run(b"z\r\n")
        self.assertEqual((result.status, result.dane), (0, f.EMPTY))
        self.assertEqual(leftovers(folder), sorted(name for name, kept in names.items() if kept))

    @differs(POSIX_ONLY, "the shell's process number")
    def test_a_file_at_a_name_of_this_process_is_never_taken(self):
        # A file at the name that saves of an earlier version gave this
        # process's new file, and a link planted there: the save makes its
        # new file under a name of its own, and neither is opened, followed
        # or removed (a process of that number still runs: this one).
        for planted in ("echo left >", "ln -s /nonexistent/target"):
            with self.subTest(planted):
                folder = Folder()
                self.addCleanup(folder.close)
                script = f'{planted} {folder.data_path}.$$.tmp && exec {folder.exe}'
                proc = subprocess.run(["sh", "-c", script], input=b"z\r\n",
                                      capture_output=True)
                self.assertEqual((proc.returncode, proc.stderr), (0, b""))
                self.assertEqual(folder.read_data(), f.EMPTY)
                self.assertEqual(len(leftovers(folder)), 1)
                self.assertRegex(leftovers(folder)[0], re.escape(DATA) + r"\.\d+\.tmp")


class OutOfMemoryTest(Case):
    def test_a_name_larger_than_memory_is_refused_and_the_session_goes_on(self):
        if WINDOWS or SANITIZED:
            self.skipTest("AddressSanitizer cannot start under a limit of the address space")
        name = b"x" * (200 << 20)

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (150 << 20, 150 << 20))
        folder = Folder()
        self.addCleanup(folder.close)
        session = (b"d\r\n" + typed(b"Anna", b"Nowak", b"2010", b"1", b"1", b"")
                   + b"d\r\n" + name + b"\r\n\r\n"
                   + b"d\r\n" + typed(b"Bogdan", b"Nowak", b"2010", b"1", b"1", b"") + b"z\r\n")
        result = folder.run(session, preexec_fn=limit)
        self.assertSession(result, MENU + add_ok() + MENU + add_failed("Out of memory", 1) + MENU
                           + add_ok() + MENU)
        self.assertEqual(result.dane, f.employees(ANNA, BOGDAN))


if __name__ == "__main__":
    unittest.main()
