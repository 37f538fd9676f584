#include "records/DaneOPracwoniku.h"

#include "platform/BlockPool.h"

TDaneOPracwoniku::TDaneOPracwoniku(std::string_view imie, std::string_view nazwisko,
                                   int32_t rokZatrudnienia)
    : Imie(imie), Nazwisko(nazwisko), RokZatrudnienia(rokZatrudnienia) {}

TDaneOPracwoniku::~TDaneOPracwoniku() { Wyczysc(); }

void TDaneOPracwoniku::Wyczysc() {
  Imie.clear();
  Nazwisko.clear();
  RokZatrudnienia = 0;
}

void* TDaneOPracwoniku::operator new(size_t size) {
  return AllocateFromPool<TDaneOPracwoniku>(size);
}

void TDaneOPracwoniku::operator delete(void* block, size_t size) noexcept {
  ReleaseToPool<TDaneOPracwoniku>(block, size);
}
