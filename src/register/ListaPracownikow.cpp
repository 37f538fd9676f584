#include "register/ListaPracownikow.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/Exception.h"
#include "platform/Hash.h"
#include "platform/Locale.h"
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

void TListaPracownikow::TPozycje::Append(const std::vector<uint32_t>& pozycje,
                                         bool pierwszaNastepuje) {
  if (pozycje.empty()) return;
  const size_t od = narrow_.size();
  narrow_.insert(narrow_.end(), pozycje.begin(), pozycje.end());
  if (!pierwszaNastepuje) narrow_[od] &= ~static_cast<uint32_t>(kFollows);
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
  if (dane != nullptr) std::allocator<char>().deallocate(dane, pojemnosc);
}

void TListaPracownikow::TBajty::Reserve(size_t count) {
  if (count <= pojemnosc) return;
  char* nowe = std::allocator<char>().allocate(count);
  if (rozmiar > 0) std::memcpy(nowe, dane, rozmiar);
  if (dane != nullptr) std::allocator<char>().deallocate(dane, pojemnosc);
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

// ---- The search -----------------------------------------------------------------

namespace {

// A name looked for: its text, and the bytes that a record's UTF-8 text
// (0x14) must be to give that text, where only those bytes give it.
struct TWzor {
  std::string_view tekst;
  std::string utf8;
  bool poBajtach = false;
};

// The bytes of the one UTF-8 text that the code page reads as `tekst`, when
// a comparison of bytes tells SameName's answer: only where SameName
// compares bytes, and a text without '?' (which any character the code page
// lacks, and any byte of malformed UTF-8, becomes) in Windows-1250, whose
// 256 letters stand for 256 characters one to one, or well-formed UTF-8 in
// UTF-8. Other character sets may read several characters as one letter.
bool PoBajtach(std::string_view tekst, const TCodePage& codePage, std::string& utf8) {
  if (!kSameNameComparesBytes || tekst.find('?') != std::string_view::npos) return false;
  switch (codePage.Kind()) {
    case TCodePage::TKind::kWindows1250: utf8 = codePage.ToUtf8(tekst); return true;
    case TCodePage::TKind::kUtf8: utf8 = tekst; return TCodePage::WellFormedUtf8(tekst);
    case TCodePage::TKind::kCharset: return false;
  }
  return false;
}

// One of the two names of a search, against the records' texts.
class TNazwa {
 public:
  TNazwa(const std::vector<std::string>& teksty, const TCodePage& codePage) : codePage_(codePage) {
    for (const std::string& tekst : teksty) {
      TWzor& wzor = wzory_.emplace_back();
      wzor.tekst = tekst;
      wzor.poBajtach = PoBajtach(tekst, codePage, wzor.utf8);
      poBajtach_ = poBajtach_ && wzor.poBajtach;
    }
  }

  bool Tekst(std::string_view tekst) const {
    for (const TWzor& wzor : wzory_) {
      if (SameName(wzor.tekst, tekst)) return true;
    }
    return false;
  }

  // The text value at the cursor (the load checked it), which it passes.
  bool Wartosc(values::TBytes& in) {
    uint8_t tag;
    std::string_view bajty;
    values::DecodeText(in, tag, bajty);
    if (tag == tags::kShortText || tag == tags::kLongText) return Tekst(bajty);
    if (tag == tags::kUtf8Text && poBajtach_) {
      for (const TWzor& wzor : wzory_) {
        if (bajty == wzor.utf8) return true;
      }
      return false;
    }
    std::string_view tekst, zapisane;
    values::Convert(tag, bajty, codePage_, rooms_[0], rooms_[1], tekst, zapisane);
    return Tekst(tekst);
  }

 private:
  const TCodePage& codePage_;
  std::vector<TWzor> wzory_;
  bool poBajtach_ = true;
  std::string rooms_[2];
};

}  // namespace

std::vector<int32_t> TListaPracownikow::Znajdz(const TSzukane& szukane) const {
  TNazwa imie(szukane.imiona, *codePage_), nazwisko(szukane.nazwiska, *codePage_);
  std::vector<int32_t> pozycje;
  const auto* start = reinterpret_cast<const unsigned char*>(bajty_.dane);
  const auto* end = start + bajty_.rozmiar;
  const size_t wczytanych = wczytane_.Size();
  for (size_t i = 0; i < wczytanych; ++i) {
    // The record's list begin and its hours, as the writer writes them
    // nearly always; any other form of hours decoded.
    values::TBytes in{start + (wczytane_[i] >> kShift) + 1, end};
    if (in.p[0] == tags::kExtended) {
      in.p += 11;
    } else {
      double godziny;
      values::DecodeFloat(in, godziny);
    }
    if (imie.Wartosc(in) && nazwisko.Wartosc(in)) pozycje.push_back(static_cast<int32_t>(i));
  }
  for (int32_t i = 0; i < dodane_.Count(); ++i) {
    const TDaneOPracwoniku* dane = dodane_.Items(i)->Dane.get();
    if (dane != nullptr && imie.Tekst(dane->Imie) && nazwisko.Tekst(dane->Nazwisko)) {
      pozycje.push_back(static_cast<int32_t>(wczytanych) + i);
    }
  }
  return pozycje;
}
