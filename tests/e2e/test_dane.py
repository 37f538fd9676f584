"""The companion tool pracownicy-dane: check, export and salvage a register
file, run for real in a fresh folder beside a copy of pracownicy."""

import csv
import io
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from dataclasses import dataclass

import datafile as f
from harness import (CP1250, Case, Folder, JOURNAL, LANG, LAUNCHER, MODULE, POSIX_ONLY,
                     POSIX_TEXTS, WINDOWS, Session, clean_env, differs, own_path, scratch,
                     silent_wine_start, typed, unprivileged)
from screens import EMPTY_LIST, MENU, PAGER, card
from test_datafile import DAMAGED

TOOL = os.environ.get("PRACOWNICY_DANE", os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "pracownicy-dane"))
TOOL_NAME = os.path.basename(TOOL)
# The project's version, as CMake gives it.
VERSION = os.environ.get("PRACOWNICY_VERSION")

HEADER = b"Imie,Nazwisko,RokZatrudnienia,IloscGodzin,Forma,PlacaZasadnicza,Premia,Wynagrodzenie\r\n"
ANNA = (180.0, b"Anna", b"Nowak", 1999, 1)
# The cards pracownicy shows for the people used below, by first name.
CARDS = {
    b"Jan": lambda pos, n: card(pos, n, "Jan", "Kowalski", 2010, "2400", "0", "160", "2400", 0),
    b"Anna": lambda pos, n: card(pos, n, "Anna", "Nowak", 1999, "2550", "400", "180", "2950", 1),
    b"\xa3ukasz": lambda pos, n: card(pos, n, b"\xa3ukasz", b"x" * 300, 1999, "15", "0", "1",
                                      "15", 1),
}


@dataclass
class Ran:
    stdout: bytes
    stderr: bytes
    status: int


class ToolFolder(Folder):
    """A fresh folder holding pracownicy and pracownicy-dane side by side."""

    def __init__(self):
        super().__init__()
        self.tool = os.path.join(self.path, TOOL_NAME)
        shutil.copy2(TOOL, self.tool)

    def file(self, name: str, data: bytes | None = None) -> str:
        path = os.path.join(self.path, name)
        if data is not None:
            with open(path, "wb") as out:
                out.write(data)
        return path

    def read(self, name: str) -> bytes | None:
        try:
            with open(self.file(name), "rb") as source:
                return source.read()
        except FileNotFoundError:
            return None

    def dane(self, *args: str, preexec_fn=None, stdout=None, env=None) -> Ran:
        while True:
            proc = subprocess.run(LAUNCHER + [self.tool, *args], stdout=stdout or subprocess.PIPE,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                  cwd=tempfile.gettempdir(), env=clean_env(**(env or {})),
                                  preexec_fn=preexec_fn, timeout=60)
            ran = Ran(proc.stdout or b"", proc.stderr, proc.returncode)
            if stdout is not None or not silent_wine_start(
                    ran.stdout, ran.stderr, ran.status, " ".join([TOOL_NAME, *args])):
                return ran

    def others(self):
        """Files other than the two executables and dane.dat."""
        return sorted(set(os.listdir(self.path)) - {MODULE, TOOL_NAME, "dane.dat"})


class DaneCase(Case):
    def setUp(self):
        super().setUp()
        self.folder = ToolFolder()
        self.addCleanup(self.folder.close)

    def assertRan(self, ran: Ran, stdout: bytes, status: int = 0, stderr: bytes = b""):
        self.assertEqual((ran.stdout, ran.stderr, ran.status), (stdout, stderr, status))

    def assertShownByPracownicy(self, name: str, people):
        """The register file `name` loads in pracownicy, which pages through
        exactly `people` (first names of CARDS) in this order."""
        shutil.copyfile(self.folder.file(name), self.folder.data_path)
        result = self.folder.run(b"p\r\n" + b"\r\n" * max(len(people), 1) + b"z\r\n")
        cards = b"".join(CARDS[p](i + 1, len(people)) + PAGER for i, p in enumerate(people))
        self.assertSession(result, MENU + (cards or EMPTY_LIST) + MENU)


def employees(count: int) -> str:
    """'1 employee', 'N employees'."""
    return f"{count} employee" + ("" if count == 1 else "s")


def damage_report(klass, message, offset, expected) -> bytes:
    return (f"Damaged: {klass}: {message}\nOffset: {offset}\nExpected: {expected}\n").encode()


class CheckAndExportTest(DaneCase):
    def test_the_example_file_beside_the_tool(self):
        self.folder.write_data(f.JAN_FILE)
        self.assertRan(self.folder.dane("check"),
                       f"OK: 1 employee in {own_path(self.folder.data_path)}\n".encode())
        csv_text = HEADER + b"Jan,Kowalski,2010,160,umowa o prace,2400.00,0.00,2400.00\r\n"
        json_text = (b'[\n  {"Imie": "Jan", "Nazwisko": "Kowalski", "RokZatrudnienia": 2010, '
                     b'"IloscGodzin": 160, "Forma": "umowa o prace", "PlacaZasadnicza": 2400.00, '
                     b'"Premia": 0.00, "Wynagrodzenie": 2400.00}\n]\n')
        exact_csv = HEADER + b"Jan,Kowalski,2010,160,umowa o prace,2400,0,2400\r\n"
        for args, expected in [(["export"], csv_text), (["export", "--format", "csv"], csv_text),
                               (["export", "--format=json"], json_text),
                               (["export", "--format", "json", self.folder.data_path], json_text),
                               (["export", "--exact"], exact_csv)]:
            with self.subTest(args=args):
                self.assertRan(self.folder.dane(*args), expected)
        self.assertEqual(self.folder.read_data(), f.JAN_FILE)
        self.assertEqual(self.folder.others(), [])

    def test_empty_register(self):
        path = self.folder.file("empty.dat", f.EMPTY)
        self.assertRan(self.folder.dane("check", path), f"OK: 0 employees in {path}\n".encode())
        self.assertRan(self.folder.dane("export", path), HEADER)
        self.assertRan(self.folder.dane("export", "--format", "json", path), b"[]\n")

    def test_polish_letters_and_long_names(self):
        people = [(180.0, "Zażółć gęślą jaźń".encode("cp1250"), b"\xa3ukasz-\x8cwi\xea" * 40,
                   1999, 1),
                  (170.5, b"x" * 300, b"\x81\x90", 2024, 0)]
        path = self.folder.file("polski.dat", f.employees(*people))
        long_last = "Łukasz-Świę" * 40
        self.assertRan(self.folder.dane("check", path), f"OK: 2 employees in {path}\n".encode())
        self.assertRan(self.folder.dane("export", path), HEADER + (
            f"Zażółć gęślą jaźń,{long_last},1999,180,dzialalnosc gospodarcza,2550.00,400.00,"
            "2950.00\r\n"
            f"{'x' * 300},\u0081\u0090,2024,170.5,umowa o prace,2550.00,20.00,2570.00\r\n"
            ).encode())
        self.assertRan(self.folder.dane("export", "--format", "json", path), (
            f'[\n  {{"Imie": "Zażółć gęślą jaźń", "Nazwisko": "{long_last}", '
            '"RokZatrudnienia": 1999, "IloscGodzin": 180, "Forma": "dzialalnosc gospodarcza", '
            '"PlacaZasadnicza": 2550.00, "Premia": 400.00, "Wynagrodzenie": 2950.00},\n'
            f'  {{"Imie": "{"x" * 300}", "Nazwisko": "\u0081\u0090", "RokZatrudnienia": 2024, '
            '"IloscGodzin": 170.5, "Forma": "umowa o prace", "PlacaZasadnicza": 2550.00, '
            '"Premia": 20.00, "Wynagrodzenie": 2570.00}\n]\n').encode())

    def test_quotes_commas_line_breaks_and_figures_the_card_cannot_show(self):
        nan = f.raw_extended(0xC000000000000000, 0x7FFF)
        infinity = f.raw_extended(1 << 63, 0x7FFF)
        people = [
            f.record(170.3, b'Anna "Ania", z\r\nDomu', b"Back\\slash\ttab", -5, 7),
            f.record(1e308, b"Big", b"Bonus", 2000, 1),             # the bonus overflows
            f.record(None, b"Not", b"Number", 2000, 0, hours_tag=nan),
            f.record(None, b"In", b"Finite", 2000, 255, hours_tag=infinity),
            f.record(-10.0, b"", b"", 2147483647, 0),
        ]
        path = self.folder.file("odd.dat", f.register(*(f.entry(p) for p in people)))
        expected_csv = HEADER + (
            '"Anna ""Ania"", z\r\nDomu","Back\\slash\ttab",-5,170.3,7,2550.00,12.00,2562.00\r\n'
            "Big,Bonus,2000,1E308,dzialalnosc gospodarcza,2550.00,,\r\n"
            "Not,Number,2000,,umowa o prace,,,\r\n"
            "In,Finite,2000,,255,2550.00,,\r\n"
            ",,2147483647,-10,umowa o prace,-150.00,0.00,-150.00\r\n").encode()
        expected_json = (
            '[\n'
            '  {"Imie": "Anna \\"Ania\\", z\\u000d\\u000aDomu", "Nazwisko": "Back\\\\slash\\u0009tab", '
            '"RokZatrudnienia": -5, "IloscGodzin": 170.3, "Forma": 7, '
            '"PlacaZasadnicza": 2550.00, "Premia": 12.00, "Wynagrodzenie": 2562.00},\n'
            '  {"Imie": "Big", "Nazwisko": "Bonus", "RokZatrudnienia": 2000, "IloscGodzin": 1E308, '
            '"Forma": "dzialalnosc gospodarcza", "PlacaZasadnicza": 2550.00, "Premia": null, '
            '"Wynagrodzenie": null},\n'
            '  {"Imie": "Not", "Nazwisko": "Number", "RokZatrudnienia": 2000, "IloscGodzin": null, '
            '"Forma": "umowa o prace", "PlacaZasadnicza": null, "Premia": null, '
            '"Wynagrodzenie": null},\n'
            '  {"Imie": "In", "Nazwisko": "Finite", "RokZatrudnienia": 2000, "IloscGodzin": null, '
            '"Forma": 255, "PlacaZasadnicza": 2550.00, "Premia": null, "Wynagrodzenie": null},\n'
            '  {"Imie": "", "Nazwisko": "", "RokZatrudnienia": 2147483647, "IloscGodzin": -10, '
            '"Forma": "umowa o prace", "PlacaZasadnicza": -150.00, "Premia": 0.00, '
            '"Wynagrodzenie": -150.00}\n'
            ']\n').encode()
        exported_csv = self.folder.dane("export", path)
        exported_json = self.folder.dane("export", "--format", "json", path)
        self.assertRan(exported_csv, expected_csv)
        self.assertRan(exported_json, expected_json)
        # Standard readers take both back, and the exact figures to the same
        # values as the card's.
        exact_csv = self.folder.dane("export", "--exact", path)
        exact_json = self.folder.dane("export", "--exact", "--format", "json", path)
        rows = list(csv.reader(io.StringIO(exported_csv.stdout.decode(), newline="")))
        exact_rows = list(csv.reader(io.StringIO(exact_csv.stdout.decode(), newline="")))
        objects = json.loads(exported_json.stdout)
        exact_objects = json.loads(exact_json.stdout)
        self.assertEqual(len(rows), 6)
        self.assertEqual(rows[1][:4], ['Anna "Ania", z\r\nDomu', "Back\\slash\ttab", "-5", "170.3"])
        self.assertEqual([o["Imie"] for o in objects], [r[0] for r in rows[1:]])
        self.assertEqual([r[:3] + r[4:5] for r in exact_rows], [r[:3] + r[4:5] for r in rows])
        self.assertEqual((float(rows[1][6]), float(exact_rows[1][6])), (12.0, (170.3 - 170) * 40))
        self.assertEqual((objects[0]["Wynagrodzenie"], exact_objects[0]["Wynagrodzenie"]),
                         (2562.0, 2550 + (170.3 - 170) * 40))

    def test_figures_rounded_to_the_grosz_or_exact(self):
        big = ("40000000000000002100190410208176809948178743244326366196634164620472098319556"
               "327831454855003217914561748177753315355127077700929414417223025791687391468279"
               "313935488037063032149513209351791523602374758129398831997803244761558705635202"
               "986109711205699783170351552802273713524626778887855474618376021606400.00")
        # Hours, then the hours and the three pay figures by default and with
        # --exact.
        cases = [
            (170.1, "170.1,2550.00,4.00,2554.00", "170.1,2550,3.9999999999997726,2554"),
            (170.015625, "170.015625,2550.00,0.63,2550.63",  # bonus 0.625, an exact half
             "170.015625,2550,0.625,2550.625"),
            (0.125, "0.125,1.88,0.00,1.88", "0.125,1.875,0,1.875"),
            (-0.125, "-0.125,-1.88,0.00,-1.88", "-0.125,-1.875,0,-1.875"),
            (-0.0001, "-0.0001,0.00,0.00,0.00", "-1e-04,-0.0015,0,-0.0015"),
            (2.675 / 15, "0.178333333333333,2.67,0.00,2.67",  # pay just below 2.675
             "0.17833333333333332,2.675,0,2.675"),
            (1e300, f"1E300,2550.00,{big},{big}", "1e+300,2550,4e+301,4e+301"),
        ]
        path = self.folder.file("figures.dat", f.employees(
            *((hours, b"A", b"B", 2000, 0) for hours, _, _ in cases)))
        for args, column in [((), 1), (("--exact",), 2)]:
            with self.subTest(args=args):
                figures = [c[column].split(",") for c in cases]
                self.assertRan(self.folder.dane("export", *args, path), HEADER + b"".join(
                    f"A,B,2000,{h},umowa o prace,{b},{p},{w}\r\n".encode() for h, b, p, w in figures))
                self.assertRan(self.folder.dane("export", "--format", "json", *args, path), (
                    "[\n" + ",\n".join(
                        '  {"Imie": "A", "Nazwisko": "B", "RokZatrudnienia": 2000, '
                        f'"IloscGodzin": {h}, "Forma": "umowa o prace", "PlacaZasadnicza": {b}, '
                        f'"Premia": {p}, "Wynagrodzenie": {w}}}' for h, b, p, w in figures)
                    + "\n]\n").encode())
                # A decimal comma of the locale changes nothing.
                self.assertEqual(self.folder.dane("export", *args, path,
                                                  env={"LANG": "pl_PL.UTF-8"}).stdout,
                                 self.folder.dane("export", *args, path).stdout)
        # The hours are those of the employee cards of pracownicy.
        shutil.copyfile(path, self.folder.data_path)
        shown = self.folder.run(b"p\r\n" + b"\r\n" * len(cases) + b"z\r\n",
                                env=clean_env(LANG="C"))
        self.assertEqual((shown.stderr, shown.status), (b"", 0))
        self.assertEqual([line[len(b"Ilosc godzin: "):-1].decode()
                          for line in shown.stdout.split(b"\r\n")
                          if line.startswith(b"Ilosc godzin: ")],
                         [c[1].split(",")[0] for c in cases])

    def test_texts_a_spreadsheet_would_run_as_formulas(self):
        names = [(b"=SUM(A1:A9)", "'=SUM(A1:A9)"), (b"+48 600", "'+48 600"), (b"-5", "'-5"),
                 (b"@cmd", "'@cmd"), (b"\tTab", "'\tTab"), (b"\rCR", "'\rCR"),
                 (b"Jan", "Jan"), (b"O'Brien", "O'Brien"), (b" =x", " =x"), (b"", "")]
        people = [f.record(1.0, first, last, -5, 0) for first, _ in names for last in [b"K"]]
        people.append(f.record(1.0, b"Ewa", names[0][0], -5, 0))
        path = self.folder.file("formulas.dat", f.register(*(f.entry(p) for p in people)))
        exported = self.folder.dane("export", path)
        self.assertEqual((exported.status, exported.stderr), (0, b""))
        rows = list(csv.reader(io.StringIO(exported.stdout.decode(), newline="")))[1:]
        self.assertEqual([row[:3] for row in rows],
                         [[csv_text, "K", "-5"] for _, csv_text in names]
                         + [["Ewa", names[0][1], "-5"]])
        # JSON is read as data, never run: its texts stay as they are.
        objects = json.loads(self.folder.dane("export", "--format", "json", path).stdout)
        self.assertEqual([(o["Imie"], o["RokZatrudnienia"]) for o in objects],
                         [(first.decode(), -5) for first, _ in names] + [("Ewa", -5)])
        self.assertEqual(objects[-1]["Nazwisko"], names[0][0].decode())

    def test_polish_csv_opens_in_a_polish_spreadsheet(self):
        nan = f.raw_extended(0xC000000000000000, 0x7FFF)
        people = [
            f.record(170.1, "Łukasz".encode("cp1250"), b"Nowak; Kowalski", 2010, 0),
            f.record(180.5, b'Anna "Ania"', b"z\r\nDomu", 1999, 1),
            f.record(1e300, b"=SUM(A1)", b"Jan, Maria", 2000, 7),
            f.record(-0.125, b"-5", b"", -1, 0),
            f.record(None, b"Not", b"Number", 2000, 0, hours_tag=nan),
        ]
        path = self.folder.file("polski.dat", f.register(*(f.entry(p) for p in people)))
        big = PAY_OF_1E300
        expected = "\ufeff" + HEADER.decode().replace(",", ";") + (
            'Łukasz;"Nowak; Kowalski";2010;"170,1";umowa o prace;"2550,00";"4,00";"2554,00"\r\n'
            '"Anna ""Ania""";"z\r\nDomu";1999;"180,5";dzialalnosc gospodarcza;"2550,00";'
            '"420,00";"2970,00"\r\n'
            f'\'=SUM(A1);"Jan, Maria";2000;1E300;7;"2550,00";"{big}";"{big}"\r\n'
            '\'-5;;-1;"-0,125";umowa o prace;"-1,88";"0,00";"-1,88"\r\n'
            "Not;Number;2000;;umowa o prace;;;\r\n")
        polish = self.folder.dane("export", "--polish", path)
        self.assertRan(polish, expected.encode())
        self.assertEqual(self.folder.dane("export", "--format", "csv", "--polish", path), polish)
        # Read back as a spreadsheet set to Polish reads it: the byte-order
        # mark, ';' between fields, figures with a decimal comma. It holds
        # what the RFC 4180 export holds, field for field.
        text = polish.stdout.decode("utf-8")
        self.assertTrue(text.startswith("\ufeff"))
        rows = list(csv.reader(io.StringIO(text[1:], newline=""), delimiter=";"))
        plain = list(csv.reader(io.StringIO(self.folder.dane("export", path).stdout.decode(),
                                            newline="")))
        self.assertEqual(rows[0], plain[0])
        self.assertEqual(len(rows), 1 + len(people))
        self.assertEqual([row[:2] for row in rows[1:3]],
                         [["Łukasz", "Nowak; Kowalski"], ['Anna "Ania"', "z\r\nDomu"]])
        for row, plain_row in zip(rows[1:], plain[1:]):
            self.assertEqual(row[:3] + row[4:5], plain_row[:3] + plain_row[4:5])
            for column in (3, 5, 6, 7):
                self.assertEqual(comma_figure(row[column]), point_figure(plain_row[column]))
        self.assertEqual([comma_figure(row[7]) for row in rows[1:3]], [2554.0, 2970.0])
        # The exact figures take the comma as well.
        exact = self.folder.dane("export", "--polish", "--exact", path)
        exact_rows = list(csv.reader(io.StringIO(exact.stdout.decode("utf-8")[1:], newline=""),
                                     delimiter=";"))
        self.assertEqual(exact_rows[1][3:8], ["170,1", "umowa o prace", "2550",
                                              "3,9999999999997726", "2554"])
        self.assertEqual(exact_rows[3][3], "1e+300")

    def test_polish_csv_of_an_empty_register(self):
        path = self.folder.file("empty.dat", f.EMPTY)
        self.assertRan(self.folder.dane("export", "--polish", path),
                       b"\xef\xbb\xbf" + HEADER.replace(b",", b";"))

    def test_damaged_and_unreadable_files(self):
        for name, dane, klass, message in DAMAGED:
            with self.subTest(name):
                offset, expected = DAMAGED_AT[name]
                path = self.folder.file("bad.dat", dane)
                self.assertRan(self.folder.dane("check", path),
                               damage_report(klass, message, offset, expected)
                               + b"Complete employees: 0\n", 1)
                self.assertRan(self.folder.dane("export", path), b"", 1, (
                    f"pracownicy-dane: {path} is damaged at offset {offset} ({klass}: "
                    f"{message}); see 'pracownicy-dane check'\n").encode())
                self.assertEqual(self.folder.read("bad.dat"), dane)

    def test_missing_files(self):
        missing = self.folder.data_path
        self.assertRan(self.folder.dane("check"), f"No file: {own_path(missing)}\n".encode(), 1)
        self.assertRan(self.folder.dane("export"), b"", 1,
                       f"pracownicy-dane: No file: {own_path(missing)}\n".encode())
        self.assertRan(self.folder.dane("export", missing), b"", 1,
                       f"pracownicy-dane: No file: {missing}\n".encode())
        # A format named without --format is no file either: a wrong word,
        # and said so.
        for name in ["csv", "json"]:
            with self.subTest(name):
                self.assertRan(self.folder.dane("export", name), b"", 2, (
                    f"pracownicy-dane: No file: {name} (did you mean --format {name}?) "
                    "(see 'pracownicy-dane --help')\n").encode())
                self.assertRan(self.folder.dane("check", name), f"No file: {name}\n".encode(), 1)

    def test_a_file_named_like_a_format_is_read(self):
        self.folder.file("csv", f.JAN_FILE)
        ran = subprocess.run(LAUNCHER + [self.folder.tool, "export", "--format", "json", "csv"],
                             capture_output=True, cwd=self.folder.path, env=clean_env())
        self.assertEqual((ran.stderr, ran.returncode), (b"", 0))
        self.assertEqual(json.loads(ran.stdout)[0]["Imie"], "Jan")

    @differs(POSIX_ONLY, 'permission bits, run as another user')
    def test_locked_out_files(self):
        missing = self.folder.data_path
        self.folder.write_data(f.JAN_FILE)
        drop = unprivileged(self.folder)
        os.chmod(missing, 0o000)
        opening = f'EFOpenError: Cannot open file "{missing}". Permission denied.'
        self.assertRan(self.folder.dane("check", preexec_fn=drop),
                       f"Unreadable: {opening}\n".encode(), 1)
        self.assertRan(self.folder.dane("export", preexec_fn=drop), b"", 1,
                       f"pracownicy-dane: {opening}\n".encode())

    def test_a_full_standard_output_is_a_failure(self):
        self.folder.write_data(f.JAN_FILE)
        with open("/dev/full", "wb") as full:
            ran = self.folder.dane("export", stdout=full)
        self.assertEqual((ran.stderr, ran.status),
                         (b"pracownicy-dane: cannot write the standard output\n", 1))


def comma_figure(text: str) -> float | None:
    """A figure of the Polish CSV: a decimal comma, never a point."""
    if text == "":
        return None
    if "." in text:
        raise AssertionError(f"a point in the figure {text!r}")
    return float(text.replace(",", "."))


def point_figure(text: str) -> float | None:
    """A figure of the RFC 4180 CSV."""
    return None if text == "" else float(text)


# The pay of 1E300 hours, to the grosz: 40 zl for each of the 1E300 - 170
# hours above 170.
PAY_OF_1E300 = (
    "40000000000000002100190410208176809948178743244326366196634164620472098319556"
    "327831454855003217914561748177753315355127077700929414417223025791687391468279"
    "313935488037063032149513209351791523602374758129398831997803244761558705635202"
    "986109711205699783170351552802273713524626778887855474618376021606400,00")


# Where each damaged file of the data-file tests stops the reader.
DAMAGED_AT = {
    "empty file": (0, "signature"),
    "bad signature": (0, "signature"),
    "text instead of a signature": (0, "signature"),
    "no register list": (4, "list begin"),
    "entry is no list": (5, "list begin"),
    "class name is no text": (6, "text"),
    "hours are a text": (19, "float"),
    "first name is a number": (30, "text"),
    "year is a float": (36, "integer"),
    "unknown tag": (19, "float"),
    "record not closed": (40, "list end"),
    "negative text length": (30, "text"),
    "text longer than the file": (30, "text"),
    "hours beyond a double": (19, "float"),
}

JAN_ENTRY = f.entry(f.record(*f.JAN))
ANNA_ENTRY = f.entry(f.record(*ANNA))
NEXT_ENTRY = f.BEGIN + f.short(b"TPracownik")
# Damage after sound employees: (name, sound part, damaged rest, class, message,
# expected, people before the damage).
LATER_DAMAGE = [
    ("third first name is a number", f.SIGNATURE + f.BEGIN + JAN_ENTRY + ANNA_ENTRY + NEXT_ENTRY
     + f.BEGIN + f.extended(1.0), f.int8(1) + f.END * 3, "EReadError",
     "Invalid property value.", "text", [b"Jan", b"Anna"]),
    ("second record of an entry has an unknown tag", f.SIGNATURE + f.BEGIN + NEXT_ENTRY
     + f.record(*f.JAN) + f.BEGIN + f.extended(1.0) + f.short(b"A") + f.short(b"B"),
     b"\x07" + f.END * 4, "EReadError", "Invalid property value.", "integer", [b"Jan"]),
    ("entry after the first is no list", f.SIGNATURE + f.BEGIN + JAN_ENTRY,
     f.short(b"x") + f.END, "EReadError", "Invalid property value.", "list begin", [b"Jan"]),
    ("third hours beyond a double", f.SIGNATURE + f.BEGIN + JAN_ENTRY + ANNA_ENTRY
     + NEXT_ENTRY + f.BEGIN, f.raw_extended(1 << 63, 16383 + 1024) + f.short(b"A") * 2
     + f.int8(1) * 2 + f.END * 4, "EOverflow", "Floating point overflow.", "float",
     [b"Jan", b"Anna"]),
    ("register cut after two entries", f.SIGNATURE + f.BEGIN + JAN_ENTRY + ANNA_ENTRY, b"",
     "EReadError", "Stream read error.", "list end", [b"Jan", b"Anna"]),
]
PEOPLE = {b"Jan": f.JAN, b"Anna": ANNA, b"\xa3ukasz": (1.0, b"\xa3ukasz", b"x" * 300, 1999, 1)}


def cut_points(people):
    """The file of `people` as (bytes, what the reader expects there, whether
    an employee is complete after it) for each value."""
    values = [(f.SIGNATURE, "signature", False), (f.BEGIN, "list begin", False)]
    for hours, first, last, year, form in people:
        # The reader tests for a list end before every entry and record.
        values += [(f.BEGIN, "list end", False), (f.short(b"TPracownik"), "text", False),
                   (f.BEGIN, "list end", False), (f.extended(hours), "float", False),
                   (f.text(first), "text", False), (f.text(last), "text", False),
                   (f.integer(year), "integer", False), (f.integer(form), "integer", False),
                   (f.END, "list end", True), (f.END, "list end", False)]
    values.append((f.END, "list end", False))
    return values


class SalvageTest(DaneCase):
    def salvage_and_check(self, dane: bytes, report: bytes, people):
        """check and salvage of a damaged `dane`: both give `report`, and the
        salvaged file is the register of `people` and loads in pracownicy."""
        path = self.folder.file("bad.dat", dane)
        out = self.folder.file("out.dat")
        if os.path.exists(out):
            os.remove(out)
        self.assertRan(self.folder.dane("check", path),
                       report + f"Complete employees: {len(people)}\n".encode(), 1)
        self.assertRan(self.folder.dane("salvage", path, out),
                       f"Recovered: {employees(len(people))}\n".encode() + report)
        self.assertEqual(self.folder.read("bad.dat"), dane)
        self.assertEqual(self.folder.read("out.dat"), f.employees(*(PEOPLE[p] for p in people)))

    def test_damaged_files_of_the_data_file_tests(self):
        for name, dane, klass, message in DAMAGED:
            with self.subTest(name):
                self.salvage_and_check(dane, damage_report(klass, message, *DAMAGED_AT[name]), [])
                self.assertShownByPracownicy("out.dat", [])

    def test_damage_after_sound_employees(self):
        for name, sound, rest, klass, message, expected, people in LATER_DAMAGE:
            with self.subTest(name):
                report = damage_report(klass, message, len(sound), expected)
                self.salvage_and_check(sound + rest, report, people)
                self.assertShownByPracownicy("out.dat", people)

    @differs(CP1250, 'a Polish name salvaged')
    def test_a_file_cut_anywhere(self):
        people = [b"Jan", b"\xa3ukasz"]
        values = cut_points([PEOPLE[p] for p in people])
        whole = b"".join(v for v, _, _ in values)
        self.assertEqual(whole, f.employees(*(PEOPLE[p] for p in people)))
        shown = set()
        start, complete = 0, 0
        for data, expected, completes in values:
            for size in range(start, start + len(data)):
                with self.subTest(size=size):
                    report = damage_report("EReadError", "Stream read error.", start, expected)
                    self.salvage_and_check(whole[:size], report, people[:complete])
                    if complete not in shown:
                        shown.add(complete)
                        self.assertShownByPracownicy("out.dat", people[:complete])
            start += len(data)
            complete += completes
        self.assertEqual(shown, {0, 1, 2})

    def test_a_sound_file_is_written_whole(self):
        dane = f.employees(f.JAN, ANNA)
        path = self.folder.file("good.dat", dane)
        out = self.folder.file("out.dat")
        self.assertRan(self.folder.dane("salvage", path, out),
                       b"Recovered: 2 employees\nNot damaged: the whole file was read\n")
        self.assertEqual(self.folder.read("out.dat"), f.employees(f.JAN, ANNA))
        self.assertEqual(self.folder.read("good.dat"), dane)
        self.assertShownByPracownicy("out.dat", [b"Jan", b"Anna"])

    def test_bytes_after_the_end_of_the_register_are_damage(self):
        # pracownicy reads a register up to its end and its next save drops
        # whatever follows: two registers run together lose the second.
        cases = [
            ("two registers run together", f.JAN_FILE + f.employees(ANNA), [b"Jan"]),
            ("one byte", f.employees(f.JAN, ANNA) + b"\x00", [b"Jan", b"Anna"]),
            ("an empty register and more", f.EMPTY + b"\x01bytes after the register", []),
            ("a register larger than a read", f.EMPTY + b"x" * 200_000, []),
        ]
        for name, dane, people in cases:
            with self.subTest(name):
                sound = len(f.employees(*(PEOPLE[p] for p in people)))
                rest = len(dane) - sound
                report = (f"Damaged: {rest} byte{'' if rest == 1 else 's'} after the end of the "
                          f"register.\nOffset: {sound}\nExpected: end of file\n").encode()
                self.salvage_and_check(dane, report, people)
                self.assertRan(self.folder.dane("export", self.folder.file("bad.dat")), b"", 1, (
                    f"pracownicy-dane: {self.folder.file('bad.dat')} is damaged at offset {sound} "
                    f"({rest} byte{'' if rest == 1 else 's'} after the end of the register.); "
                    "see 'pracownicy-dane check'\n").encode())
                self.assertShownByPracownicy("bad.dat", people)

    def test_an_existing_out_is_replaced_only_with_force(self):
        path = self.folder.file("bad.dat", f.JAN_FILE[:-1])
        out = self.folder.file("out.dat", b"keep me")
        self.assertRan(self.folder.dane("salvage", path, out), b"", 1,
                       f"pracownicy-dane: {out} exists; give --force to replace it\n".encode())
        self.assertEqual(self.folder.read("out.dat"), b"keep me")
        for args in [("--force", path, out), (path, out, "--force")]:
            with self.subTest(args=args):
                self.folder.file("out.dat", b"keep me")
                ran = self.folder.dane("salvage", *args)
                self.assertEqual((ran.status, ran.stderr), (0, b""))
                self.assertEqual(self.folder.read("out.dat"), f.JAN_FILE)
        self.assertEqual(self.folder.others(), ["bad.dat", "out.dat"])

    @differs(POSIX_ONLY, 'a symbolic link to nowhere')
    def test_a_dangling_link_as_out(self):
        # It counts as an OUT that exists; forced, the file it names is made
        # through it, and the link stays.
        path = self.folder.file("bad.dat", f.JAN_FILE[:-1])
        dangling = self.folder.file("dangling.dat")
        os.symlink(self.folder.file("nowhere"), dangling)
        self.assertEqual(self.folder.dane("salvage", path, dangling).status, 1)
        self.assertEqual(self.folder.dane("salvage", "--force", path, dangling).status, 0)
        self.assertTrue(os.path.islink(dangling))
        self.assertEqual(self.folder.read("nowhere"), f.JAN_FILE)
        self.assertEqual(self.folder.others(), ["bad.dat", "dangling.dat", "nowhere"])

    def test_the_file_read_is_never_written(self):
        path = self.folder.file("bad.dat", f.JAN_FILE[:-1])
        os.symlink(path, self.folder.file("link.dat"))
        os.link(path, self.folder.file("hard.dat"))
        for out in [path, self.folder.file("link.dat"), self.folder.file("hard.dat"),
                    os.path.join(self.folder.path, ".", "bad.dat")]:
            with self.subTest(out=out):
                self.assertRan(self.folder.dane("salvage", "--force", path, out), b"", 2, (
                    f"pracownicy-dane: OUT '{out}' is FILE itself; salvage never writes to "
                    "FILE (see 'pracownicy-dane --help')\n").encode())
                self.assertEqual(self.folder.read("bad.dat"), f.JAN_FILE[:-1])
        self.assertTrue(os.path.islink(self.folder.file("link.dat")))
        self.assertEqual(self.folder.others(), ["bad.dat", "hard.dat", "link.dat"])

    def test_nothing_is_written_when_the_file_cannot_be_read(self):
        missing = self.folder.file("missing.dat")
        out = self.folder.file("out.dat")
        self.assertRan(self.folder.dane("salvage", missing, out), b"", 1,
                       f"pracownicy-dane: No file: {missing}\n".encode())
        self.assertEqual(self.folder.others(), [])

    @differs(POSIX_TEXTS, 'Is a directory')
    def test_a_folder_as_out(self):
        folder_out = self.folder.file("folder")
        os.mkdir(folder_out)
        self.assertRan(self.folder.dane("salvage", "--force", self.folder.file("bad.dat", f.EMPTY),
                                        folder_out), b"", 1,
                       f'pracownicy-dane: EFCreateError: Cannot create file "{folder_out}". '
                       "Is a directory.\n".encode())
        self.assertEqual(self.folder.others(), ["bad.dat", "folder"])


class SpecialFileTest(DaneCase):
    """Neither FILE nor OUT may be anything but a regular file (or a link to
    one): such a file is not read, and never replaced."""

    def special(self, kind: str) -> str:
        path = self.folder.file(kind)
        if kind == "fifo":
            os.mkfifo(path)
        else:
            os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        return path

    def kinds(self):
        return ["fifo"] + (["device"] if os.geteuid() == 0 else [])

    def refusal(self, kind: str) -> str:
        """The OS text of the refusal to read. Under Wine the Windows build
        never sees these POSIX files as files: the open itself fails, with
        the text that Wine gives for an invalid parameter in the locale's
        language. Writing over one is refused as everywhere."""
        if not LAUNCHER:
            return "Not a regular file."
        return {"pl_PL.UTF-8": "Niepoprawny parametr."}.get(
            LANG, "Invalid parameter.")

    def test_special_files_are_refused(self):
        bad = self.folder.file("bad.dat", f.JAN_FILE[:-1])
        for kind in self.kinds():
            with self.subTest(kind):
                path = self.special(kind)
                opening = f'EFOpenError: Cannot open file "{path}". {self.refusal(kind)}'
                self.assertRan(self.folder.dane("check", path), f"Unreadable: {opening}\n".encode(), 1)
                self.assertRan(self.folder.dane("export", path), b"", 1,
                               f"pracownicy-dane: {opening}\n".encode())
                self.assertRan(self.folder.dane("salvage", "--force", path, self.folder.file("out.dat")),
                               b"", 1, f"pracownicy-dane: {opening}\n".encode())
                self.assertRan(self.folder.dane("salvage", "--force", bad, path), b"", 1, (
                    f'pracownicy-dane: EFCreateError: Cannot create file "{path}". '
                    "Not a regular file.\n").encode())
                mode = os.lstat(path).st_mode
                self.assertTrue(stat.S_ISFIFO(mode) if kind == "fifo" else stat.S_ISCHR(mode))
                self.assertEqual(self.folder.others(), ["bad.dat", kind])
                os.remove(path)


class ArgumentsTest(DaneCase):
    def test_wrong_arguments(self):
        cases = [
            ([], "no command given"),
            (["frob"], "unknown command 'frob'"),
            (["--frob"], "unknown option '--frob'"),
            (["check", "--force"], "unknown option '--force' for check"),
            (["export", "--format"], "--format needs a value (csv or json)"),
            (["export", "--format", "xml"], "unknown export format 'xml' (csv or json)"),
            (["export", "--format=CSV"], "unknown export format 'CSV' (csv or json)"),
            (["export", "--polish", "--format", "json"],
             "--polish is a form of CSV: it does not go with --format json"),
            (["export", "--format=json", "--polish"],
             "--polish is a form of CSV: it does not go with --format json"),
            (["check", "--polish"], "unknown option '--polish' for check"),
            (["salvage", "--format", "csv", "a", "b"], "unknown option '--format' for salvage"),
            (["check", "a", "b"], "too many arguments for check: 'b'"),
            (["export", "a", "b"], "too many arguments for export: 'b'"),
            (["salvage"], "salvage needs FILE and OUT"),
            (["salvage", "a"], "salvage needs FILE and OUT"),
            (["salvage", "a", "b", "c"], "too many arguments for salvage: 'c'"),
            (["--version", "extra"], "too many arguments for --version: 'extra'"),
        ]
        for args, problem in cases:
            with self.subTest(args=args):
                self.assertRan(self.folder.dane(*args), b"", 2, (
                    f"pracownicy-dane: {problem} (see 'pracownicy-dane --help')\n").encode())

    def test_help_and_version(self):
        version = self.folder.dane("--version")
        self.assertRegex(version.stdout, rb"\Apracownicy-dane [0-9]+\.[0-9]+\.[0-9]+\n\Z")
        if VERSION is not None:
            self.assertRan(version, f"pracownicy-dane {VERSION}\n".encode())
        general = self.folder.dane("--help")
        self.assertEqual((general.status, general.stderr), (0, b""))
        self.assertTrue(general.stdout.startswith(b"Usage: pracownicy-dane COMMAND"))
        for command, usage in [("check", "check [FILE]"),
                               ("export",
                                "export [--format csv|json] [--polish] [--exact] [--saved] [FILE]"),
                               ("salvage", "salvage [--force] FILE OUT")]:
            with self.subTest(command):
                self.assertRegex(general.stdout, f"\n  {re.escape(usage)}[ \n]".encode())
                ran = self.folder.dane(command, "--help")
                self.assertEqual((ran.status, ran.stderr), (0, b""))
                self.assertTrue(ran.stdout.startswith(f"Usage: pracownicy-dane {usage}\n".encode()))
                self.assertEqual(self.folder.dane(command, "x", "-h").stdout, ran.stdout)
        export_help = self.folder.dane("export", "--help").stdout
        for column in HEADER.strip().split(b","):
            self.assertIn(b"  " + column + b" ", export_help)

    @unittest.skipIf(LAUNCHER, "Wine starts a program by its path")
    def test_an_empty_program_name(self):
        ran = subprocess.run([""], executable=self.folder.tool, capture_output=True,
                             env=clean_env())
        self.assertEqual((ran.stdout, ran.returncode), (b"", 2))
        self.assertEqual(ran.stderr,
                         b"pracownicy-dane: no command given (see 'pracownicy-dane --help')\n")

    @unittest.skipIf(VERSION is None, "no version given by CMake")
    def test_the_version_has_its_changelog_section(self):
        # Keep a Changelog: what is not released yet on top, then each
        # release with its date, newest first, the version shown the newest;
        # within them the usual kinds of change.
        changelog = os.path.join(os.path.dirname(__file__), "..", "..", "CHANGELOG.md")
        with open(changelog, encoding="utf-8") as text:
            lines = text.read().splitlines()
        versions = [line for line in lines if line.startswith("## ")]
        self.assertEqual(versions[0], "## [Unreleased]")
        released = [re.fullmatch(r"## \[(\d+)\.(\d+)\.(\d+)\] - \d{4}-\d{2}-\d{2}", line)
                    for line in versions[1:]]
        self.assertTrue(released and all(released), versions)
        numbers = [tuple(map(int, m.groups())) for m in released]
        self.assertEqual(numbers, sorted(numbers, reverse=True))
        self.assertTrue(versions[1].startswith(f"## [{VERSION}] - "), versions)
        kinds = {line for line in lines if line.startswith("### ")}
        self.assertLessEqual(kinds, {"### Added", "### Changed", "### Deprecated",
                                     "### Removed", "### Fixed", "### Security"})

    def test_a_file_named_like_an_option(self):
        path = self.folder.file("-x.dat", f.JAN_FILE)
        self.assertRan(self.folder.dane("check", "--", path), f"OK: 1 employee in {path}\n".encode())
        ran = subprocess.run(LAUNCHER + [self.folder.tool, "check", "--", "-x.dat"],
                             capture_output=True, cwd=self.folder.path, env=clean_env())
        self.assertEqual((ran.stdout, ran.returncode), (b"OK: 1 employee in -x.dat\n", 0))


# The rows of Jan Kowalski (f.JAN) and of Anna Nowak (ANNA) in the CSV export.
JAN_ROW = b"Jan,Kowalski,2010,160,umowa o prace,2400.00,0.00,2400.00\r\n"
ANNA_ROW = b"Anna,Nowak,1999,180,dzialalnosc gospodarcza,2550.00,400.00,2950.00\r\n"
# What pracownicy shows once a change is done (and in its journal).
CONFIRMED = b"Nacisnij dowolny klawisz aby kontynuowac\r\n\r\n"


class ExportWithTheJournalTest(DaneCase):
    """export writes the register as the next start of pracownicy will have
    it: the file with the changes of its journal; check checks the file and
    says what waits beside it. Neither changes a file."""

    def setUp(self):
        super().setUp()
        self.folder.write_data(f.JAN_FILE)
        self.data = own_path(self.folder.data_path)
        self.journal = self.data + ".dziennik"

    def files(self):
        return {name: self.folder.read(name) for name in os.listdir(self.folder.path)}

    def assertJournalExported(self, changes: int, csv_text: bytes):
        """export, export --saved and check with the journal's `changes`
        waiting, none of which changes a file."""
        before = self.files()
        self.assertEqual(self.folder.read_data(), f.JAN_FILE)
        s = "" if changes == 1 else "s"
        self.assertRan(self.folder.dane("export"), csv_text, 0, (
            f"pracownicy-dane: {changes} change{s} from the journal {self.journal} "
            f"{'is' if changes == 1 else 'are'} in the export\n").encode())
        waiting = (f"Journal: {changes} change{s} of a session that ended without a save wait in "
                   f"{self.journal} (see 'pracownicy-dane journal')")
        self.assertRan(self.folder.dane("export", "--saved"), HEADER + JAN_ROW, 0,
                       f"pracownicy-dane: {waiting}; they are not in this export\n".encode())
        self.assertRan(self.folder.dane("check"),
                       f"OK: 1 employee in {self.data}\n{waiting}\n".encode())
        self.assertEqual(self.files(), before)

    def test_an_export_during_a_session_and_after_it_was_killed(self):
        session = Session(self.folder)
        session.answer(b"d\r\n" + typed(b"Anna", b"Nowak", b"1999", b"180", b"2"), CONFIRMED)
        # The change is in the journal before its confirmation shows.
        self.assertIsNotNone(self.folder.read(JOURNAL))
        self.assertJournalExported(1, HEADER + JAN_ROW + ANNA_ROW)
        session.answer(b"\r\nu\r\n" + typed(b"Jan", b"Kowalski"), CONFIRMED)
        self.assertJournalExported(2, HEADER + ANNA_ROW)
        session.signal(signal.SIGKILL)
        self.assertJournalExported(2, HEADER + ANNA_ROW)
        # The next start has what the export had.
        result = self.folder.run(b"z\r\n")
        self.assertEqual((result.status, result.dane), (0, f.employees(ANNA)))
        self.assertRan(self.folder.dane("export"), HEADER + ANNA_ROW)

    def test_a_journal_the_next_start_would_not_apply_whole_is_not_exported(self):
        whole = f.journal(f.JAN_FILE, f.added(*ANNA))
        ended = subprocess.Popen(["true"])  # a process that has ended, and its number
        ended.wait()
        cases = [
            ("another register's", JOURNAL, f.journal(f.EMPTY, f.added(*ANNA)), None),
            ("damaged", JOURNAL, whole[:-5] + bytes([whole[-5] ^ 0x40]) + whole[-4:], None),
            ("a removal of someone not there",
             JOURNAL, f.journal(f.JAN_FILE, f.removed(0, 12345, b"Jan", b"Kowalski")), None),
        ]
        if not WINDOWS:
            cases += [
                # A colleague's forgery: a journal that anyone may write.
                ("writable by others", JOURNAL, whole, 0o666),
                ("left by a killed start", f"{JOURNAL}.{ended.pid}.0a1b2c3d.tmp", whole, None),
            ]
        for name, file, data, mode in cases:
            with self.subTest(name):
                path = self.folder.file(file, data)
                if mode is not None:
                    os.chmod(path, mode)
                before = self.files()
                shown = own_path(path)
                self.assertRan(self.folder.dane("export"), b"", 1, (
                    f"pracownicy-dane: the next start of pracownicy would not apply the journal "
                    f"{shown} whole, so it is not exported (see 'pracownicy-dane journal'); "
                    f"--saved exports {self.data} alone\n").encode())
                saved = self.folder.dane("export", "--saved")
                self.assertEqual((saved.stdout, saved.status), (HEADER + JAN_ROW, 0))
                self.assertRan(self.folder.dane("check"), (
                    f"OK: 1 employee in {self.data}\nJournal: {shown} waits beside it, which the "
                    "next start of pracownicy would not apply whole (see 'pracownicy-dane "
                    "journal')\n").encode())
                self.assertEqual(self.files(), before)
                os.remove(path)


SOFFICE = shutil.which("soffice")
# CI has LibreOffice: there a missing soffice is a failure, not a skip.
SPREADSHEET_REQUIRED = os.environ.get("PRACOWNICY_REQUIRE_SPREADSHEET") == "1"
ODS_TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
ODS_OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
ODS_TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"


def cell_text(cell) -> str:
    """The text of a spreadsheet cell, its paragraphs' runs of spaces, tabs
    and line breaks as the characters."""
    def walk(node):
        text = node.text or ""
        for child in node:
            if child.tag == ODS_TEXT + "s":
                text += " " * int(child.get(ODS_TEXT + "c", "1"))
            elif child.tag == ODS_TEXT + "tab":
                text += "\t"
            elif child.tag == ODS_TEXT + "line-break":
                text += "\n"
            else:
                text += walk(child)
            text += child.tail or ""
        return text
    return "\n".join(walk(p) for p in cell.iter(ODS_TEXT + "p"))


def ods_rows(path: str):
    """The rows of the first sheet of an .ods file, each cell as (value type,
    value, text, formula), without the empty cells and rows at their ends."""
    with zipfile.ZipFile(path) as ods:
        content = ElementTree.fromstring(ods.read("content.xml"))
    rows = []
    for row in next(content.iter(ODS_TABLE + "table")).iter(ODS_TABLE + "table-row"):
        cells = []
        for cell in row:
            if cell.tag in (ODS_TABLE + "table-cell", ODS_TABLE + "covered-table-cell"):
                cells += [(cell.get(ODS_OFFICE + "value-type"), cell.get(ODS_OFFICE + "value"),
                           cell_text(cell), cell.get(ODS_TABLE + "formula"))] * int(
                               cell.get(ODS_TABLE + "number-columns-repeated", "1"))
        while cells and cells[-1] == (None, None, "", None):
            cells.pop()
        rows += [cells] * int(row.get(ODS_TABLE + "number-rows-repeated", "1"))
    while rows and not rows[-1]:
        rows.pop()
    return rows


class SpreadsheetTest(DaneCase):
    """Both CSV exports opened by a real spreadsheet, LibreOffice Calc, with
    its import's default separators (tab, comma and semicolon) and quote,
    as UTF-8 and in the number language of each: every row has its eight
    columns, the figures are numbers and the names whole texts."""

    def setUp(self):
        super().setUp()
        if SOFFICE is None:
            if SPREADSHEET_REQUIRED:
                self.fail("PRACOWNICY_REQUIRE_SPREADSHEET=1, but soffice (LibreOffice Calc, "
                          "Debian's libreoffice-calc-nogui) is not on PATH")
            self.skipTest("soffice (LibreOffice Calc) is not installed: the exports are not "
                          "opened in a spreadsheet")

    def opened(self, csv_bytes: bytes, language: int):
        """The cells of `csv_bytes` as soffice converts it headless, with the
        import's default options in the number language `language`."""
        work = scratch(self)
        home = os.path.join(work, "home")  # soffice writes its profile there
        os.mkdir(home)
        source = os.path.join(work, "kadry.csv")
        with open(source, "wb") as out:
            out.write(csv_bytes)
        converted = subprocess.run(
            [SOFFICE, "--headless", "--norestore",
             f"--infilter=CSV:9/44/59,34,76,1,,{language}", "--convert-to", "ods",
             "--outdir", work, source],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=180,
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "TMPDIR": work,
                 "LANG": "C.UTF-8"})
        target = os.path.join(work, "kadry.ods")
        self.assertTrue(os.path.exists(target), converted)
        return ods_rows(target)

    def test_both_exports_open_in_calc(self):
        # (hours, first name, last name, year, form), then the figures:
        # the hours, the base pay, the bonus and the total.
        people = [
            ((170.1, "Łukasz", "Żółć", 2010, 0), (170.1, 2550, 4, 2554)),
            ((180.5, "Anna; Maria", "Nowak, z domu Lis", 1999, 1), (180.5, 2550, 420, 2970)),
            ((160.0, 'Jan "Janek"', "Kowalski", 2010, 0), (160, 2400, 0, 2400)),
            ((171.25, "Tab\tulator", "Wąs", 2001, 1), (171.25, 2550, 50, 2600)),
            ((1.5, "=SUM(A1:A9)", "+48 600", 2024, 0), (1.5, 22.5, 0, 22.5)),
        ]
        path = self.folder.file("kadry.dat", f.employees(
            *((h, first.encode("cp1250"), last.encode("cp1250"), year, form)
              for (h, first, last, year, form), _ in people)))
        forms = ["umowa o prace", "dzialalnosc gospodarcza"]
        for args, language in [(["--polish"], 1045), ([], 1033)]:
            with self.subTest(args=args):
                exported = self.folder.dane("export", *args, path)
                self.assertEqual((exported.stderr, exported.status), (b"", 0))
                rows = self.opened(exported.stdout, language)
                self.assertEqual(len(rows), 1 + len(people), rows)
                self.assertEqual([cell[2] for cell in rows[0]],
                                 HEADER.decode().strip().split(","))
                for row, ((_, first, last, year, form), figures) in zip(rows[1:], people):
                    self.assertEqual(len(row), 8, row)
                    # The names whole, as texts; one that would start a
                    # formula with the ' that keeps it one.
                    texts = [("'" if name[0] in "=+-@" else "") + name for name in (first, last)]
                    self.assertEqual([cell[:3] for cell in row[0:2]],
                                     [("string", None, text) for text in texts])
                    self.assertEqual(row[4][:3], ("string", None, forms[form]))
                    self.assertEqual([cell[3] for cell in row], [None] * 8)
                    # The year, the hours and the pay as numbers.
                    numbers = [row[i] for i in (2, 3, 5, 6, 7)]
                    self.assertEqual([cell[0] for cell in numbers], ["float"] * 5, row)
                    self.assertEqual([float(cell[1]) for cell in numbers],
                                     [float(year), *map(float, figures)])


class ClosedOutputTest(DaneCase):
    def test_a_closed_pipe_ends_the_export_quietly(self):
        # More than a pipe holds, so that the export still writes when the
        # reader goes, as 'export | head -1' does.
        people = [(1.0, b"Imie%d" % i, b"Nazwisko" * 10, 2000, 0) for i in range(5000)]
        self.folder.write_data(f.employees(*people))
        proc = subprocess.Popen(LAUNCHER + [self.folder.tool, "export"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                env=clean_env(), cwd=tempfile.gettempdir())
        self.assertEqual(proc.stdout.readline(), HEADER)
        proc.stdout.close()
        stderr = proc.stderr.read()
        proc.stderr.close()
        status = proc.wait(timeout=60)
        # Killed by SIGPIPE as the usual tools are; Windows has no such signal.
        self.assertEqual((stderr, status), (b"", 1 if WINDOWS else -signal.SIGPIPE))


if __name__ == "__main__":
    unittest.main()
