#include "register/ListaPracownikow.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/Exception.h"
#include "platform/Hash.h"
#include "platform/HugePages.h"
#include "register/Reader.h"
#include "register/Tags.h"

namespace {

[[noreturn]] void OutOfBounds(int32_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// ---- The positions -------------------------------------------------------------

void TListaPracownikow::TPozycje::Widen() {
  if (szerokie_) return;
  wide_.assign(narrow_.begin(), narrow_.end());
  decltype(narrow_)().swap(narrow_);
  szerokie_ = true;
}

void TListaPracownikow::TPozycje::Reserve(size_t count) {
  if (szerokie_) {
    wide_.reserve(count);
  } else {
    narrow_.reserve(count);
  }
}

void TListaPracownikow::TPozycje::Push(uint64_t pozycja) {
  if (!szerokie_ && pozycja > UINT32_MAX) Widen();
  if (szerokie_) {
    wide_.push_back(pozycja);
  } else {
    narrow_.push_back(static_cast<uint32_t>(pozycja));
  }
}

void TListaPracownikow::TPozycje::Erase(size_t i) {
  if (szerokie_) {
    wide_.erase(wide_.begin() + static_cast<ptrdiff_t>(i));
  } else {
    narrow_.erase(narrow_.begin() + static_cast<ptrdiff_t>(i));
  }
}

void TListaPracownikow::TPozycje::Detach(size_t i) {
  if (szerokie_) {
    wide_[i] &= ~kFollows;
  } else {
    narrow_[i] &= ~static_cast<uint32_t>(kFollows);
  }
}

void TListaPracownikow::TPozycje::Oznacz(size_t i, uint64_t bity) {
  if (szerokie_) {
    wide_[i] |= bity;
  } else {
    narrow_[i] |= static_cast<uint32_t>(bity);
  }
}

void TListaPracownikow::TPozycje::Clear() {
  decltype(narrow_)().swap(narrow_);
  decltype(wide_)().swap(wide_);
}

// ---- The bytes -------------------------------------------------------------------

TListaPracownikow::TBajty::~TBajty() {
  if (dane != nullptr) THugePageAllocator<char>().deallocate(dane, pojemnosc);
}

void TListaPracownikow::TBajty::Reserve(size_t count) {
  if (count <= pojemnosc) return;
  char* nowe = THugePageAllocator<char>().allocate(count);
  if (rozmiar > 0) std::memcpy(nowe, dane, rozmiar);
  if (dane != nullptr) THugePageAllocator<char>().deallocate(dane, pojemnosc);
  dane = nowe;
  pojemnosc = count;
}

// ---- The list --------------------------------------------------------------------

TListaPracownikow::TPracownikNaChwile TListaPracownikow::Items(int32_t index) const {
  if (index < 0 || index >= Count()) OutOfBounds(index);
  TPracownikNaChwile chwila;
  const auto wczytanych = static_cast<int32_t>(wczytane_.Size());
  if (index >= wczytanych) {
    chwila.pracownik_ = dodane_.Items(index - wczytanych);
    return chwila;
  }
  const uint64_t pozycja = wczytane_[static_cast<size_t>(index)] >> kShift;
  TReader reader(std::string_view(bajty_.dane + pozycja, bajty_.rozmiar - pozycja), *codePage_,
                 pozycja);
  chwila.odczytany_ = std::make_unique<TPracownik>();
  chwila.odczytany_->Wczytaj(reader);
  chwila.odczytany_->UstawZrodlo(pozycja);
  chwila.pracownik_ = chwila.odczytany_.get();
  return chwila;
}

void TListaPracownikow::Delete(int32_t index) {
  if (index < 0 || index >= Count()) OutOfBounds(index);
  const auto wczytanych = static_cast<int32_t>(wczytane_.Size());
  if (index >= wczytanych) {
    dodane_.Delete(index - wczytanych);
    return;
  }
  // The record after it follows another record now, not the bytes that
  // stood before it.
  const auto i = static_cast<size_t>(index);
  wczytane_.Erase(i);
  if (i < wczytane_.Size()) {
    wczytane_.Detach(i);
  } else {
    ogon_ = false;
  }
}

void TListaPracownikow::Clear() {
  dodane_.Clear();
  wczytane_.Clear();
  ogon_ = false;
}

uint64_t TListaPracownikow::Zrodlo(int32_t index) const {
  if (index < 0 || index >= Count()) OutOfBounds(index);
  const auto wczytanych = static_cast<int32_t>(wczytane_.Size());
  if (index >= wczytanych) return dodane_.Items(index - wczytanych)->Zrodlo();
  return wczytane_[static_cast<size_t>(index)] >> kShift;
}

TTozsamosc TListaPracownikow::Tozsamosc() const {
  if (!plik_) return {};
  if (!obliczona_) {
    skrot_ = THash::Of(std::string_view(bajty_.dane, static_cast<size_t>(koniec_ + 1)));
    obliczona_ = true;
  }
  return {true, rozmiar_, skrot_};
}

// A record as the writer writes it, nearly always: its names short texts of
// plain bytes right after the hours, read without a decoder.
void TListaPracownikow::Nazwiska(uint64_t pozycja, std::string rooms[4], std::string_view& imie,
                                 std::string_view& nazwisko) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bajty_.dane + pozycja);
  const auto* end = reinterpret_cast<const unsigned char*>(bajty_.dane + bajty_.rozmiar);
  constexpr size_t kPoGodzinach = 1 + 11;  // list begin, extended hours
  if (p[1] == tags::kExtended && p[kPoGodzinach] == tags::kShortText) {
    const size_t dlugosc = p[kPoGodzinach + 1];
    const unsigned char* drugie = p + kPoGodzinach + 2 + dlugosc;
    if (drugie[0] == tags::kShortText) {
      imie = std::string_view(reinterpret_cast<const char*>(p + kPoGodzinach + 2), dlugosc);
      nazwisko = std::string_view(reinterpret_cast<const char*>(drugie + 2), drugie[1]);
      return;
    }
  }
  values::TBytes in{p + 1, end};
  double godziny;
  values::DecodeFloat(in, godziny);
  uint8_t tag;
  std::string_view bajty, zapisane;
  values::DecodeText(in, tag, bajty);
  values::Convert(tag, bajty, *codePage_, rooms[0], rooms[1], imie, zapisane);
  values::DecodeText(in, tag, bajty);
  values::Convert(tag, bajty, *codePage_, rooms[2], rooms[3], nazwisko, zapisane);
}
