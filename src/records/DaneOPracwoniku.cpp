#include "records/DaneOPracwoniku.h"

TDaneOPracwoniku::TDaneOPracwoniku(std::string imie, std::string nazwisko,
                                   int32_t rokZatrudnienia) {
  Wyczysc();
  Imie = std::move(imie);
  Nazwisko = std::move(nazwisko);
  RokZatrudnienia = rokZatrudnienia;
}

TDaneOPracwoniku::~TDaneOPracwoniku() { Wyczysc(); }

void TDaneOPracwoniku::Wyczysc() {
  Imie.clear();
  Nazwisko.clear();
  RokZatrudnienia = 0;
}
