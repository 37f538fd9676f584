/*
 * Keeps records of two names and a year, with stored forms of the names, for records that have
 * them, in a side table keyed by the record's address. The flag maZapisane_ says whether a record
 * has an entry there and must change together with the table. Since the key is an address, passing
 * a record between the heap and its holder moves the names but enters the stored forms anew under
 * the other address.
 */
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
  // One part is enough for an entry: "Jan" with an empty surname is stored, two empty parts are
  // not.
  if (imie.empty() && nazwisko.empty()) return;
  Zapisane().insert_or_assign(this, TZapisane{std::string(imie), std::string(nazwisko)});
  // Set only after the insertion: if that throws, the record still counts as having no entry.
  maZapisane_ = true;
}

std::string_view TDaneOPracwoniku::ZapisaneImie() const {
  // The result of find needs no check, as the flag is up only while the entry exists. The view is
  // good until the entry is dropped or replaced.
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

TDaneWPracowniku& TDaneWPracowniku::operator=(std::unique_ptr<TDaneOPracwoniku> dane) {
  reset();
  if (!dane) return *this;
  dane_.Imie = std::move(dane->Imie);
  dane_.Nazwisko = std::move(dane->Nazwisko);
  dane_.RokZatrudnienia = dane->RokZatrudnienia;
  if (dane->MaZapisane()) {
    try {
      dane_.ZachowajZapisane(dane->ZapisaneImie(), dane->ZapisaneNazwisko());
    } catch (...) {
      reset();
      throw;
    }
  }
  // Marked present last, once nothing can throw any more.
  dane_.brak_ = false;
  return *this;
}

TDaneOPracwoniku& TDaneWPracowniku::emplace(std::string_view imie, std::string_view nazwisko,
                                            int32_t rok) {
  reset();
  dane_.Imie.assign(imie);
  try {
    dane_.Nazwisko.assign(nazwisko);
  } catch (...) {
    reset();
    throw;
  }
  dane_.RokZatrudnienia = rok;
  dane_.brak_ = false;
  return dane_;
}

TDaneWPracowniku::operator std::unique_ptr<TDaneOPracwoniku>() && {
  if (dane_.brak_) return nullptr;
  auto dane = std::make_unique<TDaneOPracwoniku>("", "", dane_.RokZatrudnienia);
  dane->Imie = std::move(dane_.Imie);
  dane->Nazwisko = std::move(dane_.Nazwisko);
  // The views point into the entry of dane_, so they are copied before the reset.
  if (dane_.MaZapisane()) dane->ZachowajZapisane(dane_.ZapisaneImie(), dane_.ZapisaneNazwisko());
  reset();
  return dane;
}
