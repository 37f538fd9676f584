#include "records/DaneOPracwoniku.h"

#include <unordered_map>
#include <utility>

#include "platform/BlockPool.h"

namespace {

struct TZapisane {
  std::string imie;
  std::string nazwisko;
};

// The stored forms of the records that have them, by record. Never
// destroyed, like the records' pool: a record may be freed at any moment,
// also after main has returned.
using TTablicaZapisanych = std::unordered_map<const TDaneOPracwoniku*, TZapisane>;

TTablicaZapisanych& Zapisane() {
  static TNeverDestroyed<TTablicaZapisanych> tablica;
  return tablica.Get();
}

// Drops the stored forms of `dane`; an empty table gives its memory back, so
// that nothing of it is left once the last such record is freed.
void Usun(const TDaneOPracwoniku* dane) {
  TTablicaZapisanych& tablica = Zapisane();
  tablica.erase(dane);
  if (tablica.empty()) TTablicaZapisanych().swap(tablica);
}

}  // namespace

TDaneOPracwoniku::TDaneOPracwoniku(std::string_view imie, std::string_view nazwisko,
                                   int32_t rokZatrudnienia)
    : Imie(imie), Nazwisko(nazwisko), RokZatrudnienia(rokZatrudnienia) {}

TDaneOPracwoniku::~TDaneOPracwoniku() { Wyczysc(); }

void TDaneOPracwoniku::Wyczysc() {
  Imie.clear();
  Nazwisko.clear();
  RokZatrudnienia = 0;
  if (maZapisane_) {
    Usun(this);
    maZapisane_ = false;
  }
}

void TDaneOPracwoniku::ZachowajZapisane(std::string_view imie, std::string_view nazwisko) {
  if (maZapisane_) {
    Usun(this);
    maZapisane_ = false;
  }
  if (imie.empty() && nazwisko.empty()) return;
  Zapisane().insert_or_assign(this, TZapisane{std::string(imie), std::string(nazwisko)});
  maZapisane_ = true;
}

std::string_view TDaneOPracwoniku::ZapisaneImie() const {
  return maZapisane_ ? std::string_view(Zapisane().find(this)->second.imie) : std::string_view();
}

std::string_view TDaneOPracwoniku::ZapisaneNazwisko() const {
  return maZapisane_ ? std::string_view(Zapisane().find(this)->second.nazwisko)
                     : std::string_view();
}

void* TDaneOPracwoniku::operator new(size_t size) {
  return AllocateFromPool<TDaneOPracwoniku>(size);
}

void TDaneOPracwoniku::operator delete(void* block, size_t size) noexcept {
  ReleaseToPool<TDaneOPracwoniku>(block, size);
}
