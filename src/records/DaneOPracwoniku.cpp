/*
 * Fills and empties the holder; the constructor leaves both stored forms empty, so a loader hands
 * them over afterwards.
 */
#include "records/DaneOPracwoniku.h"

TDaneOPracwoniku::TDaneOPracwoniku(std::string_view imie, std::string_view nazwisko,
                                   int32_t rokZatrudnienia) {
  Wyczysc();
  Imie = imie;
  Nazwisko = nazwisko;
  RokZatrudnienia = rokZatrudnienia;
}

TDaneOPracwoniku::~TDaneOPracwoniku() { Wyczysc(); }

void TDaneOPracwoniku::Wyczysc() {
  Imie.clear();
  Nazwisko.clear();
  RokZatrudnienia = 0;
  zapisaneImie_.clear();
  zapisaneNazwisko_.clear();
}

// Replaces both forms together: an empty argument drops the form held before.
void TDaneOPracwoniku::ZachowajZapisane(std::string_view imie, std::string_view nazwisko) {
  zapisaneImie_ = imie;
  zapisaneNazwisko_ = nazwisko;
}
