"""Builders of the program's screens, byte for byte, for expected outputs."""

from datetime import datetime

from harness import TEXTS

CRLF = b"\r\n"


def line(text="") -> bytes:
    if isinstance(text, str):
        text = text.encode("latin-1")
    return text + CRLF


def lines(*texts) -> bytes:
    return b"".join(line(t) for t in texts)


CLEAR = CRLF * 51

MENU = CLEAR + lines(
    "*" * 68,
    "*                      Baza danych pracownikow                     *",
    "*" * 68,
    "", "", "",
    "#" * 41,
    "# Menu programu                         #",
    "# --------------------------------------#",
    "# (D)odaj pracownika do listy.          #",
    "# (P)rzegladaj dane pracownikow.        #",
    "# (I)nformacje o pracowniku.            #",
    "# (U)sun pracownika.                    #",
    "# (K)onfiguracja                        #",
    "# --------------------------------------#",
    "# (Z)akoncz program                     #",
    "#" * 41,
)

def recovered(changes: int) -> bytes:
    """The notice under the first menu of a start that applied a journal."""
    return line(f"Odzyskano zmiany z przerwanej sesji: {changes}")


EMPTY_LIST = CLEAR + line("Lista pracownikow jest pusta !!!")
CARD_FAILED = CLEAR + lines("", "", "Nie udalo sie wyswietlic informacji o pracowniku !!!", "")
PAGER = lines("", "", "-" * 50, "(P)rzerwij, ENTER - nastepny")
CONFIG = CLEAR + lines(
    "Konfiguracja programu:",
    "Ilosc godzin w miesiacu do przepracowania: 170",
    "Stawka godzinowa: 15zl",
    "Stawka za nadgodziny: 40zl",
)

PROMPT_FIRST = "Podaj imie pracownika:"
PROMPT_LAST = "Podaj nazwisko pracownika:"
PROMPT_YEAR = "Podaj rok zatrudnienia:"
PROMPT_HOURS = "Ilosc godzin:"
PROMPT_FORM = ["Forma zatrudnienia:", "1 - Umowa o prace", "2 - Dzialalnosc gospodarcza"]


def this_year() -> int:
    return datetime.now().year


def add_prompts(upto: int) -> bytes:
    """The add dialogue's prompts, the first `upto` of its five questions."""
    prompts = [[PROMPT_FIRST], [PROMPT_LAST], [PROMPT_YEAR], [PROMPT_HOURS], PROMPT_FORM]
    return b"".join(lines(*p) for p in prompts[:upto])


def add_ok() -> bytes:
    return (CLEAR + add_prompts(5) + CLEAR +
            lines("", "", "Nowy pracownik zostal dodany do listy",
                  "Nacisnij dowolny klawisz aby kontynuowac", ""))


def add_failed(message: str, asked: int) -> bytes:
    return (CLEAR + add_prompts(asked) + CLEAR +
            lines("", "", "Nie udalo sie pobrac informacji o nowym pracowniku !!!",
                  "Conajmniej jeden z wymaganych parametrow zostal podany blednie lub nie "
                  "zostal podany wcale.", message, ""))


def money(text: str) -> str:
    return text + "zl"


def card(pos: int, count: int, first, last, year, base: str, bonus: str, hours: str,
         total: str, form: int | None = 0) -> bytes:
    """An employee card; the figures are given as the screen writes them."""
    out = CLEAR + lines(
        f"Dane o pracowniku [{pos}/{count}]:",
        b"Imie: " + (first.encode("latin-1") if isinstance(first, str) else first), "",
        b"Nazwisko: " + (last.encode("latin-1") if isinstance(last, str) else last), "",
        f"Rok zatrudnienia: {year}r", "",
        f"Place zasadnicza: {base}zl", "",
        f"Premia: {bonus}zl", "",
        f"Ilosc godzin: {hours}h", "",
        f"Wynagrodzenie calkowite: {total}zl", "")
    if form == 0:
        out += line("Forma zatrudnienia: Umowa o prace")
    elif form == 1:
        out += line("Forma zatrudnienia: Dzialalnosc gospodarcza")
    return out


def search_prompts(remove: bool) -> bytes:
    if remove:
        return CLEAR + lines("Usuniecie z listy na podstawie imienia i nazwiska",
                             "Podaj imie pracownika, ktorego chcesz usunac:", PROMPT_LAST)
    return CLEAR + lines("Wyswietlenie informacji o pracowniku na podstawie imienia i nazwiska",
                         PROMPT_FIRST, PROMPT_LAST)


def not_found(first: bytes, last: bytes) -> bytes:
    return CLEAR + line(b"Nie znaleziono pracownika o imieniu i nazwisku: " + first + b" " +
                        last + b" !!!")


def removed(first: bytes, last: bytes, codec: str = TEXTS) -> bytes:
    """The removal screen; its l with stroke in the code page of the texts
    (0xB3 in Windows-1250), and 0xB3 too where that lacks the letter."""
    try:
        letter = "\u0142".encode(codec)
    except UnicodeEncodeError:
        letter = b"\xb3"
    return CLEAR + lines("", "", b"Pracownik " + first + b" " + last + b" zosta" + letter
                         + b" usuniety",
                         "Nacisnij dowolny klawisz aby kontynuowac", "")


def several(first: bytes, last: bytes) -> bytes:
    return CLEAR + lines("Znaleziono wiecej niz jednego pracownika o podanych danych:",
                         b"Imie: " + first, b"Nazwisko: " + last,
                         "Usuniecie nie jest mozliwe, program jak na razie tego nie przewiduje :)")


# The notice under the menu of a journal that cannot be written.
JOURNAL_FAILED = line("Nie mozna zapisac dziennika zmian: zmiany sa tylko w pamieci programu")


def save_failed(failure: str) -> bytes:
    """The screen of a save that failed while the changes are only in the
    program: `failure` is its class and message ("EWriteError: Stream write
    error.")."""
    return CLEAR + lines("", "", "Nie udalo sie zapisac danych !!!", failure,
                         "Zmiany sa tylko w pamieci programu: zrob miejsce na dysku lub zezwol "
                         "na zapis w folderze i wybierz Z ponownie.",
                         "Nacisnij dowolny klawisz aby kontynuowac", "")
