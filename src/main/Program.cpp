/*
 * Runs a session from the first menu to the exit status. Uruchom makes the console, calls the work
 * given to it and turns an Exception or std::bad_alloc into a report; Program gives it the
 * register session, PokazLinie plain lines. In a session PetlaMenu passes keys to the register's
 * methods through a table of letters, and UruchomProgram saves when that loop returns. The
 * register is destroyed before a report is written, since it lives inside the guarded call.
 */
#include "main/Program.h"

#include <cstdio>
#include <new>

#include "platform/ErrorText.h"
#include "platform/Signals.h"
#include "register/PlikDanych.h"

namespace {

struct TPolecenie {
  char litera;  // upper case; the lower case letter acts alike
  void (TPracownicy::*akcja)();
};

// Z has no row: it ends the loop instead of calling a method. A new command needs a row here and
// its own line in kEkranMenu, which is not built from this table.
constexpr TPolecenie kPolecenia[] = {
    {'D', &TPracownicy::DodajPracownika},       {'P', &TPracownicy::PrzegladajPracownikow},
    {'I', &TPracownicy::InformacjeOPracowniku}, {'U', &TPracownicy::UsunPracownika},
    {'K', &TPracownicy::Konfiguracja},
};

constexpr const char* kEkranMenu[] = {
    "********************************************************************",
    "*                      Baza danych pracownikow                     *",
    "********************************************************************",
    "",
    "",
    "",
    "#########################################",
    "# Menu programu                         #",
    "# --------------------------------------#",
    "# (D)odaj pracownika do listy.          #",
    "# (P)rzegladaj dane pracownikow.        #",
    "# (I)nformacje o pracowniku.            #",
    "# (U)sun pracownika.                    #",
    "# (K)onfiguracja                        #",
    "# --------------------------------------#",
    "# (Z)akoncz program                     #",
    "#########################################",
};

constexpr size_t kDlugoscRaportu = 1024;

// In ASCII a small letter lies 32 above its capital, so for 'D' (68) both 68 and 100 match;
// `litera` must be a capital.
bool Pasuje(char znak, char litera) { return znak == litera || znak == litera + ('a' - 'A'); }

}  // namespace

void PokazMenu(TConsole& konsola) {
  konsola.ClearScreen();
  for (const char* linia : kEkranMenu) konsola.WriteLine(linia);
}

bool PetlaMenu(TPracownicy& rejestr, TConsole& konsola) {
  for (;;) {
    PokazMenu(konsola);
    for (const std::string& komunikat : rejestr.Komunikaty()) konsola.WriteLine(komunikat);
    char wybor = konsola.ReadChar();
    // The end of input ends the run as Z does; nothing more can be chosen.
    if (Pasuje(wybor, 'Z')) return true;
    if (wybor == kEndOfFile) return false;
    for (const TPolecenie& polecenie : kPolecenia) {
      if (Pasuje(wybor, polecenie.litera)) (rejestr.*polecenie.akcja)();
    }
  }
}

void UruchomProgram(const std::string& sciezkaDanych, TConsole& konsola) {
  if (sciezkaDanych.empty()) {
    throw EFOpenError(FileErrorMessage("Cannot open", NazwaPlikuDanych, TOsError::NoSuchFile()));
  }
  // Made once, outside the loop: a return to the menu after a failed save goes on with the same
  // object and the changes in it.
  TPracownicy rejestr(sciezkaDanych, konsola);
  for (;;) {
    bool wybranoZ;
    try {
      wybranoZ = PetlaMenu(rejestr, konsola);
    } catch (...) {
      rejestr.UtrwalZmiany();  // no save: the journal keeps the changes
      throw;
    }
    try {
      rejestr.ZapiszPlik();
      return;
    } catch (const Exception& blad) {
      // The clerk at a terminal gets the menu back, and the changes that
      // only the program holds with it; every other ending ends here.
      if (!wybranoZ || EndRequested() || !konsola.InputInteractive() ||
          rejestr.ZmianyWDzienniku()) {
        throw;
      }
      rejestr.BladZapisu(blad);
    }
  }
}

std::string TekstRaportu(const char* klasa, const std::string& komunikat, uint32_t miejsce,
                         std::string_view modul) {
  // Eight hex digits and the closing zero: 0x1A2B gives 00001A2B, and the largest 32-bit value
  // still fits.
  char adres[9];
  std::snprintf(adres, sizeof adres, "%08X", static_cast<unsigned>(miejsce));
  std::string tekst = std::string("Exception ") + klasa + " in module " + std::string(modul) +
                      " at " + adres + ".\r\n" + AsSentence(komunikat) + "\r\n";
  // The cut can take the closing CR LF with it; Uruchom adds another after the cut, so a report
  // has at most 1026 bytes.
  if (tekst.size() > kDlugoscRaportu) tekst.resize(kDlugoscRaportu);
  return tekst;
}

namespace {

// Runs `praca` on a console over the channels given and turns an escaping
// failure into the report; returns the exit status.
template <class Praca>
int Uruchom(TConsoleInput& wejscie, TConsoleOutput& wyjscie, const TCodePage& codePage,
            std::string_view modul, void (*raport)(std::string_view), Praca praca) {
  TConsole konsola(wejscie, wyjscie, codePage);
  std::string tekst;
  try {
    praca(konsola);
    konsola.Flush();
    // Comes after the flush, so that a failure in writing the last buffered text still ends in
    // status 1.
    konsola.Check();
    return 0;
  } catch (const Exception& e) {
    tekst = TekstRaportu(e.ClassName(), e.Message, e.Location(), modul);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is no Exception and carries no place, so EOutOfMemory lends its class name
    // and the address shows as 00000000.
    tekst = TekstRaportu(EOutOfMemory("").ClassName(), kOutOfMemoryMessage, 0, modul);
  }
  konsola.Flush();  // everything written so far comes before the report
  raport(tekst + "\r\n");
  return 1;
}

}  // namespace

int Program(const std::string& sciezkaDanych, TConsoleInput& wejscie, TConsoleOutput& wyjscie,
            const TCodePage& codePage, std::string_view modul, void (*raport)(std::string_view)) {
  return Uruchom(wejscie, wyjscie, codePage, modul, raport,
                 [&](TConsole& konsola) { UruchomProgram(sciezkaDanych, konsola); });
}

int PokazLinie(const std::vector<std::string>& linie, TConsoleInput& wejscie,
               TConsoleOutput& wyjscie, const TCodePage& codePage, std::string_view modul,
               void (*raport)(std::string_view)) {
  return Uruchom(wejscie, wyjscie, codePage, modul, raport, [&](TConsole& konsola) {
    for (const std::string& linia : linie) konsola.WriteLine(linia);
  });
}
