#include "records/DaneOPracwoniku.h"

#include "platform/BlockPool.h"

TDaneOPracwoniku::TDaneOPracwoniku(std::string imie, std::string nazwisko,
                                   int32_t rokZatrudnienia)
    : Imie(std::move(imie)), Nazwisko(std::move(nazwisko)), RokZatrudnienia(rokZatrudnienia) {}

TDaneOPracwoniku::~TDaneOPracwoniku() { Wyczysc(); }

void TDaneOPracwoniku::Wyczysc() {
  Imie.clear();
  Nazwisko.clear();
  RokZatrudnienia = 0;
}

// A derived class of another size gets the general allocator.
void* TDaneOPracwoniku::operator new(size_t size) {
  return size == sizeof(TDaneOPracwoniku) ? PoolOf<TDaneOPracwoniku>().Allocate() : ::operator new(size);
}

void TDaneOPracwoniku::operator delete(void* block, size_t size) noexcept {
  if (size == sizeof(TDaneOPracwoniku)) {
    PoolOf<TDaneOPracwoniku>().Release(block);
  } else {
    ::operator delete(block);
  }
}
