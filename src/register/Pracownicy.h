// The employee register: the ordered list that owns every employee of a run,
// the path of its data file, and the console commands that work on it.
//
// The constructor takes the data file's lock for the register's whole life
// (TFileLock: a second register on the same file fails with EFOpenError) and
// then loads the data file; a failure of the load frees whatever was loaded
// and reaches the caller unchanged (EFOpenError, EReadError, EOverflow). ZapiszPlik throws EFCreateError or EWriteError and leaves the
// previous file in place. The commands throw what the console throws outside
// the places that catch it (the add dialogue, the employee card).
// The register uses the console it is given; it does not own it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/Console.h"
#include "platform/FileLock.h"
#include "platform/Object.h"
#include "platform/StringList.h"
#include "records/Pracownik.h"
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

  std::string NazwaPliku;
  std::unique_ptr<TListaPracownikow> Lista;

 private:
  void PiszKarte(const TPracownik& pracownik, int32_t pozycja, int32_t liczba);
  bool Pager();
  bool OtworzWyszukiwanie(const char* tytul, const char* zachetaImienia,
                          std::string& imie, std::string& nazwisko);
  TStringList Szukaj(const std::string& imie, const std::string& nazwisko) const;
  void NieZnaleziono(const std::string& imie, const std::string& nazwisko);

  TConsole& konsola_;
  TFileLock blokada_;  // last: held from before the load to after the save
};
