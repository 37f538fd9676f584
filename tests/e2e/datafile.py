"""A small builder of register files, tag by tag."""

import struct

SIGNATURE = b"TPF0"
BEGIN = b"\x01"
END = b"\x00"


def int8(v): return b"\x02" + struct.pack("<b", v)
def int16(v): return b"\x03" + struct.pack("<h", v)
def int32(v): return b"\x04" + struct.pack("<i", v)
def int64(v): return b"\x13" + struct.pack("<q", v)


def integer(v):
    """The smallest form, as the program writes it."""
    if -128 <= v <= 127:
        return int8(v)
    if -32768 <= v <= 32767:
        return int16(v)
    return int32(v)


def extended(x: float) -> bytes:
    """0x05 and the 80-bit extended value of a double."""
    bits = struct.unpack("<Q", struct.pack("<d", x))[0]
    sign, exp, frac = bits >> 63, (bits >> 52) & 0x7FF, bits & ((1 << 52) - 1)
    if exp == 0 and frac == 0:
        e, sig = 0, 0
    elif exp == 0:
        p = frac.bit_length() - 1
        e, sig = p - 1074 + 16383, frac << (63 - p)
    elif exp == 0x7FF:
        e, sig = 0x7FFF, (1 << 63) | (frac << 11)
    else:
        e, sig = exp + 15360, (1 << 63) | (frac << 11)
    return raw_extended(sig, e, sign)


def raw_extended(significand: int, exponent: int, sign: int = 0) -> bytes:
    return b"\x05" + struct.pack("<QH", significand, (sign << 15) | exponent)


def short(b: bytes): return b"\x06" + bytes([len(b)]) + b
def long(b: bytes): return b"\x0c" + struct.pack("<i", len(b)) + b
def utf8(b: bytes): return b"\x14" + struct.pack("<i", len(b)) + b


def utf16(s: str):
    data = s.encode("utf-16-le")
    return b"\x12" + struct.pack("<i", len(data) // 2) + data


def utf16_units(*units: int):
    """A UTF-16 text of the code units given, unpaired surrogates too."""
    return b"\x12" + struct.pack("<i", len(units)) + struct.pack(f"<{len(units)}H", *units)


UNDEFINED_IN_CP1250 = {0x81, 0x83, 0x88, 0x90, 0x98}


def from_cp1250(b: bytes) -> str:
    """The characters of code-page bytes; the five unassigned bytes stand for
    the control characters of the same number."""
    return "".join(chr(c) if c in UNDEFINED_IN_CP1250 else bytes([c]).decode("cp1250") for c in b)


def text(b: bytes):
    """A text as the program writes it."""
    if all(c < 0x80 for c in b):
        return short(b) if len(b) <= 255 else long(b)
    return utf8(from_cp1250(b).encode("utf-8"))


def record(hours, first: bytes, last: bytes, year: int, form: int, *, hours_tag=None):
    """An employee record list."""
    h = hours_tag if hours_tag is not None else extended(hours)
    return BEGIN + h + text(first) + text(last) + integer(year) + integer(form) + END


def entry(*records, class_name=b"TPracownik"):
    return BEGIN + short(class_name) + b"".join(records) + END


def register(*entries):
    return SIGNATURE + BEGIN + b"".join(entries) + END


def employees(*people):
    """A register of one entry per (hours, first, last, year, form)."""
    return register(*(entry(record(*p)) for p in people))


EMPTY = SIGNATURE + BEGIN + END
JAN = (160.0, b"Jan", b"Kowalski", 2010, 0)
JAN_FILE = bytes.fromhex(
    "54504630" "01" "01" "060A5450726163 6F776E696B".replace(" ", "") + "01"
    "0500000000000000A00640" "06034A616E" "06084B6F77616C736B69" "03DA07" "0200"
    "00" "00" "00")
assert len(JAN_FILE) == 53 and JAN_FILE == employees(JAN)


# The journal of changes beside the data file.

_MASK = (1 << 64) - 1
_P1, _P2, _P3 = 0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9
_P4, _P5 = 0x85EBCA77C2B2AE63, 0x27D4EB2F165667C5


def _rotl(x, r):
    return ((x << r) | (x >> (64 - r))) & _MASK


def _round(lane, word):
    return _rotl((lane + word * _P2) & _MASK, 31) * _P1 & _MASK


def xxh64(data: bytes, seed: int = 0) -> int:
    """XXH64, as `xxhsum -H1` gives it: the hash that names a register file."""
    n, at = len(data), 0
    if n >= 32:
        lanes = [(seed + _P1 + _P2) & _MASK, (seed + _P2) & _MASK, seed, (seed - _P1) & _MASK]
        while at + 32 <= n:
            for k in range(4):
                lanes[k] = _round(lanes[k], int.from_bytes(data[at + 8 * k:at + 8 * k + 8], "little"))
            at += 32
        h = (_rotl(lanes[0], 1) + _rotl(lanes[1], 7) + _rotl(lanes[2], 12)
             + _rotl(lanes[3], 18)) & _MASK
        for lane in lanes:
            h = ((h ^ _round(0, lane)) * _P1 + _P4) & _MASK
    else:
        h = (seed + _P5) & _MASK
    h = (h + n) & _MASK
    while at + 8 <= n:
        h = (_rotl(h ^ _round(0, int.from_bytes(data[at:at + 8], "little")), 27) * _P1 + _P4) & _MASK
        at += 8
    if at + 4 <= n:
        h = (_rotl(h ^ (int.from_bytes(data[at:at + 4], "little") * _P1 & _MASK), 23) * _P2
             + _P3) & _MASK
        at += 4
    for byte in data[at:]:
        h = _rotl(h ^ (byte * _P5 & _MASK), 11) * _P1 & _MASK
    h ^= h >> 33
    h = h * _P2 & _MASK
    h ^= h >> 29
    h = h * _P3 & _MASK
    return h ^ (h >> 32)


def _crc_table():
    table = []
    for byte in range(256):
        crc = byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
        table.append(crc)
    return table


_CRC = _crc_table()


def crc32c(data: bytes) -> int:
    """CRC-32C (Castagnoli): the checksum of the journal's frames."""
    crc = 0xFFFFFFFF
    for byte in data:
        crc = (crc >> 8) ^ _CRC[(crc ^ byte) & 0xFF]
    return crc ^ 0xFFFFFFFF


assert xxh64(b"") == 0xEF46DB3751D8E999 and xxh64(b"abc") == 0x44BC2CF5AD770999
assert crc32c(b"123456789") == 0xE3069283

# A journal entry's Zrodlo (origin) for an employee that a journal entry of
# that number added; one loaded from the file has its record's offset.
FROM_JOURNAL = 1 << 55


def record_offsets(data: bytes):
    """Where each employee record of a register file written by the program
    (one per entry) starts."""
    name = short(b"TPracownik")
    offsets, at = [], 0
    while (at := data.find(name, at)) >= 0:
        at += len(name)
        offsets.append(at)
    return offsets


def journal_header(base: bytes | None) -> bytes:
    """The header of a journal of changes to the register file `base` (None:
    no file)."""
    head = b"TPFJ\x02" + (struct.pack("<BQQ", 0, 0, 0) if base is None else
                          struct.pack("<BQQ", 1, len(base), xxh64(base)))
    return head + struct.pack("<I", crc32c(head))


def journal_entry(body: bytes) -> bytes:
    head = struct.pack("<QI", len(body), crc32c(body))
    return head + struct.pack("<I", crc32c(head)) + body


def added(hours, first: bytes, last: bytes, year: int, form: int) -> bytes:
    return journal_entry(b"D" + record(hours, first, last, year, form))


def removed(position: int, origin: int, first: bytes, last: bytes) -> bytes:
    """The removal of the employee at `position`, whose record came from
    `origin` (record_offsets, or FROM_JOURNAL | the number of the entry that
    added it)."""
    return journal_entry(b"U" + struct.pack("<Q", origin) + integer(position) + text(first)
                         + text(last))


def saved(register_bytes: bytes) -> bytes:
    return journal_entry(b"Z" + struct.pack("<QQ", len(register_bytes), xxh64(register_bytes)))


def journal(base: bytes | None, *entries: bytes) -> bytes:
    return journal_header(base) + b"".join(entries)
