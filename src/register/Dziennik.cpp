#include "register/Dziennik.h"

#include <new>
#include <utility>

#include "platform/ErrorText.h"
#include "platform/FileStream.h"
#include "platform/Hash.h"
#include "platform/HashingStream.h"
#include "platform/MemoryStream.h"
#include "platform/Process.h"
#include "register/Reader.h"
#include "register/Tags.h"
#include "register/Writer.h"

namespace {

constexpr char kSygnatura[] = {'T', 'P', 'F', 'J'};
constexpr uint8_t kWersja = 1;
constexpr size_t kNaglowek = sizeof kSygnatura + 1 + 1 + 8 + 8 + 4;
constexpr size_t kRamka = 8 + 4;  // an entry's length and check

constexpr char kDodany = 'D';
constexpr char kUsuniety = 'U';
constexpr char kZapisany = 'Z';

constexpr const char* kOdzyskano = "Odzyskano zmiany z przerwanej sesji: ";
constexpr const char* kOdlozono = "Dziennik zmian nie pasuje do rejestru, odlozono go jako: ";
constexpr const char* kZostaje = "Dziennik zmian nie pasuje do rejestru, zostaje jako: ";
constexpr const char* kNieZapisano =
    "Nie mozna zapisac dziennika zmian: zmiany zostana zapisane dopiero przy wyjsciu (Z)";

void PutLittleEndian(std::string& out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

uint64_t GetLittleEndian(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

uint32_t Check(std::string_view bytes) { return static_cast<uint32_t>(THash::Of(bytes)); }

// Whether the reader has taken exactly the `size` bytes of an entry's values:
// the list end put after them is the next value.
bool DoKonca(TReader& reader, size_t size) {
  reader.ReadListEnd();
  return reader.Offset() == size;
}

std::string FileName(const std::string& path) { return path.substr(FolderPart(path).size()); }

// The register file that a journal names: none, or its size and hash.
struct TBaza {
  bool plik = false;
  uint64_t rozmiar = 0;
  uint64_t skrot = 0;
  bool operator==(const TBaza&) const = default;
};

TBaza OpiszRejestr(const std::string& rejestr) {
  TBaza baza;
  if (!TFileStream::FileExists(rejestr)) return baza;
  TFileStream plik(rejestr, TFileMode::fmOpenRead);
  THashingStream skrot(plik);
  std::string bufor(64 * 1024, '\0');
  while (skrot.Read(bufor.data(), bufor.size()) > 0) {
  }
  baza.plik = true;
  baza.rozmiar = skrot.Hash.Size();
  baza.skrot = skrot.Hash.Digest();
  return baza;
}

std::string Naglowek(const TBaza& baza) {
  std::string bajty(kSygnatura, sizeof kSygnatura);
  bajty.push_back(static_cast<char>(kWersja));
  bajty.push_back(baza.plik ? 1 : 0);
  PutLittleEndian(bajty, baza.rozmiar, 8);
  PutLittleEndian(bajty, baza.skrot, 8);
  PutLittleEndian(bajty, Check(bajty), 4);
  return bajty;
}

bool CzytajNaglowek(std::string_view bajty, TBaza& baza) {
  if (bajty.size() < kNaglowek ||
      bajty.substr(0, sizeof kSygnatura) != std::string_view(kSygnatura, sizeof kSygnatura)) {
    return false;
  }
  const size_t sprawdzane = kNaglowek - 4;
  if (static_cast<uint8_t>(bajty[4]) != kWersja || static_cast<uint8_t>(bajty[5]) > 1 ||
      GetLittleEndian(bajty, sprawdzane, 4) != Check(bajty.substr(0, sprawdzane))) {
    return false;
  }
  baza.plik = bajty[5] == 1;
  baza.rozmiar = GetLittleEndian(bajty, 6, 8);
  baza.skrot = GetLittleEndian(bajty, 14, 8);
  return true;
}

enum class TStan { kKoniec, kUrwany, kUszkodzony, kCaly };

// The entry at `pozycja`: its body in `tresc` when it is whole and its check
// is right.
TStan CzytajWpis(std::string_view bajty, size_t pozycja, std::string_view& tresc) {
  if (pozycja == bajty.size()) return TStan::kKoniec;
  if (bajty.size() - pozycja < kRamka) return TStan::kUrwany;
  const uint64_t dlugosc = GetLittleEndian(bajty, pozycja, 8);
  if (dlugosc > bajty.size() - pozycja - kRamka) return TStan::kUrwany;
  tresc = bajty.substr(pozycja + kRamka, static_cast<size_t>(dlugosc));
  if (tresc.empty() || GetLittleEndian(bajty, pozycja + 8, 4) != Check(tresc)) {
    return TStan::kUszkodzony;
  }
  return TStan::kCaly;
}

// The change in an entry's body; false when its values do not read exactly.
bool CzytajZmiane(std::string_view tresc, const TCodePage& codePage, TZmiana& zmiana) {
  const std::string_view wartosci = tresc.substr(1);
  if (tresc[0] == kZapisany) {
    zmiana.rodzaj = TZmiana::TRodzaj::kZapisany;
    return wartosci.size() == 8 + 8;
  }
  TMemoryStream stream{std::string(wartosci) + static_cast<char>(tags::kListEnd)};
  TReader reader(stream, codePage, stream.Bytes.size());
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

// The values of a removal: the position and the names as the record holds
// them, so that a replay in any locale knows the employee by the same bytes.
void ZapiszUsuniecie(TWriter& writer, int32_t pozycja, const TPracownik& usuniety) {
  writer.WriteInteger(pozycja);
  if (usuniety.Dane) {
    usuniety.ZapiszNazwiska(writer);
  } else {
    writer.WriteString("");
    writer.WriteString("");
  }
}

// Whether a whole 'Z' entry of the journal names the register `rejestr`.
bool ZapisanyJako(std::string_view bajty, const TBaza& rejestr) {
  if (!rejestr.plik) return false;
  std::string_view tresc;
  for (size_t pozycja = kNaglowek; CzytajWpis(bajty, pozycja, tresc) == TStan::kCaly;
       pozycja += kRamka + tresc.size()) {
    if (tresc[0] == kZapisany && tresc.size() == 1 + 8 + 8 &&
        GetLittleEndian(tresc, 1, 8) == rejestr.rozmiar &&
        GetLittleEndian(tresc, 9, 8) == rejestr.skrot) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string SciezkaDziennika(const std::string& rejestr) {
  return rejestr + kRozszerzenieDziennika;
}

TOpisDziennika OpiszDziennik(const std::string& sciezka, const std::string& rejestr,
                             const TCodePage& codePage) {
  TOpisDziennika opis;
  const auto plik = TAppendFile::OpenExisting(sciezka);
  if (!plik) throw EFOpenError(FileErrorMessage("Cannot open", sciezka, TOsError::NoSuchFile()));
  const std::string bajty = plik->ReadAll();
  TBaza baza;
  if (!CzytajNaglowek(bajty, baza)) {
    opis.reszta = !bajty.empty();
    return opis;
  }
  const TBaza naRejestr = OpiszRejestr(rejestr);
  opis.stan = baza == naRejestr                ? TOpisDziennika::TStan::kOczekuje
              : ZapisanyJako(bajty, naRejestr) ? TOpisDziennika::TStan::kZakonczony
                                               : TOpisDziennika::TStan::kObcy;
  size_t pozycja = kNaglowek;
  std::string_view tresc;
  TStan stan;
  while ((stan = CzytajWpis(bajty, pozycja, tresc)) == TStan::kCaly) {
    TZmiana zmiana;
    if (!CzytajZmiane(tresc, codePage, zmiana)) break;
    opis.zmiany.push_back(std::move(zmiana));
    pozycja += kRamka + tresc.size();
  }
  opis.reszta = pozycja < bajty.size();
  return opis;
}

TDziennik::TDziennik(std::string rejestr, const TCodePage& codePage)
    : rejestr_(std::move(rejestr)),
      sciezka_(SciezkaDziennika(rejestr_)),
      codePage_(codePage),
      writer_(wartosci_, codePage) {}

// ---- Entries ----

// Frames what the writer holds as an entry of `rodzaj` among those waiting.
void TDziennik::DodajWpis(char rodzaj) {
  writer_.FlushBuffer();
  std::string& tresc = wartosci_.Bytes;
  tresc.insert(tresc.begin(), rodzaj);
  PutLittleEndian(oczekujace_, tresc.size(), 8);
  PutLittleEndian(oczekujace_, Check(tresc), 4);
  oczekujace_ += tresc;
  tresc.clear();
  niepowodzenie_ = false;
}

void TDziennik::Dodano(const TPracownik& dodany) {
  dodany.Zapisz(writer_);
  DodajWpis(kDodany);
}

void TDziennik::Usunieto(int32_t pozycja, const TPracownik& usuniety) {
  ZapiszUsuniecie(writer_, pozycja, usuniety);
  DodajWpis(kUsuniety);
}

// Applies one whole entry to the list; false when it cannot be applied (a
// removal that no longer matches, values that do not read exactly).
bool TDziennik::Zastosuj(std::string_view tresc, TListaPracownikow& lista, int32_t& zmiany) {
  TZmiana zmiana;
  if (!CzytajZmiane(tresc, codePage_, zmiana)) return false;
  switch (zmiana.rodzaj) {
    case TZmiana::TRodzaj::kZapisany: return true;
    case TZmiana::TRodzaj::kDodany: lista.Add(std::move(zmiana.dodany)); break;
    case TZmiana::TRodzaj::kUsuniety: {
      // The employee there must carry the names of the entry, byte for byte
      // as the file holds them.
      if (zmiana.pozycja < 0 || zmiana.pozycja >= lista.Count()) return false;
      const TPracownik& tam = *lista.Items(zmiana.pozycja);
      if (tam.Dane == nullptr) return false;
      ZapiszUsuniecie(writer_, zmiana.pozycja, tam);
      writer_.FlushBuffer();
      const bool taSama = wartosci_.Bytes == tresc.substr(1);
      wartosci_.Bytes.clear();
      if (!taSama) return false;
      lista.Delete(zmiana.pozycja);
      break;
    }
  }
  ++zmiany;
  return true;
}

// ---- Recovery ----

void TDziennik::Odzyskaj(TListaPracownikow& lista) {
  plik_ = TAppendFile::OpenExisting(sciezka_);
  if (!plik_) return;
  const std::string bajty = plik_->ReadAll();
  TBaza baza;
  if (!CzytajNaglowek(bajty, baza)) {
    Odloz(bajty, 0);
    return;
  }
  if (const TBaza rejestr = OpiszRejestr(rejestr_); rejestr != baza) {
    if (ZapisanyJako(bajty, rejestr)) {
      Zakoncz();
    } else {
      Odloz(bajty, 0);
    }
    return;
  }
  int32_t zmiany = 0;
  size_t pozycja = kNaglowek;
  std::string_view tresc;
  TStan stan;
  while ((stan = CzytajWpis(bajty, pozycja, tresc)) == TStan::kCaly &&
         Zastosuj(tresc, lista, zmiany)) {
    pozycja += kRamka + tresc.size();
  }
  if (zmiany > 0) komunikaty_.push_back(kOdzyskano + std::to_string(zmiany));
  if (stan == TStan::kKoniec) {
    dlugosc_ = pozycja;
  } else if (stan == TStan::kUrwany) {
    Uciac(pozycja);
  } else {
    Odloz(bajty, pozycja);
  }
}

// A write cut short left part of an entry at the end: it goes before anything
// is appended. Should the cut fail, the next write goes over it anyway.
void TDziennik::Uciac(uint64_t dlugosc) {
  dlugosc_ = dlugosc;
  try {
    plik_->Truncate(dlugosc);
    plik_->Sync();
  } catch (const Exception&) {
  }
}

// Keeps a journal that cannot be applied as it is, under a name of its own,
// and starts a new one with the header and the first `zastosowane` bytes of
// it, the entries that were applied (none: no journal until the next
// change). Should the copy fail, the journal stays where it is, untouched,
// for the next start, and this session writes none.
void TDziennik::Odloz(std::string_view bajty, size_t zastosowane) {
  plik_.reset();
  std::string odlozony;
  try {
    int numer = 1;
    do {
      odlozony = sciezka_ + kRozszerzenieOdlozonego + std::to_string(numer++);
    } while (TFileStream::FileExists(odlozony));
    TFileStream kopia(odlozony, TFileMode::fmCreate, sciezka_);
    if (kopia.Write(bajty.data(), bajty.size()) != bajty.size()) {
      throw EWriteError(kWriteErrorMessage);
    }
    kopia.Commit();
  } catch (const Exception&) {
    komunikaty_.push_back(kZostaje + FileName(sciezka_));
    obcy_ = true;
    return;
  }
  komunikaty_.push_back(kOdlozono + FileName(odlozony));
  try {
    if (zastosowane > kNaglowek) {
      Zastap(std::string(bajty.substr(0, zastosowane)));
    } else {
      TFileStream::Remove(sciezka_);
    }
  } catch (const Exception&) {
    obcy_ = true;  // the next start sees it again
  }
}

// ---- Writing ----

// Puts `bajty` in place of the journal file at once (a new file moved over
// it), with the register's owner and mode, and opens it for what follows.
void TDziennik::Zastap(const std::string& bajty) {
  plik_.reset();
  TFileStream nowy(sciezka_, TFileMode::fmCreate, rejestr_);
  if (nowy.Write(bajty.data(), bajty.size()) != bajty.size() || !nowy.Commit()) {
    throw EWriteError(kWriteErrorMessage);
  }
  plik_ = TAppendFile::OpenExisting(sciezka_);
  if (!plik_) throw EWriteError(kWriteErrorMessage);
  dlugosc_ = bajty.size();
}

// The journal's first entries go in with its header in one new file, so
// that the journal exists whole or not at all.
void TDziennik::Utworz() {
  if (TFileStream::FileExists(sciezka_)) throw EWriteError(kWriteErrorMessage);
  Zastap(Naglowek(OpiszRejestr(rejestr_)) + oczekujace_);
}

bool TDziennik::Utrwal() noexcept {
  if (oczekujace_.empty()) return true;
  try {
    if (obcy_) throw EWriteError(kWriteErrorMessage);
    if (!plik_) {
      Utworz();
    } else if (plik_->Removed()) {
      // Another program took the journal away: what it held is made again,
      // from the file still open, with the changes since.
      std::string bajty = plik_->ReadAll();
      bajty.resize(dlugosc_);
      Zastap(bajty + oczekujace_);
    } else {
      plik_->WriteAt(dlugosc_, oczekujace_);
      plik_->Sync();
      dlugosc_ += oczekujace_.size();
    }
    oczekujace_.clear();
    niepowodzenie_ = false;
    powiedziano_ = false;
    return true;
  } catch (const std::exception&) {
    niepowodzenie_ = true;
    if (!powiedziano_) komunikaty_.push_back(kNieZapisano);
    powiedziano_ = true;
    return false;
  }
}

bool TDziennik::Zapisano(const THash& hash) noexcept {
  if (!plik_) return false;
  try {
    PutLittleEndian(wartosci_.Bytes, hash.Size(), 8);
    PutLittleEndian(wartosci_.Bytes, hash.Digest(), 8);
    DodajWpis(kZapisany);
    return Utrwal();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TDziennik::Zakoncz() noexcept {
  oczekujace_.clear();
  if (!plik_) return;
  plik_.reset();
  TFileStream::Remove(sciezka_);
}

std::vector<std::string> TDziennik::Komunikaty() { return std::exchange(komunikaty_, {}); }
