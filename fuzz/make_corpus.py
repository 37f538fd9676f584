#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under fuzz/corpus/<target>/:
data files, sessions and number texts like those of the end-to-end tests.

Run from anywhere: python3 fuzz/make_corpus.py. Existing seeds of the same
name are overwritten; the minimised corpus that fuzzing adds stays.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import datafile as f  # noqa: E402


def typed(*answers):
    return b"".join(a + b"\r\n" for a in answers)


JAN = f.record(160.0, b"Jan", b"Kowalski", 2010, 0)

FILES = {
    "empty": f.EMPTY,
    "jan": f.JAN_FILE,
    "wide_forms": f.register(f.entry(f.BEGIN + f.extended(160.0) + f.long(b"Jan")
                                     + f.utf16("Kowalski") + f.int32(2010) + f.int16(0) + f.END)),
    "polish": f.employees((170.5, b"\xa3ukasz", b"\xb3\xb9\xea", 1999, 1)),
    "utf8_outside": f.register(f.entry(f.BEGIN + f.extended(1.0) + f.utf16("Zo\u00eb\U0001F600")
                                       + f.utf8("\u0141\u00f3d\u017a \u4e2d".encode())
                                       + f.int16(2010) + f.int8(0) + f.END)),
    "two_in_entry": f.register(f.entry(JAN, JAN), f.entry()),
    "class_and_tail": f.register(f.entry(JAN, class_name=b"TKtos")) + b"\x01garbage",
    "hours_integers": f.register(f.entry(
        f.record(None, b"A", b"B", 1, 0, hours_tag=f.int8(-96)),
        f.record(None, b"C", b"D", -129, 256, hours_tag=f.int64(1 << 62)),
        f.record(None, b"E", b"F", 32768, -1, hours_tag=f.int32(100000)))),
    "hours_special": f.employees((float("inf"), b"A", b"B", 2000, 0),
                                 (float("nan"), b"C", b"D", 2000, 1),
                                 (5e-324, b"E", b"F", 2000, 0), (-0.0, b"G", b"H", 2000, 1),
                                 (1.7976931348623157e308, b"I", b"J", 2000, 0)),
    "hours_overflow": f.register(f.entry(f.record(
        None, b"A", b"B", 1, 0, hours_tag=f.raw_extended(1 << 63, 16383 + 1024)))),
    "hours_unnormal": f.register(f.entry(f.record(
        None, b"A", b"B", 1, 0, hours_tag=f.raw_extended(0x1234, 1)))),
    "long_name": f.employees((1.0, b"x" * 300, b"y" * 255, 2000, 0)),
    "cut": f.JAN_FILE[:40],
    "bad_signature": b"TPF1\x01\x00",
    "negative_length": f.register(f.entry(f.BEGIN + f.extended(1.0) + b"\x0c\xff\xff\xff\xff")),
    "length_past_end": f.register(f.entry(f.BEGIN + f.extended(1.0) + b"\x12\x00\x00\x00\x7f")),
    "unknown_tag": f.register(f.entry(f.BEGIN + b"\x07")),
    # Entries as the writer writes them around ones that it does not.
    "mixed": f.register(f.entry(f.record(*f.JAN)), f.entry(f.record(*f.JAN)),
                        f.entry(f.record(None, b"A", b"B", 1, 0, hours_tag=f.int8(2))),
                        f.entry(f.record(*f.JAN)), f.entry(JAN, JAN), f.entry(),
                        f.entry(f.record(*f.JAN)),
                        f.entry(f.BEGIN + f.extended(1.0) + f.long(b"x" * 300) + f.short(b"B")
                                + f.int16(2010) + f.int8(0) + f.END),
                        f.entry(f.BEGIN + f.extended(1.0) + f.utf8(b"\xc5\x81") + f.short(b"\xb3")
                                + f.int16(2010) + f.int8(0) + f.END),
                        f.entry(f.record(*f.JAN))),
}

ADD = b"d\r\n" + typed(b"Jan", b"Kowalski", b"2010", b"160", b"1", b"")
SESSIONS = {
    "quit": (None, b"z\r\n"),
    "end_of_input": (None, b""),
    "ctrl_z": (None, b"\x1a"),
    "menu_noise": (None, b"x\r\n\r\nxyq!1 \xb3\x00\tk\r\n\r\nz"),
    "add": (None, ADD + b"z\r\n"),
    "add_bare_lf": (None, ADD.replace(b"\r\n", b"\n") + b"z\n"),
    "add_refused": (None, b"d\r\n\r\n\r\n" + b"d\r\n" + typed(b"A", b"B", b"1900", b"")
                    + b"d\r\n" + typed(b"A", b"B", b"2010", b"12,5", b"")
                    + b"d\r\n" + typed(b"A", b"B", b"2010", b"1e400", b"")
                    + b"d\r\n" + typed(b"A", b"B", b"$7DA", b"1", b"3", b"") + b"z\r\n"),
    "add_then_end": (None, b"d\r\nJan\r\nKow"),
    "browse": ("two_in_entry", b"p\r\n\r\n\r\np\r\nz\r\n"),
    "browse_special": ("hours_special", b"p\r\n\r\n\r\n\r\n\r\n\r\nz\r\n"),
    "browse_empty": (None, b"p\r\n\r\nz\r\n"),
    "find": ("two_in_entry", b"i\r\n" + typed(b"Jan", b"Kowalski", b"", b"") + b"z\r\n"),
    "remove_one": ("jan", b"u\r\n" + typed(b"Jan", b"Kowalski", b"") + ADD + b"z\r\n"),
    "remove_two": ("two_in_entry", b"u\r\n" + typed(b"Jan", b"Kowalski", b"") + b"z\r\n"),
    "remove_none": ("polish", b"u\r\n" + typed(b"\xa3ukasz", b"x", b"") + b"z\r\n"),
    "config": ("jan", b"k\r\n\r\nz\r\n"),
    "damaged_file": ("cut", b"z\r\n"),
    "overflowing_file": ("hours_overflow", b"z\r\n"),
    "long_names": ("long_name", b"p\r\n\r\nd\r\n" + typed(b"x" * 400, b"\xa3", b"2000", b".5",
                                                       b"2", b"") + b"z\r\n"),
}

NUMBERS = {
    "year": b"2010", "plus": b"+7", "zeros": b"0012", "dollar": b"$1F", "x": b"x1F",
    "0x": b"0x1f", "min": b"-2147483648", "max": b"2147483647", "past_max": b"2147483648",
    "all_ones": b"$FFFFFFFF", "minus_hex": b"-$10", "blanks": b"  42",
    "hours": b"180.5", "point_half": b".5", "five_point": b"5.", "exp": b"1e2",
    "exp_plus": b"1E+2", "minus_zero": b"-0", "comma": b"180,5", "overflow": b"1e400",
    "underflow": b"1e-400", "exp_only": b"E5", "point": b".", "tiny": b"4.9406564584124654e-324",
    "largest": b"1.7976931348623157E308", "just_over": b"1.797693134862315808e308",
    "fifteen": b"0.333333333333333", "sixteen": b"1234567890123456",
    "long_digits": b"1." + b"0" * 790 + b"1e-5", "midpoint": b"9007199254740993",
    "double_third": struct.pack("<d", 1 / 3), "double_max": struct.pack("<d", 1.7976931348623157e308),
    "double_1e15": struct.pack("<d", 1e15), "double_small": struct.pack("<d", 1e-5),
    "double_subnormal": struct.pack("<d", 5e-324), "double_nan": struct.pack("<Q", 0x7FF8000000000001),
}

# The journal target's register: Jan and Anna Kowalski; its first byte picks
# how the rest becomes a journal (0 whole, 1 entries after the header, 2 entry
# bodies, each after its length byte; 3, 4 and 5 the bodies of 2 left as a
# killed start leaves them).
JOURNAL_REGISTER = f.employees((160.0, b"Jan", b"Kowalski", 2010, 0),
                               (160.0, b"Anna", b"Kowalski", 2010, 0))
JAN_AT, ANNA_AT = f.record_offsets(JOURNAL_REGISTER)
ADDED = b"D" + f.record(1.0, b"Ewa", b"Lis", 2001, 1)
REMOVED = (b"U" + struct.pack("<Q", ANNA_AT) + f.integer(1) + f.text(b"Anna")
           + f.text(b"Kowalski"))
REMOVED_ADDED = (b"U" + struct.pack("<Q", f.FROM_JOURNAL | 0) + f.integer(2) + f.text(b"Ewa")
                 + f.text(b"Lis"))


def bodies(*items):
    return b"".join(bytes([len(body)]) + body for body in items)


JOURNALS = {
    "whole": b"\0" + f.journal(JOURNAL_REGISTER, f.added(1.0, b"Ewa", b"Lis", 2001, 1),
                               f.removed(0, JAN_AT, b"Jan", b"Kowalski")),
    "no_file": b"\0" + f.journal(None, f.added(2.0, b"A", b"B", 1, 0)),
    "done": b"\0" + f.journal(f.EMPTY, f.saved(JOURNAL_REGISTER)),
    "entries": b"\1" + f.added(1.0, b"Ewa", b"Lis", 2001, 1)
               + f.removed(1, ANNA_AT, b"Anna", b"Kowalski")
               + f.added(3.0, b"\xa3ukasz", b"Z", 1999, 0)[:-2],
    "torn_zeros": b"\1" + f.added(1.0, b"Ewa", b"Lis", 2001, 1) + bytes(20),
    "bodies": b"\2" + bodies(ADDED, REMOVED_ADDED, REMOVED, REMOVED, b"Z" + bytes(16), b"Q"),
    "bodies_odd": b"\2" + bodies(ADDED + b"\0", b"U" + bytes(8) + f.integer(-1) + f.text(b"x")
                                 + f.text(b"y"), b"D" + f.record(1.0, b"x" * 200, b"", 1, 300)),
    "left_made": b"\3" + bodies(ADDED, REMOVED),
    "left_aside_before": b"\4" + bodies(ADDED, b"Q", ADDED),
    "left_aside_after": b"\5" + bodies(ADDED, REMOVED, b"U" + bytes(20)),
}


def session_input(file_name, stdin, control=0):
    if file_name is None:
        header = bytes([control, 0, 0])
        return header + stdin
    dane = FILES[file_name]
    return bytes([control]) + struct.pack("<H", len(dane) + 1) + dane + stdin


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed_" + name), "wb") as out:
        out.write(data)


def main():
    for name, data in FILES.items():
        for target in ("loader", "reference"):
            write(target, name, data)
        # The search's target: a name looked for before the file.
        write("search", name, b"\3Jan" + data)
        # The save's target: removals and additions before the file.
        write("save", name, b"\0" + data)
        write("save", name + "_changed", b"\4" + b"\x01\x81\x00\x83" + data)
    for i, (name, (file_name, stdin)) in enumerate(SESSIONS.items()):
        # Alternate the console: whole input at once, or small pieces and a terminal.
        write("session", name, session_input(file_name, stdin, 0 if i % 2 == 0 else 0x80 | 3))
    for name, data in NUMBERS.items():
        write("numbers", name, data)
    for name, data in JOURNALS.items():
        write("journal", name, data)


if __name__ == "__main__":
    main()
