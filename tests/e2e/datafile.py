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


def _rotl(x, r):
    return ((x << r) | (x >> (64 - r))) & _MASK


def _mix(lane, word):
    return _rotl((lane + word * _P2) & _MASK, 31) * _P1 & _MASK


def hash64(data: bytes) -> int:
    """The program's 64-bit hash of a file or of a journal entry."""
    lanes = [0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0, 0x082EFA98EC4E6C89]
    whole = len(data) - len(data) % 32
    for at in range(0, whole, 32):
        for k in range(4):
            lanes[k] = _mix(lanes[k], int.from_bytes(data[at + 8 * k:at + 8 * k + 8], "little"))
    value = (_rotl(lanes[0], 1) + _rotl(lanes[1], 7) + _rotl(lanes[2], 12)
             + _rotl(lanes[3], 18)) & _MASK
    for lane in lanes:
        value = ((value ^ _mix(0, lane)) * _P1 + _P3) & _MASK
    value = (value + len(data)) & _MASK
    held, i = data[whole:], 0
    while i + 8 <= len(held):
        word = int.from_bytes(held[i:i + 8], "little")
        value = (_rotl(value ^ _mix(0, word), 27) * _P1 + _P3) & _MASK
        i += 8
    for byte in held[i:]:
        value = _rotl(value ^ (byte * _P3 & _MASK), 11) * _P1 & _MASK
    value ^= value >> 33
    value = value * _P2 & _MASK
    value ^= value >> 29
    value = value * _P3 & _MASK
    return value ^ (value >> 32)


def _check(data: bytes) -> bytes:
    return struct.pack("<I", hash64(data) & 0xFFFFFFFF)


def journal_header(base: bytes | None) -> bytes:
    """The header of a journal of changes to the register file `base` (None:
    no file)."""
    head = b"TPFJ\x01" + (struct.pack("<BQQ", 0, 0, 0) if base is None else
                          struct.pack("<BQQ", 1, len(base), hash64(base)))
    return head + _check(head)


def journal_entry(body: bytes) -> bytes:
    return struct.pack("<Q", len(body)) + _check(body) + body


def added(hours, first: bytes, last: bytes, year: int, form: int) -> bytes:
    return journal_entry(b"D" + record(hours, first, last, year, form))


def removed(position: int, first: bytes, last: bytes) -> bytes:
    return journal_entry(b"U" + integer(position) + text(first) + text(last))


def saved(register_bytes: bytes) -> bytes:
    return journal_entry(b"Z" + struct.pack("<QQ", len(register_bytes), hash64(register_bytes)))


def journal(base: bytes | None, *entries: bytes) -> bytes:
    return journal_header(base) + b"".join(entries)
