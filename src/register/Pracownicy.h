// The employee register: the ordered list that owns every employee of a run,
// the path of its data file, and the console commands that work on it, with
// their screens. Its storage (the data file's lock, load and save, and the
// journal of the changes) is a TMagazyn of its own (Magazyn.h).
//
// The constructor takes the storage (the lock; a data file no save could
// replace is refused), loads the data file and applies the changes that its
// journal kept from a session that did not end with a save; a failure of
// either frees whatever was loaded and reaches the caller unchanged
// (EFOpenError, also for a file of more than one name, which a save would
// split; EFCreateError; EReadError, EOverflow). ZapiszPlik throws
// EFCreateError or EWriteError and leaves the previous file in place, and
// the changes in the journal. The commands throw what the console throws
// outside the places that catch it (the add dialogue, the employee card).
// The register uses the console it is given; it does not own it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/Console.h"
#include "platform/Object.h"
#include "platform/StringList.h"
#include "records/Pracownik.h"
#include "register/ListaPracownikow.h"
#include "register/Magazyn.h"

class TPracownicy : public TObject {
 public:
  TPracownicy(std::string nazwaPliku, TConsole& konsola);
  TPracownicy(const TPracownicy&) = delete;
  TPracownicy& operator=(const TPracownicy&) = delete;
  ~TPracownicy();

  // The data file (see PlikDanych.h).
  void WczytajPlik();
  void ZapiszPlik();

  // Makes every finished change reach the journal on the disk, when the run
  // is to end without a save, trying again a journal that could not be
  // written. Never throws; false when the journal could not be written.
  bool UtrwalZmiany() noexcept { return magazyn_.Utrwal(); }
  // Whether the journal on the disk holds every change of the run.
  bool ZmianyWDzienniku() const { return magazyn_.Kompletny(); }
  // What the clerk is to be told under the next menu, one line each: the
  // changes that came back from the journal, a journal set aside, a journal
  // that cannot be written.
  std::vector<std::string> Komunikaty() { return magazyn_.Komunikaty(); }

  // Screen helpers.
  void CzyscEkran();
  void ListaPusta();
  void BladWyswietlania();

  // Adding an employee.
  int32_t AktualnyRok();
  // The dialogue; null after a failure, which it has shown and paused on.
  std::unique_ptr<TPracownik> PobierzPracownika();
  void DodajPracownika();

  // The employee card (`pracownik` may be null) and browsing.
  void WyswietlPracownika(const TPracownik* pracownik, int32_t pozycja, int32_t liczba);
  void PrzegladajPracownikow();

  // Finding and removing by name.
  void InformacjeOPracowniku();
  void UsunPracownika();

  void Konfiguracja();

  // The screen of a save that failed (`blad`) while the changes are only in
  // the program: it waits for Enter, and the menu follows.
  void BladZapisu(const Exception& blad);

  std::string NazwaPliku;
  std::unique_ptr<TListaPracownikow> Lista;

 private:
  void PiszKarte(const TPracownik& pracownik, int32_t pozycja, int32_t liczba);
  bool Pager();
  bool OtworzWyszukiwanie(const char* tytul, const char* zachetaImienia, std::string& imie,
                          std::string& nazwisko);
  TStringList Szukaj(const std::string& imie, const std::string& nazwisko) const;
  bool Znajdz(const char* tytul, const char* zachetaImienia, std::string& imie,
              std::string& nazwisko, TStringList& pozycje);
  void NieZnaleziono(const std::string& imie, const std::string& nazwisko);

  TConsole& konsola_;
  TMagazyn magazyn_;
};
