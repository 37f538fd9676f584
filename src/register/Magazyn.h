// The register's storage: its data file and the journal of the changes made
// since it was loaded, for one run. The constructor takes the data file's
// lock for the storage's whole life (TFileLock: a second register on the
// same file, through any path, fails with EFOpenError) and refuses a data
// file that no save of this user could replace (EFCreateError, the failure
// the save would give). Each finished change goes to the journal before any
// byte of its confirmation leaves the program (the console's wait listener,
// PrzedCzekaniem), and reaches the disk before that when `synchronizuj`
// (the input or the output is a terminal), else before the console waits
// for input and before a save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/Console.h"
#include "platform/CodePage.h"
#include "platform/FileLock.h"
#include "records/Pracownik.h"
#include "register/Dziennik.h"
#include "register/ListaPracownikow.h"

class TMagazyn {
 public:
  TMagazyn(const std::string& nazwaPliku, const TCodePage& codePage, bool synchronizuj);
  TMagazyn(const TMagazyn&) = delete;
  TMagazyn& operator=(const TMagazyn&) = delete;

  // The data file loaded into `lista` (new), as PlikDanych.h loads it;
  // Odzyskaj then applies the changes that the journal kept from a session
  // that did not end with a save (Dziennik.h). Throw what those throw.
  void Wczytaj(TListaPracownikow& lista);
  void Odzyskaj(TListaPracownikow& lista) { dziennik_.Odzyskaj(lista); }

  // Saves `lista` over the data file. No save starts with a change outside
  // the journal on the disk; the journal goes once the new file is sure to
  // stay. Throws EFCreateError or EWriteError and leaves the previous file
  // in place, and the changes in the journal.
  void Zapisz(const TListaPracownikow& lista);

  // A finished change, made in the list just now (Dziennik.h).
  void Dodano(TPracownik& dodany) { dziennik_.Dodano(dodany); }
  void Usunieto(int32_t pozycja, uint64_t zrodlo, const TPracownik& usuniety) {
    dziennik_.Usunieto(pozycja, zrodlo, usuniety);
  }

  // Every finished change to the journal on the disk, trying again a
  // journal that could not be written; false when it could not. Never
  // throws.
  bool Utrwal() noexcept { return dziennik_.Ponow(); }
  // Whether the journal on the disk holds every change of the run.
  bool Kompletny() const { return dziennik_.Kompletny(); }
  // What the clerk is to be told under the next menu (Dziennik.h).
  std::vector<std::string> Komunikaty() { return dziennik_.Komunikaty(); }

  // The listener that the console calls before its output and its waits.
  TWaitListener& PrzedCzekaniem() { return przedCzekaniem_; }

 private:
  struct TPrzedCzekaniem : TWaitListener {
    TPrzedCzekaniem(TDziennik& dziennik, bool synchronizuj)
        : dziennik_(dziennik), synchronizuj_(synchronizuj) {}
    bool HasWork() const override { return dziennik_.MaZmiany(); }
    void BeforeOutput() override { dziennik_.Utrwal(synchronizuj_); }
    void BeforeWait() override { dziennik_.Utrwal(true); }
    TDziennik& dziennik_;
    const bool synchronizuj_;
  };

  // The file that the name given names, a link there followed once, at the
  // start: the one loaded, journaled and saved, whatever the link names
  // later.
  std::string plik_;
  TFileLock blokada_;  // held from before the load to after the save
  TDziennik dziennik_;
  TPrzedCzekaniem przedCzekaniem_;
};
