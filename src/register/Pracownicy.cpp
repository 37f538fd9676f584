#include "register/Pracownicy.h"

#include <new>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/ErrorText.h"
#include "platform/FileStream.h"
#include "platform/Locale.h"
#include "platform/Numbers.h"
#include "register/Reader.h"
#include "register/Writer.h"

namespace {

constexpr int32_t kLataDoEmerytury = 67;
constexpr const char* kPodajNazwisko = "Podaj nazwisko pracownika:";
constexpr const char* kNacisnijKlawisz = "Nacisnij dowolny klawisz aby kontynuowac";

// The end of the removal line, its l with stroke in the code page of the
// texts; a code page that lacks the letter keeps the Windows-1250 byte.
std::string ZostalUsuniety(const TCodePage& codePage) {
  std::string litera = codePage.FromUtf8("\xC5\x82");
  return " zosta" + (litera == "?" ? std::string("\xB3") : litera) + " usuniety";
}

// A text answer that the data file could not hold would be lost at the save:
// it is refused as a text that memory cannot hold.
void SprawdzDlugosc(const std::string& tekst, const TCodePage& codePage) {
  if (!TWriter::Fits(tekst, codePage)) throw EOutOfMemory(kOutOfMemoryMessage);
}

// A typed name as the data file will hold it (TCodePage::AsStored), so that
// it is shown and found after the next start as it is now; `zapisane` gets
// its stored form where the code page cannot hold it exactly.
std::string JakZapisane(const std::string& tekst, const TCodePage& codePage,
                        std::string& zapisane) {
  return codePage.AsStored(tekst, zapisane);
}

std::string JakZapisane(const std::string& tekst, const TCodePage& codePage) {
  std::string zapisane;
  return codePage.AsStored(tekst, zapisane);
}

}  // namespace

TPracownicy::TPracownicy(std::string nazwaPliku, TConsole& konsola)
    : Lista(std::make_unique<TListaPracownikow>(konsola.CodePage())),
      konsola_(konsola),
      magazyn_(nazwaPliku, konsola_.CodePage(),
               konsola_.InputInteractive() || konsola_.OutputInteractive()) {
  NazwaPliku = std::move(nazwaPliku);
  WczytajPlik();  // on failure the members free what was loaded
  magazyn_.Odzyskaj(*Lista);
  konsola_.SetWaitListener(&magazyn_.PrzedCzekaniem());
}

TPracownicy::~TPracownicy() {
  konsola_.SetWaitListener(nullptr);
  if (Lista) {
    Lista->Clear();
    Lista.reset();
  }
  NazwaPliku.clear();
}

// ---- Data file ----

void TPracownicy::WczytajPlik() { magazyn_.Wczytaj(*Lista); }

void TPracownicy::ZapiszPlik() { magazyn_.Zapisz(*Lista); }

void TPracownicy::BladZapisu(const Exception& blad) {
  konsola_.SkipLine();  // the rest of the line of Z
  CzyscEkran();
  konsola_.WriteEmptyLine();
  konsola_.WriteEmptyLine();
  konsola_.WriteLine("Nie udalo sie zapisac danych !!!");
  konsola_.WriteLine(std::string(blad.ClassName()) + ": " + AsSentence(blad.Message));
  konsola_.WriteLine(
      "Zmiany sa tylko w pamieci programu: zrob miejsce na dysku lub zezwol na zapis w folderze "
      "i wybierz Z ponownie.");
  konsola_.WriteLine(kNacisnijKlawisz);
  konsola_.WriteEmptyLine();
  konsola_.SkipLine();
}

// ---- Screen helpers ----

void TPracownicy::CzyscEkran() { konsola_.ClearScreen(); }

void TPracownicy::ListaPusta() {
  CzyscEkran();
  konsola_.WriteLine("Lista pracownikow jest pusta !!!");
  konsola_.SkipLine();
}

void TPracownicy::BladWyswietlania() {
  CzyscEkran();
  konsola_.WriteEmptyLine();
  konsola_.WriteEmptyLine();
  konsola_.WriteLine("Nie udalo sie wyswietlic informacji o pracowniku !!!");
  konsola_.WriteEmptyLine();
}

// ---- Adding an employee ----

int32_t TPracownicy::AktualnyRok() { return CurrentYear(); }

std::unique_ptr<TPracownik> TPracownicy::PobierzPracownika() {
  CzyscEkran();
  std::string blad;
  try {
    konsola_.SkipLine();
    konsola_.WriteLine("Podaj imie pracownika:");
    std::string zapisaneImie, zapisaneNazwisko;
    std::string imie = JakZapisane(konsola_.ReadTextLine(), konsola_.CodePage(), zapisaneImie);
    if (imie.empty()) throw Exception("Blednie podane imie pracownika");
    SprawdzDlugosc(imie, konsola_.CodePage());

    konsola_.WriteLine(kPodajNazwisko);
    std::string nazwisko =
        JakZapisane(konsola_.ReadTextLine(), konsola_.CodePage(), zapisaneNazwisko);
    if (nazwisko.empty()) throw Exception("Blednie podane nazwisko pracownika");
    SprawdzDlugosc(nazwisko, konsola_.CodePage());

    konsola_.WriteLine("Podaj rok zatrudnienia:");
    int32_t rok = konsola_.ReadIntegerLine();
    if (int64_t{AktualnyRok()} - rok > kLataDoEmerytury) {
      throw Exception("Pracownik pracuje ponad 67 lat - czas na emeryture");
    }

    konsola_.WriteLine("Ilosc godzin:");
    double godziny = konsola_.ReadNumberLine();

    konsola_.WriteLine("Forma zatrudnienia:");
    konsola_.WriteLine({"1 - ", NazwaFormy(fzUmowaOPrace)});
    konsola_.WriteLine({"2 - ", NazwaFormy(fzDzialalnoscGospodarcza)});
    int32_t odpowiedz = konsola_.ReadIntegerLine();
    if (odpowiedz != 1 && odpowiedz != 2) {
      throw Exception("Blednie podana forma zatrudnienia !!!");
    }
    TFormaZatrudnienia forma = odpowiedz == 1 ? fzUmowaOPrace : fzDzialalnoscGospodarcza;

    auto dane = std::make_unique<TDaneOPracwoniku>(imie, nazwisko, rok);
    if (!zapisaneImie.empty() || !zapisaneNazwisko.empty()) {
      dane->ZachowajZapisane(zapisaneImie, zapisaneNazwisko);
    }
    return std::make_unique<TPracownik>(std::move(dane), godziny, forma);
  } catch (const Exception& e) {
    blad = e.Message;
  } catch (const std::bad_alloc&) {
    blad = EOutOfMemory(kOutOfMemoryMessage).Message;
  }
  CzyscEkran();
  konsola_.WriteEmptyLine();
  konsola_.WriteEmptyLine();
  konsola_.WriteLine("Nie udalo sie pobrac informacji o nowym pracowniku !!!");
  konsola_.WriteLine(
      "Conajmniej jeden z wymaganych parametrow zostal podany blednie lub nie zostal podany "
      "wcale.");
  konsola_.WriteLine(blad);
  konsola_.WriteEmptyLine();
  konsola_.SkipLine();
  return nullptr;
}

void TPracownicy::DodajPracownika() {
  if (!Lista) return;
  std::unique_ptr<TPracownik> pracownik = PobierzPracownika();
  if (!pracownik) return;
  TPracownik& nowy = *pracownik;
  Lista->Add(std::move(pracownik));
  magazyn_.Dodano(nowy);  // in the journal before the confirmation goes out
  CzyscEkran();
  konsola_.WriteEmptyLine();
  konsola_.WriteEmptyLine();
  konsola_.WriteLine("Nowy pracownik zostal dodany do listy");
  konsola_.WriteLine(kNacisnijKlawisz);
  konsola_.WriteEmptyLine();
  konsola_.SkipLine();
}

// ---- Employee card and browsing ----

void TPracownicy::PiszKarte(const TPracownik& p, int32_t pozycja, int32_t liczba) {
  const std::string& separator = DecimalSeparator();
  konsola_.WriteLine(
      {"Dane o pracowniku [", IntegerText(pozycja + 1), "/", IntegerText(liczba), "]:"});
  if (!p.Dane) throw Exception("Brak danych osobowych pracownika");
  konsola_.WriteLine({"Imie: ", TConsole::Name(p.Dane->Imie)});
  konsola_.WriteEmptyLine();
  konsola_.WriteLine({"Nazwisko: ", TConsole::Name(p.Dane->Nazwisko)});
  konsola_.WriteEmptyLine();
  konsola_.WriteLine({"Rok zatrudnienia: ", IntegerText(p.Dane->RokZatrudnienia), "r"});
  konsola_.WriteEmptyLine();
  konsola_.WriteLine({"Place zasadnicza: ", NumberText(p.PlacaZasadnicza(), separator), "zl"});
  konsola_.WriteEmptyLine();
  konsola_.WriteLine({"Premia: ", NumberText(p.Premia(), separator), "zl"});
  konsola_.WriteEmptyLine();
  konsola_.WriteLine({"Ilosc godzin: ", NumberText(p.IloscGodzin, separator), "h"});
  konsola_.WriteEmptyLine();
  konsola_.WriteLine({"Wynagrodzenie calkowite: ", NumberText(p.Wynagrodzenie(), separator), "zl"});
  konsola_.WriteEmptyLine();
  if (const std::string_view forma = NazwaFormy(p.Forma); !forma.empty()) {
    konsola_.WriteLine({"Forma zatrudnienia: ", forma});
  }
}

void TPracownicy::WyswietlPracownika(const TPracownik* pracownik, int32_t pozycja, int32_t liczba) {
  CzyscEkran();
  if (pracownik == nullptr) {
    BladWyswietlania();
    return;
  }
  try {
    PiszKarte(*pracownik, pozycja, liczba);
  } catch (...) {
    // Whatever stopped the card, the lines written so far stay and the
    // series goes on after the notice.
    BladWyswietlania();
  }
}

// Returns true when the answer stops the series.
bool TPracownicy::Pager() {
  konsola_.WriteEmptyLine();
  konsola_.WriteEmptyLine();
  konsola_.WriteLine("--------------------------------------------------");
  konsola_.WriteLine("(P)rzerwij, ENTER - nastepny");
  char odpowiedz = konsola_.ReadCharAndSkip();
  return odpowiedz == 'p' || odpowiedz == 'P';
}

void TPracownicy::PrzegladajPracownikow() {
  konsola_.SkipLine();
  if (!Lista || Lista->Count() == 0) {
    ListaPusta();
    return;
  }
  int32_t liczba = Lista->Count();
  // Once the screens reach nobody (the run is ending), the cards left would
  // change nothing.
  for (int32_t i = 0; i < liczba && !konsola_.OutputGone(); ++i) {
    WyswietlPracownika(Lista->Items(i).get(), i, Lista->Count());
    if (Pager()) return;
  }
}

// ---- Finding and removing by name ----

// The common opening: returns false when the register is empty (after its
// notice), else reads both names.
bool TPracownicy::OtworzWyszukiwanie(const char* tytul, const char* zachetaImienia,
                                     std::string& imie, std::string& nazwisko) {
  CzyscEkran();
  konsola_.SkipLine();
  if (!Lista || Lista->Count() == 0) {
    ListaPusta();
    return false;
  }
  konsola_.WriteLine(tytul);
  konsola_.WriteLine(zachetaImienia);
  imie = konsola_.ReadTextLine();
  konsola_.WriteLine(kPodajNazwisko);
  nazwisko = konsola_.ReadTextLine();
  return true;
}

// The positions of the employees carrying both names, as integer texts: a
// name as typed, or as the data file holds the typed answer
// (TCodePage::AsStored), so that a name typed in bytes the code page cannot
// take as they stand is found before and after a save alike.
TStringList TPracownicy::Szukaj(const std::string& imie, const std::string& nazwisko) const {
  TListaPracownikow::TSzukane szukane{{imie}, {nazwisko}};
  const std::string imieZapisane = JakZapisane(imie, konsola_.CodePage());
  const std::string nazwiskoZapisane = JakZapisane(nazwisko, konsola_.CodePage());
  if (imieZapisane != imie) szukane.imiona.push_back(imieZapisane);
  if (nazwiskoZapisane != nazwisko) szukane.nazwiska.push_back(nazwiskoZapisane);
  TStringList pozycje;
  for (int32_t i : Lista->Znajdz(szukane)) pozycje.push_back(IntegerText(i));
  return pozycje;
}

void TPracownicy::NieZnaleziono(const std::string& imie, const std::string& nazwisko) {
  CzyscEkran();
  konsola_.WriteLine({"Nie znaleziono pracownika o imieniu i nazwisku: ", TConsole::Name(imie), " ",
                      TConsole::Name(nazwisko), " !!!"});
  konsola_.SkipLine();
}

// The opening and the search of both commands: false when the register is
// empty or nobody carries the names (after the notice of either), else the
// positions in `pozycje`.
bool TPracownicy::Znajdz(const char* tytul, const char* zachetaImienia, std::string& imie,
                         std::string& nazwisko, TStringList& pozycje) {
  if (!OtworzWyszukiwanie(tytul, zachetaImienia, imie, nazwisko)) return false;
  pozycje = Szukaj(imie, nazwisko);
  if (pozycje.empty()) NieZnaleziono(imie, nazwisko);
  return !pozycje.empty();
}

void TPracownicy::InformacjeOPracowniku() {
  std::string imie, nazwisko;
  TStringList pozycje;
  if (!Znajdz("Wyswietlenie informacji o pracowniku na podstawie imienia i nazwiska",
              "Podaj imie pracownika:", imie, nazwisko, pozycje)) {
    return;
  }
  int32_t liczba = static_cast<int32_t>(pozycje.size());
  for (int32_t j = 0; j < liczba && !konsola_.OutputGone(); ++j) {
    WyswietlPracownika(Lista->Items(IntegerFromText(pozycje[static_cast<size_t>(j)])).get(), j,
                       liczba);
    if (Pager()) break;
  }
}

void TPracownicy::UsunPracownika() {
  std::string imie, nazwisko;
  TStringList pozycje;
  if (!Znajdz("Usuniecie z listy na podstawie imienia i nazwiska",
              "Podaj imie pracownika, ktorego chcesz usunac:", imie, nazwisko, pozycje)) {
    return;
  }
  if (pozycje.size() == 1) {
    const int32_t pozycja = IntegerFromText(pozycje[0]);
    magazyn_.Usunieto(pozycja, Lista->Zrodlo(pozycja), *Lista->Items(pozycja));
    Lista->Delete(pozycja);  // in the journal before the confirmation goes out
    CzyscEkran();
    konsola_.WriteEmptyLine();
    konsola_.WriteEmptyLine();
    konsola_.WriteLine({"Pracownik ", TConsole::Name(imie), " ", TConsole::Name(nazwisko),
                        ZostalUsuniety(konsola_.CodePage())});
    konsola_.WriteLine(kNacisnijKlawisz);
    konsola_.WriteEmptyLine();
    konsola_.SkipLine();
  } else {
    CzyscEkran();
    konsola_.WriteLine("Znaleziono wiecej niz jednego pracownika o podanych danych:");
    konsola_.WriteLine({"Imie: ", TConsole::Name(imie)});
    konsola_.WriteLine({"Nazwisko: ", TConsole::Name(nazwisko)});
    konsola_.WriteLine("Usuniecie nie jest mozliwe, program jak na razie tego nie przewiduje :)");
    konsola_.SkipLine();
  }
}

// ---- Configuration ----

void TPracownicy::Konfiguracja() {
  CzyscEkran();
  konsola_.SkipLine();
  konsola_.WriteLine("Konfiguracja programu:");
  konsola_.WriteLine(
      {"Ilosc godzin w miesiacu do przepracowania: ", IntegerText(IloscGodzinWMiesiacu)});
  konsola_.WriteLine({"Stawka godzinowa: ", IntegerText(StawkaGodzinowa), "zl"});
  konsola_.WriteLine({"Stawka za nadgodziny: ", IntegerText(StawkaZaNadgodziny), "zl"});
  konsola_.SkipLine();
}
