// The personal data of one employee: a plain holder that checks nothing.
// Owned by the TPracownik it is given to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Object.h"

class TDaneOPracwoniku : public TObject {
 public:
  // The names are copied.
  TDaneOPracwoniku(std::string_view imie, std::string_view nazwisko, int32_t rokZatrudnienia);
  TDaneOPracwoniku(const TDaneOPracwoniku&) = delete;
  TDaneOPracwoniku& operator=(const TDaneOPracwoniku&) = delete;
  ~TDaneOPracwoniku();

  // Empties both names (and drops their stored forms) and sets the year to 0.
  void Wyczysc();

  // The stored forms of the names: the characters of a name as the register
  // file holds them, in UTF-8, where the code page of the run cannot hold
  // them exactly. Imie and Nazwisko then show '?' for what it lacks, and the
  // record's write (TPracownik::Zapisz) writes the stored form instead, so
  // that opening and saving a register loses no character. Empty for a name
  // held exactly.
  void ZachowajZapisane(std::string_view imie, std::string_view nazwisko);
  std::string_view ZapisaneImie() const { return zapisaneImie_; }
  std::string_view ZapisaneNazwisko() const { return zapisaneNazwisko_; }

  std::string Imie;
  std::string Nazwisko;
  int32_t RokZatrudnienia = 0;

 private:
  std::string zapisaneImie_;
  std::string zapisaneNazwisko_;
};
