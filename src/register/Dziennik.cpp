#include "register/Dziennik.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <utility>

#include "platform/Coding.h"
#include "platform/ErrorText.h"
#include "platform/Hash.h"
#include "platform/MemoryStream.h"
#include "platform/Process.h"
#include "register/Reader.h"
#include "register/Tags.h"
#include "register/Writer.h"

namespace {

constexpr char kSygnatura[] = {'T', 'P', 'F', 'J'};
constexpr uint8_t kWersja = 2;
constexpr size_t kNaglowek = sizeof kSygnatura + 1 + 1 + 8 + 8 + 4;
constexpr size_t kRamka = 8 + 4 + 4;  // an entry's length, crc and head's crc
// Bodies of up to this many bytes are read whole and then checked; a longer
// one is checked while it streams, before any memory is taken for it.
constexpr size_t kKawalek = 64 * 1024;

constexpr char kDodany = 'D';
constexpr char kUsuniety = 'U';
constexpr char kZapisany = 'Z';

constexpr const char* kOdzyskano = "Odzyskano zmiany z przerwanej sesji: ";
constexpr const char* kOdlozono = "Dziennik zmian nie pasuje do rejestru, odlozono go jako: ";
constexpr const char* kZostaje = "Dziennik zmian nie pasuje do rejestru, zostaje jako: ";
constexpr const char* kObcy = "Pominieto obcy dziennik zmian: ";
constexpr const char* kNieZapisano =
    "Nie mozna zapisac dziennika zmian: zmiany sa tylko w pamieci programu";

std::string Uszkodzony(size_t zmiana) {
  return "Dziennik zmian uszkodzony w zmianie " + std::to_string(zmiana) + ", odlozono go jako: ";
}

std::string NiePasuje(size_t zmiana) {
  return "Zmiana " + std::to_string(zmiana) +
         " dziennika zmian nie pasuje do rejestru, odlozono go jako: ";
}

// The number of `count` bytes at `at` of `bytes`.
uint64_t Get(std::string_view bytes, size_t at, size_t count) {
  return LittleEndianAt(reinterpret_cast<const unsigned char*>(bytes.data()) + at, count);
}

// A number of digits alone, as a name holds it.
bool Liczba(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos) {
    return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  return true;
}

// ---- The format --------------------------------------------------------------

std::string Naglowek(const TTozsamosc& baza) {
  std::string bajty(kSygnatura, sizeof kSygnatura);
  bajty.push_back(static_cast<char>(kWersja));
  bajty.push_back(baza.plik ? 1 : 0);
  AppendLittleEndian(bajty, baza.rozmiar, 8);
  AppendLittleEndian(bajty, baza.skrot, 8);
  AppendLittleEndian(bajty, Crc32c(bajty), 4);
  return bajty;
}

bool CzytajNaglowek(std::string_view bajty, TTozsamosc& baza) {
  if (bajty.size() < kNaglowek ||
      bajty.substr(0, sizeof kSygnatura) != std::string_view(kSygnatura, sizeof kSygnatura)) {
    return false;
  }
  const size_t sprawdzane = kNaglowek - 4;
  if (static_cast<uint8_t>(bajty[4]) != kWersja || static_cast<uint8_t>(bajty[5]) > 1 ||
      Get(bajty, sprawdzane, 4) != Crc32c(bajty.substr(0, sprawdzane))) {
    return false;
  }
  baza.plik = bajty[5] == 1;
  baza.rozmiar = Get(bajty, 6, 8);
  baza.skrot = Get(bajty, 14, 8);
  return true;
}

// An entry's frame and body.
void Oprawa(std::string& out, std::string_view tresc) {
  const size_t glowa = out.size();
  AppendLittleEndian(out, tresc.size(), 8);
  AppendLittleEndian(out, Crc32c(tresc), 4);
  AppendLittleEndian(out, Crc32c(std::string_view(out).substr(glowa, 12)), 4);
  out += tresc;
}

enum class TWpis { kKoniec, kUrwany, kUszkodzony, kCaly };

// Whether the `dlugosc` bytes at `od` have the checksum `crc`, read a piece
// at a time.
bool SumaZgodna(const TAppendFile& plik, uint64_t od, uint64_t dlugosc, uint32_t crc) {
  std::string kawalek(kKawalek, '\0');
  uint32_t suma = 0;
  while (dlugosc > 0) {
    const size_t n = plik.ReadAt(od, kawalek.data(), std::min<uint64_t>(dlugosc, kKawalek));
    if (n == 0) return false;
    suma = Crc32c(std::string_view(kawalek.data(), n), suma);
    od += n;
    dlugosc -= n;
  }
  return suma == crc;
}

// The entry at `pozycja` of a journal of `rozmiar` bytes: its body in `tresc`
// when it is whole and sound.
TWpis CzytajWpis(const TAppendFile& plik, uint64_t rozmiar, uint64_t pozycja, std::string& tresc) {
  if (pozycja >= rozmiar) return TWpis::kKoniec;
  char glowa[kRamka];
  if (rozmiar - pozycja < kRamka || plik.ReadAt(pozycja, glowa, kRamka) < kRamka) {
    return TWpis::kUrwany;  // the file ends inside the frame's head
  }
  const std::string_view ramka(glowa, kRamka);
  const uint64_t dlugosc = Get(ramka, 0, 8);
  const auto crc = static_cast<uint32_t>(Get(ramka, 8, 4));
  if (Get(ramka, 12, 4) != Crc32c(ramka.substr(0, 12)) || dlugosc == 0) {
    return plik.ZerosFrom(pozycja) ? TWpis::kUrwany : TWpis::kUszkodzony;
  }
  const uint64_t od = pozycja + kRamka;
  if (dlugosc > rozmiar - od) return TWpis::kUrwany;  // a sound length that runs past the end
  if (plik.HoleWithin(od, od + dlugosc)) return TWpis::kUszkodzony;
  if (dlugosc > kKawalek && !SumaZgodna(plik, od, dlugosc, crc)) return TWpis::kUszkodzony;
  tresc.resize(static_cast<size_t>(dlugosc));
  if (plik.ReadAt(od, tresc.data(), tresc.size()) < tresc.size()) return TWpis::kUrwany;
  return Crc32c(tresc) == crc ? TWpis::kCaly : TWpis::kUszkodzony;
}

// Whether the reader has taken exactly the `size` bytes of an entry's values:
// the list end put after them is the next value.
bool DoKonca(TReader& reader, size_t size) {
  reader.ReadListEnd();
  return reader.Offset() == size;
}

// The change in an entry's body; false when its values do not read exactly.
bool CzytajZmiane(std::string_view tresc, const TCodePage& codePage, TZmiana& zmiana) {
  std::string_view wartosci = tresc.substr(1);
  if (tresc[0] == kZapisany) {
    if (wartosci.size() != 8 + 8) return false;
    zmiana.rodzaj = TZmiana::TRodzaj::kZapisany;
    zmiana.zapisany = {true, Get(wartosci, 0, 8), Get(wartosci, 8, 8)};
    return true;
  }
  if (tresc[0] == kUsuniety) {
    if (wartosci.size() < 8) return false;
    zmiana.zrodlo = Get(wartosci, 0, 8);
    wartosci.remove_prefix(8);
  }
  const std::string bajty = std::string(wartosci) + static_cast<char>(tags::kListEnd);
  TReader reader(bajty, codePage);
  try {
    if (tresc[0] == kDodany) {
      zmiana.rodzaj = TZmiana::TRodzaj::kDodany;
      zmiana.dodany = std::make_unique<TPracownik>();
      zmiana.dodany->Wczytaj(reader);
    } else if (tresc[0] == kUsuniety) {
      zmiana.rodzaj = TZmiana::TRodzaj::kUsuniety;
      zmiana.pozycja = reader.ReadInteger();
      zmiana.imie = reader.ReadString();
      zmiana.nazwisko = reader.ReadString();
    } else {
      return false;
    }
    return DoKonca(reader, wartosci.size());
  } catch (const Exception&) {
    return false;
  }
}

// Whether every byte of `a` stands at the start of `b`.
bool JestPoczatkiem(const TAppendFile& a, const TAppendFile& b) {
  const uint64_t rozmiar = a.Size();
  if (rozmiar > b.Size()) return false;
  std::string x(kKawalek, '\0'), y(kKawalek, '\0');
  for (uint64_t at = 0; at < rozmiar;) {
    const size_t n = a.ReadAt(at, x.data(), std::min<uint64_t>(kKawalek, rozmiar - at));
    if (n == 0 || b.ReadAt(at, y.data(), n) < n || x.compare(0, n, y, 0, n) != 0) return false;
    at += n;
  }
  return true;
}

}  // namespace

std::string SciezkaDziennika(const std::string& rejestr) {
  return rejestr + kRozszerzenieDziennika;
}

TNazwaDziennika RozpoznajNazwe(std::string_view nazwa, std::string_view dziennik) {
  TNazwaDziennika wynik;
  using TRodzaj = TNazwaDziennika::TRodzaj;
  if (nazwa == dziennik) {
    wynik.rodzaj = TRodzaj::kDziennik;
    return wynik;
  }
  if (!nazwa.starts_with(dziennik) || nazwa.size() <= dziennik.size() + 1 ||
      nazwa[dziennik.size()] != '.') {
    return wynik;
  }
  const std::string_view reszta = nazwa.substr(dziennik.size());
  const std::string_view wlasny = kRozszerzenieWlasnego, odlozony = kRozszerzenieOdlozonego;
  if (reszta.starts_with(wlasny) && reszta.size() > wlasny.size() &&
      reszta.substr(wlasny.size()).find_first_not_of("0123456789abcdef") == reszta.npos) {
    wynik.rodzaj = TRodzaj::kWlasny;
    return wynik;
  }
  if (unsigned long proces = TemporaryOwner(nazwa, dziennik, false)) {
    wynik.rodzaj = TRodzaj::kTymczasowy;
    wynik.proces = proces;
    return wynik;
  }
  if (!reszta.starts_with(odlozony)) return wynik;
  const std::string_view numer = reszta.substr(odlozony.size());
  const size_t kropka = numer.find('.');
  if (Liczba(numer, wynik.numer)) {
    wynik.rodzaj = TRodzaj::kOdlozony;
  } else if (std::string_view zastosowane = kRozszerzenieZastosowanych;
             Liczba(numer.substr(0, kropka), wynik.numer) &&
             numer.substr(kropka).starts_with(zastosowane) &&
             Liczba(numer.substr(kropka + zastosowane.size()), wynik.zastosowane)) {
    wynik.rodzaj = TRodzaj::kOdlozony;
  } else if (unsigned long proces = TemporaryOwner(
                 nazwa, nazwa.substr(0, dziennik.size() + odlozony.size() + kropka), false);
             proces != 0 && Liczba(numer.substr(0, kropka), wynik.numer)) {
    // What the set-aside of an earlier version left while it copied.
    wynik.rodzaj = TRodzaj::kTymczasowy;
    wynik.proces = proces;
  }
  return wynik;
}

TOpisDziennika OpiszDziennik(const TAppendFile& plik, const TTozsamosc& rejestr,
                             const TCodePage& codePage) {
  TOpisDziennika opis;
  const uint64_t rozmiar = plik.Size();
  std::string tresc(kNaglowek, '\0');
  TTozsamosc baza;
  tresc.resize(plik.ReadAt(0, tresc.data(), tresc.size()));
  if (!CzytajNaglowek(tresc, baza)) {
    opis.koniec =
        rozmiar == 0 ? TOpisDziennika::TKoniec::kCaly : TOpisDziennika::TKoniec::kUszkodzony;
    return opis;
  }
  bool zakonczony = false;
  uint64_t pozycja = kNaglowek;
  for (;;) {
    const TWpis wpis = CzytajWpis(plik, rozmiar, pozycja, tresc);
    TZmiana zmiana;
    if (wpis == TWpis::kCaly && !CzytajZmiane(tresc, codePage, zmiana)) {
      opis.koniec = TOpisDziennika::TKoniec::kUszkodzony;
      break;
    }
    if (wpis != TWpis::kCaly) {
      opis.koniec = wpis == TWpis::kKoniec   ? TOpisDziennika::TKoniec::kCaly
                    : wpis == TWpis::kUrwany ? TOpisDziennika::TKoniec::kUrwany
                                             : TOpisDziennika::TKoniec::kUszkodzony;
      break;
    }
    zakonczony = zakonczony || (zmiana.rodzaj == TZmiana::TRodzaj::kZapisany && rejestr.plik &&
                                zmiana.zapisany == rejestr);
    pozycja += kRamka + tresc.size();
    opis.zmiany.push_back(std::move(zmiana));
    opis.konce.push_back(pozycja);
  }
  opis.dlugosc = pozycja;
  opis.stan = baza == rejestr ? TOpisDziennika::TStan::kOczekuje
              : zakonczony    ? TOpisDziennika::TStan::kZakonczony
                              : TOpisDziennika::TStan::kObcy;
  return opis;
}

TDziennik::TDziennik(std::string rejestr, const TCodePage& codePage)
    : rejestr_(std::move(rejestr)),
      sciezka_(SciezkaDziennika(rejestr_)),
      codePage_(codePage),
      writer_(wartosci_, codePage) {}

// ---- Entries -----------------------------------------------------------------

// Frames what the writer holds as an entry of `rodzaj` among those waiting.
void TDziennik::DodajWpis(char rodzaj) {
  writer_.FlushBuffer();
  std::string& tresc = wartosci_.Bytes;
  tresc.insert(tresc.begin(), rodzaj);
  Oprawa(oczekujace_, tresc);
  tresc.clear();
  ++wpisy_;
  niepowodzenie_ = false;
}

void TDziennik::Dodano(TPracownik& dodany) {
  dodany.UstawZrodlo(TPracownik::kZDziennika | wpisy_);
  dodany.Zapisz(writer_);
  DodajWpis(kDodany);
}

void TDziennik::Usunieto(int32_t pozycja, uint64_t zrodlo, const TPracownik& usuniety) {
  AppendLittleEndian(wartosci_.Bytes, zrodlo, 8);
  writer_.WriteInteger(pozycja);
  if (usuniety.Dane) {
    usuniety.ZapiszNazwiska(writer_);
  } else {
    writer_.WriteString("");
    writer_.WriteString("");
  }
  DodajWpis(kUsuniety);
}

// Applies one whole entry to the list; false when it cannot be applied (a
// removal of an employee that is not there).
bool TDziennik::Zastosuj(TZmiana& zmiana, TListaPracownikow& lista) {
  switch (zmiana.rodzaj) {
    case TZmiana::TRodzaj::kZapisany: break;
    case TZmiana::TRodzaj::kDodany:
      zmiana.dodany->UstawZrodlo(TPracownik::kZDziennika | wpisy_);
      lista.Add(std::move(zmiana.dodany));
      ++odzyskane_;
      break;
    case TZmiana::TRodzaj::kUsuniety:
      if (zmiana.pozycja < 0 || zmiana.pozycja >= lista.Count() ||
          lista.Zrodlo(zmiana.pozycja) != zmiana.zrodlo) {
        return false;
      }
      lista.Delete(zmiana.pozycja);
      ++odzyskane_;
      break;
  }
  ++wpisy_;
  return true;
}

// ---- Recovery ----------------------------------------------------------------

const TTozsamosc& TDziennik::Tozsamosc() {
  if (!nazwany_ && lista_ != nullptr) tozsamosc_ = lista_->Tozsamosc();
  nazwany_ = true;
  return tozsamosc_;
}

void TDziennik::Odzyskaj(TListaPracownikow& lista) {
  lista_ = &lista;
  Sprzatnij();
  Rozpatrz(sciezka_, lista);
  std::vector<std::string> wlasne;
  for (const std::string& sciezka : TAppendFile::Siblings(sciezka_)) {
    if (RozpoznajNazwe(FileNamePart(sciezka), FileNamePart(sciezka_)).rodzaj ==
        TNazwaDziennika::TRodzaj::kWlasny) {
      wlasne.push_back(sciezka);
    }
  }
  std::sort(wlasne.begin(), wlasne.end());
  for (const std::string& sciezka : wlasne) Rozpatrz(sciezka, lista);
  if (odzyskane_ > 0) {
    komunikaty_.insert(komunikaty_.begin(), kOdzyskano + std::to_string(odzyskane_));
  }
}

// The usual name first, then the clerk's own names in their order, as the
// start takes them; a temporary that a killed start left is named with an
// empty handle, since the start would finish it first.
void TDziennik::Podglad() {
  podglad_.clear();
  std::vector<std::string> wlasne, tymczasowe;
  for (const std::string& sciezka : TAppendFile::Siblings(sciezka_)) {
    const TNazwaDziennika nazwa = RozpoznajNazwe(FileNamePart(sciezka), FileNamePart(sciezka_));
    if (nazwa.rodzaj == TNazwaDziennika::TRodzaj::kWlasny) wlasne.push_back(sciezka);
    if (nazwa.rodzaj == TNazwaDziennika::TRodzaj::kTymczasowy && ProcessEnded(nazwa.proces)) {
      tymczasowe.push_back(sciezka);
    }
  }
  std::sort(wlasne.begin(), wlasne.end());
  std::sort(tymczasowe.begin(), tymczasowe.end());
  for (const std::string& sciezka : tymczasowe) podglad_.push_back({sciezka, nullptr, false});
  wlasne.insert(wlasne.begin(), sciezka_);
  for (const std::string& sciezka : wlasne) {
    TAppendFile::TFound found;
    std::unique_ptr<TAppendFile> plik = TAppendFile::ForReading(sciezka, found);
    if (found == TAppendFile::TFound::kNothing) continue;
    const bool zaufany = plik && plik->TrustedBeside(rejestr_);
    podglad_.push_back({sciezka, std::move(plik), zaufany});
  }
}

int32_t TDziennik::ZastosujPodglad(TListaPracownikow& lista, std::string& niezastosowany,
                                   std::string* nazwaZastosowanego) {
  lista_ = &lista;
  niezastosowany.clear();
  if (nazwaZastosowanego != nullptr) nazwaZastosowanego->clear();
  bool zastosowany = false;  // a start applies one journal of this register
  for (TPodgladany& podgladany : podglad_) {
    const std::string& sciezka = podgladany.sciezka;
    if (!podgladany.zaufany) {
      niezastosowany = sciezka;
      break;
    }
    TOpisDziennika opis = OpiszDziennik(*podgladany.plik, Tozsamosc(), codePage_);
    if (opis.stan == TOpisDziennika::TStan::kZakonczony) continue;
    if (opis.stan != TOpisDziennika::TStan::kOczekuje || zastosowany ||
        opis.koniec == TOpisDziennika::TKoniec::kUszkodzony) {
      niezastosowany = sciezka;
      break;
    }
    zastosowany = true;
    if (nazwaZastosowanego != nullptr && !opis.zmiany.empty()) *nazwaZastosowanego = sciezka;
    for (TZmiana& zmiana : opis.zmiany) {
      if (!Zastosuj(zmiana, lista)) {
        niezastosowany = sciezka;
        break;
      }
    }
    if (!niezastosowany.empty()) break;
  }
  podglad_.clear();
  return niezastosowany.empty() ? odzyskane_ : 0;
}

// What a killed start or session of the user's left under a temporary name:
// a journal being made, or the entries kept of one being set aside.
void TDziennik::Sprzatnij() {
  for (const std::string& sciezka : TAppendFile::Siblings(sciezka_)) {
    const TNazwaDziennika nazwa = RozpoznajNazwe(FileNamePart(sciezka), FileNamePart(sciezka_));
    if (nazwa.rodzaj != TNazwaDziennika::TRodzaj::kTymczasowy || nazwa.proces == ProcessId() ||
        !ProcessEnded(nazwa.proces)) {
      continue;
    }
    TAppendFile::TFound found;
    std::unique_ptr<TAppendFile> plik;
    try {
      plik = TAppendFile::Open(sciezka, found);
    } catch (const Exception&) {
      continue;
    }
    if (plik && plik->Own() && plik->Writable()) Dokoncz(sciezka, *plik);
  }
}

// A leftover without a whole header was never made whole, so nothing of it
// was ever confirmed: it goes. One that names the register is finished: its
// last rename is made (unless the journal it was made of still holds all of
// it); one of another register is set aside.
void TDziennik::Dokoncz(const std::string& sciezka, TAppendFile& plik) {
  const TOpisDziennika opis = OpiszDziennik(plik, Tozsamosc(), codePage_);
  if (opis.stan == TOpisDziennika::TStan::kNieczytelny ||
      opis.stan == TOpisDziennika::TStan::kZakonczony) {
    TAppendFile::Remove(sciezka);
    return;
  }
  if (opis.stan == TOpisDziennika::TStan::kObcy) {
    const std::string odlozony = Odloz(sciezka, plik, 0, 0);
    if (!odlozony.empty()) komunikaty_.push_back(kOdlozono + odlozony);
    return;
  }
  TAppendFile::TFound found = TAppendFile::TFound::kForeign;
  std::unique_ptr<TAppendFile> zwykly;
  try {
    zwykly = TAppendFile::Open(sciezka_, found);
  } catch (const Exception&) {
  }
  if (zwykly && JestPoczatkiem(plik, *zwykly)) {
    TAppendFile::Remove(sciezka);
    return;
  }
  zwykly.reset();
  zajety_ = found != TAppendFile::TFound::kNothing;
  Umiesc(sciezka);
  zajety_ = false;
}

// One journal that the start finds: applied when it names the register and
// may be trusted; set aside when it names another; removed when its save
// reached the disk.
void TDziennik::Rozpatrz(const std::string& sciezka, TListaPracownikow& lista) {
  TAppendFile::TFound found;
  std::unique_ptr<TAppendFile> plik = TAppendFile::Open(sciezka, found);
  if (found == TAppendFile::TFound::kNothing) return;
  if (found == TAppendFile::TFound::kForeign || !plik->TrustedBeside(rejestr_)) {
    komunikaty_.push_back(kObcy + FileNamePart(sciezka));
    if (sciezka == sciezka_) zajety_ = true;
    return;
  }
  TOpisDziennika opis = OpiszDziennik(*plik, Tozsamosc(), codePage_);
  if (opis.stan == TOpisDziennika::TStan::kZakonczony) {
    const bool usuniety = plik->NamedBy(sciezka) && TAppendFile::Remove(sciezka);
    if (!usuniety && sciezka == sciezka_) zajety_ = true;
    return;
  }
  // A journal of another register, and a second one of this register after
  // the first was applied, are kept aside, never applied.
  if (opis.stan != TOpisDziennika::TStan::kOczekuje || plik_ || zablokowany_) {
    const std::string odlozony = Odloz(sciezka, *plik, 0, 0);
    if (!odlozony.empty()) komunikaty_.push_back(kOdlozono + odlozony);
    return;
  }
  size_t zastosowane = 0;
  for (TZmiana& zmiana : opis.zmiany) {
    if (!Zastosuj(zmiana, lista)) break;
    ++zastosowane;
  }
  Przejmij(sciezka, std::move(plik), opis, zastosowane);
}

// The journal applied: the session goes on with it when all of it applied
// and it may be written; otherwise the entries applied go on in a journal
// of their own, and it is set aside.
void TDziennik::Przejmij(const std::string& sciezka, std::unique_ptr<TAppendFile> plik,
                         const TOpisDziennika& opis, size_t zastosowane) {
  const bool cale = zastosowane == opis.zmiany.size();
  const bool uszkodzony = opis.koniec == TOpisDziennika::TKoniec::kUszkodzony;
  if (cale && !uszkodzony && plik->Writable()) {
    if (opis.koniec == TOpisDziennika::TKoniec::kUrwany) {
      try {
        plik->Truncate(opis.dlugosc);
        plik->Sync();
      } catch (const Exception&) {
        // The next write goes over the torn end anyway.
      }
    }
    plik_ = std::move(plik);
    nazwa_ = sciezka;
    dlugosc_ = opis.dlugosc;
    return;
  }
  const uint64_t dlugosc = zastosowane == 0 ? kNaglowek : opis.konce[zastosowane - 1];
  const std::string odlozony = Odloz(sciezka, *plik, zastosowane, dlugosc);
  if (odlozony.empty()) return;
  if (!cale) {
    komunikaty_.push_back(NiePasuje(zastosowane + 1) + odlozony);
  } else if (uszkodzony) {
    komunikaty_.push_back(Uszkodzony(zastosowane + 1) + odlozony);
  }
}

std::string TDziennik::NazwaOdlozonego(size_t zastosowane, uint64_t numer) const {
  std::string nazwa = sciezka_ + kRozszerzenieOdlozonego + std::to_string(numer);
  if (zastosowane > 0) nazwa += kRozszerzenieZastosowanych + std::to_string(zastosowane);
  return nazwa;
}

// The first `dlugosc` bytes of `plik` in a new file under a temporary name
// (`tymczasowy`), made whole on the disk; null when that could not be.
std::unique_ptr<TAppendFile> TDziennik::Kopia(const TAppendFile& plik, uint64_t dlugosc,
                                              std::string& tymczasowy) const {
  std::unique_ptr<TAppendFile> nowy;
  try {
    nowy = NowyTymczasowy(tymczasowy);
    std::string kawalek(kKawalek, '\0');
    for (uint64_t at = 0; at < dlugosc;) {
      const size_t n = plik.ReadAt(at, kawalek.data(), std::min<uint64_t>(kKawalek, dlugosc - at));
      if (n == 0) throw EReadError(kReadErrorMessage);
      nowy->WriteAt(at, std::string_view(kawalek.data(), n));
      at += n;
    }
    nowy->Sync();
    return nowy;
  } catch (const Exception&) {
    if (nowy) {
      nowy.reset();
      TAppendFile::Remove(tymczasowy);
    }
    return nullptr;
  }
}

// Renames the journal at `sciezka` to a set-aside name that nothing holds;
// the name, or empty when it could not be renamed.
std::string TDziennik::NaBok(const std::string& sciezka, size_t zastosowane) const {
  // After the highest number there; numbers that nobody could have counted
  // up to (planted to push the next past what a name holds) are passed by.
  constexpr uint64_t kNajwyzszy = 1000 * 1000 * 1000;
  uint64_t numer = 1;
  for (const std::string& inny : TAppendFile::Siblings(sciezka_)) {
    const TNazwaDziennika nazwa = RozpoznajNazwe(FileNamePart(inny), FileNamePart(sciezka_));
    if (nazwa.rodzaj == TNazwaDziennika::TRodzaj::kOdlozony && nazwa.numer < kNajwyzszy) {
      numer = std::max(numer, nazwa.numer + 1);
    }
  }
  for (int proba = 0; proba < 1000; ++proba, ++numer) {
    const std::string odlozony = NazwaOdlozonego(zastosowane, numer);
    const TOsError blad = TAppendFile::Rename(sciezka, odlozony);
    if (!blad) return odlozony;
    if (!TAppendFile::NameTaken(blad)) break;
  }
  return {};
}

// Sets the journal at `sciezka` aside under a name that nothing holds, as it
// is; when `zastosowane` of its entries were applied, a journal of them (its
// first `dlugosc` bytes), made whole before, takes its place. Returns the
// file name it was set aside under; empty when it could not be, and then it
// stays where it is (and this session writes no journal when entries of it
// were applied, so that none is applied twice).
std::string TDziennik::Odloz(const std::string& sciezka, const TAppendFile& plik,
                             size_t zastosowane, uint64_t dlugosc) {
  std::string tymczasowy;
  std::unique_ptr<TAppendFile> nowy;
  std::string odlozony;
  if (zastosowane == 0 || (nowy = Kopia(plik, dlugosc, tymczasowy))) {
    odlozony = NaBok(sciezka, zastosowane);
  }
  if (odlozony.empty()) {
    if (nowy) {
      nowy.reset();
      TAppendFile::Remove(tymczasowy);
    }
    if (zastosowane > 0) zablokowany_ = true;
    if (sciezka == sciezka_) zajety_ = true;
    komunikaty_.push_back(kZostaje + FileNamePart(sciezka));
    return {};
  }
  if (nowy) {
    plik_ = std::move(nowy);
    nazwa_ = Umiesc(tymczasowy);
    dlugosc_ = dlugosc;
  }
  return FileNamePart(odlozony);
}

// ---- Writing -----------------------------------------------------------------

// A new file for the journal under a temporary name of this process, where
// no name stands.
std::unique_ptr<TAppendFile> TDziennik::NowyTymczasowy(std::string& sciezka) const {
  for (int proba = 0; proba < 100; ++proba) {
    sciezka = TemporaryName(sciezka_);
    if (auto plik = TAppendFile::CreateNew(sciezka, rejestr_)) return plik;
  }
  throw EFCreateError(FileErrorMessage("Cannot create", sciezka, TOsError::System(17)));
}

// Gives the journal made whole under `tymczasowy` its name: the usual one,
// unless something that is not the session's stands there, else a name of
// the user's own. Returns the name; the temporary one when no rename could
// be made (the next start finishes it).
std::string TDziennik::Umiesc(const std::string& tymczasowy) {
  if (!zajety_) {
    const TOsError blad = TAppendFile::Rename(tymczasowy, sciezka_);
    if (!blad) return sciezka_;
    if (!TAppendFile::NameTaken(blad)) return tymczasowy;
    zajety_ = true;
  }
  for (int proba = 0; proba < 100; ++proba) {
    const std::string wlasny = sciezka_ + kRozszerzenieWlasnego + RandomPart();
    const TOsError blad = TAppendFile::Rename(tymczasowy, wlasny);
    if (!blad) return wlasny;
    if (!TAppendFile::NameTaken(blad)) break;
  }
  return tymczasowy;
}

// The journal's bytes go in whole under a temporary name, reach the disk,
// and only then get the journal's name, so that the journal exists whole or
// not at all.
void TDziennik::Utworz(const std::string& bajty) {
  std::string tymczasowy;
  std::unique_ptr<TAppendFile> nowy = NowyTymczasowy(tymczasowy);
  try {
    nowy->WriteAt(0, bajty);
    nowy->Sync();
  } catch (const Exception&) {
    nowy.reset();
    TAppendFile::Remove(tymczasowy);
    throw;
  }
  nazwa_ = Umiesc(tymczasowy);
  plik_ = std::move(nowy);
  dlugosc_ = bajty.size();
  niezsynchronizowane_ = false;
}

void TDziennik::Pisz(bool synchronizuj) {
  if (zablokowany_) throw EWriteError(kWriteErrorMessage);
  if (!plik_) {
    Utworz(Naglowek(Tozsamosc()) + oczekujace_);
  } else if (plik_->Removed()) {
    // Another program took the journal away: what it held is made again,
    // from the file still open, with the changes since.
    std::string bajty(static_cast<size_t>(dlugosc_), '\0');
    if (plik_->ReadAt(0, bajty.data(), bajty.size()) < bajty.size()) {
      throw EReadError(kReadErrorMessage);
    }
    Utworz(bajty + oczekujace_);
  } else {
    if (!oczekujace_.empty()) {
      plik_->WriteAt(dlugosc_, oczekujace_);
      dlugosc_ += oczekujace_.size();
      niezsynchronizowane_ = true;
    }
    if (synchronizuj && niezsynchronizowane_) {
      plik_->Sync();
      niezsynchronizowane_ = false;
    }
  }
  oczekujace_.clear();
}

bool TDziennik::Utrwal(bool synchronizuj) noexcept {
  if (niepowodzenie_) return false;
  if (oczekujace_.empty() && !(synchronizuj && niezsynchronizowane_)) return true;
  try {
    Pisz(synchronizuj);
    powiedziano_ = false;
    return true;
  } catch (const std::exception&) {
    niepowodzenie_ = true;
    if (!powiedziano_) komunikaty_.push_back(kNieZapisano);
    powiedziano_ = true;
    return false;
  }
}

bool TDziennik::Ponow() noexcept {
  niepowodzenie_ = false;
  return Utrwal(true);
}

bool TDziennik::Zapisano(const THash& hash) noexcept {
  if (!plik_) return false;
  try {
    AppendLittleEndian(wartosci_.Bytes, hash.Size(), 8);
    AppendLittleEndian(wartosci_.Bytes, hash.Digest(), 8);
    DodajWpis(kZapisany);
    return Utrwal(true);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TDziennik::Zakoncz() noexcept {
  oczekujace_.clear();
  niezsynchronizowane_ = false;
  if (!plik_) return;
  if (plik_->NamedBy(nazwa_)) TAppendFile::Remove(nazwa_);
  plik_.reset();
}

std::vector<std::string> TDziennik::Komunikaty() { return std::exchange(komunikaty_, {}); }
