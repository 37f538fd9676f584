// The employee register: the ordered list that owns every employee of a run,
// the path of its data file, and the console commands that work on it.
//
// The constructor takes the data file's lock for the register's whole life
// (TFileLock: a second register on the same file, through any path, fails
// with EFOpenError), refuses a data file that no save of this user could
// replace (EFCreateError, the failure the save would give), loads the data
// file and applies the changes that its journal kept from a session that did
// not end with a save (Dziennik.h); a failure of either frees whatever was
// loaded and reaches the caller unchanged (EFOpenError, also for a file of
// more than one name, which a save would split; EReadError, EOverflow).
// Each finished change goes to the journal before any byte of its
// confirmation leaves the program, and reaches the disk before that when
// the input or the output is a terminal, else before the console waits for
// input and before a save. ZapiszPlik throws EFCreateError or EWriteError
// and leaves the previous file in place, and the changes in the journal.
// The commands throw what the console throws outside the places that catch
// it (the add dialogue, the employee card).
// The register uses the console it is given; it does not own it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/Console.h"
#include "platform/FileLock.h"
#include "platform/Object.h"
#include "platform/StringList.h"
#include "records/Pracownik.h"
#include "register/Dziennik.h"
#include "register/PlikDanych.h"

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
  bool UtrwalZmiany() noexcept { return dziennik_.Ponow(); }
  // Whether the journal on the disk holds every change of the run.
  bool ZmianyWDzienniku() const { return dziennik_.Kompletny(); }
  // What the clerk is to be told under the next menu, one line each: the
  // changes that came back from the journal, a journal set aside, a journal
  // that cannot be written.
  std::vector<std::string> Komunikaty() { return dziennik_.Komunikaty(); }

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

  // Writes the journal's changes before any output goes out, and syncs
  // them then when someone may be watching (`synchronizuj`: the input or
  // the output is a terminal), and always before the console waits.
  struct TPrzedCzekaniem : TWaitListener {
    TPrzedCzekaniem(TDziennik& dziennik, bool synchronizuj)
        : dziennik_(dziennik), synchronizuj_(synchronizuj) {}
    bool HasWork() const override { return dziennik_.MaZmiany(); }
    void BeforeOutput() override { dziennik_.Utrwal(synchronizuj_); }
    void BeforeWait() override { dziennik_.Utrwal(true); }
    TDziennik& dziennik_;
    const bool synchronizuj_;
  };

  TConsole& konsola_;
  // The file that NazwaPliku names, a link there followed once, at the start:
  // the one loaded, journaled and saved, whatever the link names later.
  std::string plik_;
  TFileLock blokada_;  // held from before the load to after the save
  TDziennik dziennik_;
  TPrzedCzekaniem przedCzekaniem_;
};
