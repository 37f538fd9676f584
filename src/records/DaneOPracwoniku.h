// The personal data of one employee: a plain holder that checks nothing.
// Owned by the TPracownik it is given to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Object.h"

class TDaneOPracwoniku : public TObject {
 public:
  TDaneOPracwoniku(std::string imie, std::string nazwisko, int32_t rokZatrudnienia);
  ~TDaneOPracwoniku();

  // Empties both names and sets the year to 0.
  void Wyczysc();

  std::string Imie;
  std::string Nazwisko;
  int32_t RokZatrudnienia = 0;
};
