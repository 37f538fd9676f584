#include "register/PlikDanych.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "platform/FileStream.h"
#include "platform/Hash.h"
#include "platform/HashingStream.h"
#include "platform/MemoryStream.h"
#include "platform/Parallel.h"
#include "platform/Process.h"
#include "register/Reader.h"
#include "register/Tags.h"
#include "register/Writer.h"

namespace {

constexpr const char* kNazwaKlasy = "TPracownik";
// An entry's head as the writer writes it: list begin, the class name.
constexpr std::string_view kGlowaWpisu = "\x01\x06\x0ATPracownik";
// The file's head: the signature and the register list's begin.
constexpr size_t kGlowaPliku = 4 + 1;
// A file from which size on the system's cached copy is given up after the load.
constexpr uint64_t kDuzyPlik = 16 * 1024 * 1024;
// What a read takes at least when more bytes are needed.
constexpr size_t kKawalek = 64 * 1024;

using values::TStep;

// The entries of a part of a large file, read on a processor of its own
// (see "Checking in parts" below).
struct TLancuch {
  size_t od = 0;      // where its first entry begins
  size_t stop = 0;    // where the pass goes on after it
  size_t koniec = 0;  // where its last kept entry ended (0: its last entry is not kept)
  size_t wpisy = 0;
  std::vector<uint32_t> pozycje;  // as TPozycje keeps them, the first as following
};

}  // namespace

// The load and the save, with the list's insides.
class TDostepDoListy {
 public:
  static void Wczytaj(TStream& plik, uint64_t rozmiar, uint64_t zapisane, TListaPracownikow& lista,
                      TMiejsceOdczytu& miejsce, uint64_t* reszta);
  static void Zapisz(TStream& stream, const TListaPracownikow& lista);

 private:
  static void Lancuch(const TListaPracownikow::TBajty& bajty, size_t od, size_t do_,
                      TLancuch& lancuch);
  static std::vector<TLancuch> Lancuchy(const TListaPracownikow& lista);
  static size_t CalyWpis(const unsigned char* bajty, size_t size, size_t at,
                         std::vector<uint32_t>& pozycje, bool& kept);
  static bool KoniecBiegu(const TListaPracownikow::TPozycje& pozycje, size_t i);
  class TKodowanieZawczasu;
  static size_t KoniecWpisu(const TListaPracownikow::TBajty& bajty, size_t rekord);
};

namespace {

// The one checking pass of a register file over its bytes, read into the
// list's memory as it needs them.
class TSprawdzenie {
 public:
  TSprawdzenie(TStream& plik, TListaPracownikow::TBajty& bajty, TMiejsceOdczytu& miejsce)
      : plik_(plik), bajty_(bajty), miejsce_(miejsce) {}

  // Reads until `count` bytes from `at` on are there, or the file ends;
  // whether they are.
  bool Potrzeba(size_t at, size_t count) {
    while (bajty_.rozmiar - at < count && !koniec_) Doczytaj(at + count);
    return bajty_.rozmiar - at >= count;
  }

  // Reads at least up to `do_` bytes in all, or to the end of the file.
  void Doczytaj(size_t do_) {
    if (bajty_.pojemnosc < do_) Rosnij(do_);
    const size_t wolne = bajty_.pojemnosc - bajty_.rozmiar;
    const size_t n = plik_.ReadFully(bajty_.dane + bajty_.rozmiar, wolne);
    bajty_.rozmiar += n;
    if (n < wolne) koniec_ = true;
  }

  void Rosnij(size_t do_) {
    size_t nowa = std::max({do_, bajty_.pojemnosc + bajty_.pojemnosc / 2, kKawalek});
    bajty_.Reserve(nowa);
  }

  void Poczatek(size_t at, const char* co) {
    miejsce_.offset = at;
    miejsce_.expected = co;
  }

  [[noreturn]] static void Raise(TStep step) {
    if (step == TStep::kOverflow) throw EOverflow(kOverflowMessage);
    throw EReadError(step == TStep::kShort ? kReadErrorMessage : kInvalidValueMessage);
  }

  // The byte at `at`, there or read; "Stream read error" when none is.
  uint8_t Bajt(size_t at, const char* co) {
    Poczatek(at, co);
    if (!Potrzeba(at, 1)) Raise(TStep::kShort);
    return static_cast<uint8_t>(bajty_.dane[at]);
  }

  values::TBytes Od(size_t at) const {
    const auto* start = reinterpret_cast<const unsigned char*>(bajty_.dane);
    return {start + at, start + bajty_.rozmiar};
  }

  // Decodes a value at `at` with `decode` (over a cursor), reading more
  // while it runs short; the offset after it.
  template <class Decode>
  size_t Wartosc(size_t at, Decode decode) {
    for (;;) {
      values::TBytes in = Od(at);
      const TStep step = decode(in);
      if (step == TStep::kValue) return static_cast<size_t>(in.p - Od(0).p);
      if (step != TStep::kShort || koniec_) Raise(step);
      Doczytaj(std::max(bajty_.rozmiar + kKawalek, bajty_.rozmiar * 2));
    }
  }

  void Sygnatura() {
    Poczatek(0, "signature");
    const bool cala = Potrzeba(0, 4);
    if (!cala) Raise(TStep::kShort);
    if (std::memcmp(bajty_.dane, "TPF0", 4) != 0) throw EReadError(kInvalidFormatMessage);
  }

  // An employee record at `at`: whether it is as the writer writes it, and
  // where it ends.
  size_t Rekord(size_t at, bool& kept) {
    for (;;) {
      values::TBytes in = Od(at);
      values::TRecordValues record;
      const unsigned char* failed;
      const char* expected;
      const TStep step = values::DecodeRecord(in, record, kept, failed, expected);
      if (step == TStep::kValue) return static_cast<size_t>(in.p - Od(0).p);
      if (step != TStep::kShort || koniec_) {
        Poczatek(static_cast<size_t>(failed - Od(0).p), expected);
        Raise(step);
      }
      Doczytaj(std::max(bajty_.rozmiar + kKawalek, bajty_.rozmiar * 2));
    }
  }

 private:
  TStream& plik_;
  TListaPracownikow::TBajty& bajty_;
  TMiejsceOdczytu& miejsce_;
  bool koniec_ = false;  // the file has given its last byte
};

// Room in the list for the employees that a file of `bajty` bytes holds when
// its records are as long as the first `liczba`, read in `przeczytane`
// bytes, so that the list of positions is made once. Past it, the list
// grows as it would anyway.
uint64_t Miejsce(uint64_t liczba, uint64_t przeczytane, uint64_t bajty) {
  constexpr uint64_t kNajkrotszyWpis = 13 + 12 + 1;
  const uint64_t srednia = std::max<uint64_t>(przeczytane / liczba, kNajkrotszyWpis);
  const uint64_t miejsce = liczba + (bajty > przeczytane ? (bajty - przeczytane) / srednia : 0) + 1;
  return std::min<uint64_t>(miejsce, std::numeric_limits<int32_t>::max());
}

// ---- Checking in parts ------------------------------------------------------------
//
// A large register is checked on several processors at once. Its bytes are
// split into parts; each part but the first begins at the first entry head
// as the writer writes it found in it, if any (a guess: a name may hold
// those bytes too). Each part's entries are read from there on, as the one pass reads
// them, until the next part's guess or anything the part cannot settle
// alone (a failure, bytes not yet read): a chain. The one pass then goes
// through the file as ever, and wherever it stands exactly where a chain
// begins it takes the chain's entries as they are, for they are what it
// would have read from there; a chain that it passes by is dropped. So the
// outcome is the pass's own, whatever the guesses.

// The smallest part of a file that its check splits off.
constexpr size_t kCzescSprawdzania = 2 * 1024 * 1024;
size_t czescPliku = kCzescSprawdzania;
// The loaded entries that a save encodes again are taken this many at a
// time, and encoded on several processors where a window holds at least a
// 32nd of that many.
constexpr size_t kOknoZapisu = size_t{1} << 17;
size_t oknoZapisu = kOknoZapisu;

}  // namespace

// The entry at `at` of the `size` bytes at `bajty`, whole and sound: its
// end, with its records' positions added to `pozycje` and `kept` telling
// whether it is as the writer writes it; 0 when it is not (the pass sees to
// it), with nothing added.
size_t TDostepDoListy::CalyWpis(const unsigned char* bajty, size_t size, size_t at,
                                std::vector<uint32_t>& pozycje, bool& kept) {
  const size_t przed = pozycje.size();
  auto nic = [&] {
    pozycje.resize(przed);
    return size_t{0};
  };
  values::TBytes in{bajty + at, bajty + size};
  if (in.Left() < 1 || *in.p != tags::kListBegin) return 0;
  ++in.p;
  uint8_t tag;
  std::string_view klasa;
  if (values::DecodeText(in, tag, klasa) != TStep::kValue) return 0;
  const bool glowa = static_cast<size_t>(in.p - (bajty + at)) == kGlowaWpisu.size() &&
                     std::memcmp(bajty + at, kGlowaWpisu.data(), kGlowaWpisu.size()) == 0;
  size_t rekordy = 0;
  bool rekordKept = false;
  for (;;) {
    if (in.Left() < 1) return nic();
    if (*in.p == tags::kListEnd) break;
    const auto rekord = static_cast<uint64_t>(in.p - bajty);
    values::TRecordValues values;
    const unsigned char* failed;
    const char* expected;
    if (values::DecodeRecord(in, values, rekordKept, failed, expected) != TStep::kValue) {
      return nic();
    }
    pozycje.push_back(static_cast<uint32_t>(rekord << TListaPracownikow::kShift));
    ++rekordy;
  }
  kept = rekordy == 1 && rekordKept && glowa;
  return static_cast<size_t>(in.p + 1 - bajty);
}

// The entries from `od` on, up to the first that begins at `do_` or beyond.
void TDostepDoListy::Lancuch(const TListaPracownikow::TBajty& bajty, size_t od, size_t do_,
                             TLancuch& lancuch) {
  const auto* dane = reinterpret_cast<const unsigned char*>(bajty.dane);
  const size_t size = bajty.rozmiar;
  lancuch.od = od;
  lancuch.stop = od;
  size_t at = od, koniec = od;
  try {
    lancuch.pozycje.reserve((do_ - od) / 12 + 1);  // no record takes fewer bytes
    while (at < do_ && dane[at] != tags::kListEnd) {
      const uint64_t following = at == koniec ? TListaPracownikow::kFollows : 0;
      if (const size_t dlugosc = values::KeptPlainEntry(dane + at, size - at)) {
        lancuch.pozycje.push_back(
            static_cast<uint32_t>(((at + kGlowaWpisu.size()) << TListaPracownikow::kShift) |
                                  TListaPracownikow::kKept | following));
        at += dlugosc;
        koniec = at;
      } else {
        bool kept;
        const size_t end = CalyWpis(dane, size, at, lancuch.pozycje, kept);
        if (end == 0) break;
        if (kept)
          lancuch.pozycje.back() |= static_cast<uint32_t>(TListaPracownikow::kKept | following);
        koniec = kept ? end : 0;
        at = end;
      }
      ++lancuch.wpisy;
      lancuch.stop = at;
      lancuch.koniec = koniec;
    }
  } catch (const std::bad_alloc&) {
    lancuch.wpisy = 0;  // the pass reads it alone
  }
}

// The chains of the bytes read so far, each of a part of its own; none for
// a file too small to split, or too large for positions of 32 bits.
std::vector<TLancuch> TDostepDoListy::Lancuchy(const TListaPracownikow& lista) {
  const TListaPracownikow::TBajty& bajty = lista.bajty_;
  const size_t size = bajty.rozmiar;
  const size_t czesci = ParallelParts(std::min<size_t>(size / czescPliku, 8));
  if (czesci < 2 || lista.wczytane_.Szerokie() || size <= kGlowaPliku) return {};
  const std::string_view wszystkie(bajty.dane, size);
  // An entry's head and its first record's begin, looked for in its part
  // alone: a part without one belongs to the chain before it.
  constexpr std::string_view kGlowa = "\x01\x06\x0ATPracownik\x01";
  std::vector<size_t> poczatki{kGlowaPliku};
  for (size_t i = 1; i < czesci; ++i) {
    const size_t od = kGlowaPliku + (size - kGlowaPliku) / czesci * i;
    const size_t do_ = kGlowaPliku + (size - kGlowaPliku) / czesci * (i + 1);
    const size_t znalezione =
        wszystkie.substr(0, std::min(size, do_ + kGlowa.size() - 1)).find(kGlowa, od);
    if (znalezione != std::string_view::npos) poczatki.push_back(znalezione);
  }
  std::vector<TLancuch> lancuchy(poczatki.size());
  RunParts(lancuchy.size(), [&](size_t i) {
    Lancuch(bajty, poczatki[i], i + 1 < poczatki.size() ? poczatki[i + 1] : size, lancuchy[i]);
  });
  return lancuchy;
}

void TDostepDoListy::Wczytaj(TStream& plik, uint64_t rozmiar, uint64_t zapisane,
                             TListaPracownikow& lista, TMiejsceOdczytu& miejsce, uint64_t* reszta) {
  lista.rozmiar_ = rozmiar;
  TListaPracownikow::TBajty& bajty = lista.bajty_;
  // Every byte the file stores in one read where memory allows; a file that
  // holds far more than its register grows the memory as the pass needs it.
  const uint64_t naRaz = std::max<uint64_t>(std::min(zapisane, rozmiar), kKawalek);
  try {
    if (naRaz < std::numeric_limits<size_t>::max()) bajty.Reserve(static_cast<size_t>(naRaz));
  } catch (const std::bad_alloc&) {
    bajty.Reserve(kKawalek);
  }
  TSprawdzenie pass(plik, bajty, miejsce);
  pass.Doczytaj(std::min<size_t>(bajty.pojemnosc, static_cast<size_t>(naRaz)));
  if (rozmiar >= (uint64_t{1} << (32 - TListaPracownikow::kShift))) lista.wczytane_.Widen();
  pass.Sygnatura();
  if (pass.Bajt(4, "list begin") != tags::kListBegin) pass.Raise(TStep::kInvalid);
  // The file's head is sound: a save copies it from here on, even after a
  // failure further on.
  lista.plik_ = true;
  size_t at = kGlowaPliku;
  size_t koniecPoprzedniego = kGlowaPliku;  // where the last kept entry ended
  bool reserved = false;
  std::vector<TLancuch> lancuchy = Lancuchy(lista);
  size_t nastepny = 0;  // the chain the pass may reach next
  if (!lancuchy.empty()) {
    size_t wszystkie = 0;
    for (const TLancuch& lancuch : lancuchy) wszystkie += lancuch.pozycje.size();
    try {
      lista.wczytane_.Reserve(wszystkie);
    } catch (const std::bad_alloc&) {
      // No room: the list grows as it would without it.
    }
    reserved = true;
  }
  for (;;) {
    while (nastepny < lancuchy.size() && lancuchy[nastepny].od < at) ++nastepny;
    if (nastepny < lancuchy.size() && lancuchy[nastepny].od == at && lancuchy[nastepny].wpisy > 0) {
      TLancuch& lancuch = lancuchy[nastepny++];
      lista.wczytane_.Append(lancuch.pozycje, at == koniecPoprzedniego);
      std::vector<uint32_t>().swap(lancuch.pozycje);
      at = lancuch.stop;
      koniecPoprzedniego = lancuch.koniec;
      continue;
    }
    if (pass.Bajt(at, "list end") == tags::kListEnd) break;
    const size_t wpis = at;
    if (!reserved && lista.wczytane_.Size() >= 256) {
      try {
        lista.wczytane_.Reserve(static_cast<size_t>(Miejsce(lista.wczytane_.Size(), at, zapisane)));
      } catch (const std::bad_alloc&) {
        // No room: the list grows as it would without it.
      }
      reserved = true;
    }
    if (const size_t dlugosc = values::KeptPlainEntry(
            reinterpret_cast<const unsigned char*>(bajty.dane) + at, bajty.rozmiar - at)) {
      const uint64_t bity =
          TListaPracownikow::kKept | (wpis == koniecPoprzedniego ? TListaPracownikow::kFollows : 0);
      lista.wczytane_.Push(
          (static_cast<uint64_t>(at + kGlowaWpisu.size()) << TListaPracownikow::kShift) | bity);
      at += dlugosc;
      koniecPoprzedniego = at;
      continue;
    }
    if (pass.Bajt(at, "list begin") != tags::kListBegin) pass.Raise(TStep::kInvalid);
    pass.Poczatek(at + 1, "text");
    uint8_t tag;
    std::string_view klasa;
    at = pass.Wartosc(at + 1,
                      [&](values::TBytes& in) { return values::DecodeText(in, tag, klasa); });
    const bool glowa = at - wpis == kGlowaWpisu.size() &&
                       std::memcmp(bajty.dane + wpis, kGlowaWpisu.data(), kGlowaWpisu.size()) == 0;
    size_t rekordy = 0;
    bool kept = false;
    size_t rekord = 0;
    while (pass.Bajt(at, "list end") != tags::kListEnd) {
      rekord = at;
      at = pass.Rekord(at, kept);
      // Kept and following are settled once the entry ends; until then the
      // record counts as neither.
      lista.wczytane_.Push(static_cast<uint64_t>(rekord) << TListaPracownikow::kShift);
      ++rekordy;
    }
    ++at;  // the entry's list end
    if (rekordy == 1 && kept && glowa) {
      const uint64_t bity =
          TListaPracownikow::kKept | (wpis == koniecPoprzedniego ? TListaPracownikow::kFollows : 0);
      lista.wczytane_.Oznacz(lista.wczytane_.Size() - 1, bity);
      koniecPoprzedniego = at;
    } else {
      koniecPoprzedniego = 0;  // no entry ends at 0: the next cannot follow
    }
  }
  lista.koniec_ = at;
  lista.ogon_ = koniecPoprzedniego == at && lista.wczytane_.Size() > 0;
  if (reszta != nullptr) {
    // What follows the register: what was read beyond it, and the rest.
    pass.Poczatek(at + 1, "end of file");
    uint64_t poZa = bajty.rozmiar - (at + 1);
    char kawalek[kKawalek];
    for (size_t n; (n = plik.Read(kawalek, sizeof kawalek)) > 0;) poZa += n;
    *reszta = poZa;
  } else {
    pass.Poczatek(at, "list end");
  }
}

// ---- The save --------------------------------------------------------------------

namespace {

// Writes a run of the loaded bytes as they stand, after what the writer
// holds.
void Kopiuj(TWriter& writer, TStream& stream, const char* od, size_t ile) {
  writer.FlushBuffer();
  if (stream.Write(od, ile) != ile) throw EWriteError(kWriteErrorMessage);
}

void ZapiszWpis(TWriter& writer, const TPracownik& pracownik) {
  writer.WriteListBegin();
  writer.WriteString(kNazwaKlasy);
  pracownik.Zapisz(writer);
  writer.WriteListEnd();
}

// The loaded record at `rekord`, decoded and written as an entry.
void PrzepiszWpis(TWriter& writer, const TListaPracownikow::TBajty& bajty, size_t rekord,
                  const TCodePage& codePage, TPracownik& pracownik) {
  TReader reader(std::string_view(bajty.dane + rekord, bajty.rozmiar - rekord), codePage, rekord);
  pracownik.Wczytaj(reader);
  ZapiszWpis(writer, pracownik);
}

}  // namespace

// The loaded entries that a save writes otherwise than they stand, encoded
// ahead, a window of them at a time, in parts on several processors. An
// entry's bytes depend on nothing but its record, so the file is the one
// that encoding them one by one makes. A part that fails (no memory, no
// converter of its own) leaves the rest of its entries to the save, which
// then fails as it would have.
class TDostepDoListy::TKodowanieZawczasu {
 public:
  explicit TKodowanieZawczasu(const TListaPracownikow& lista) : lista_(lista) {}

  // The bytes of the loaded entry `i` (one that is not kept) when they were
  // encoded ahead; empty when the caller encodes it. Called for rising `i`.
  std::string_view Wpis(size_t i) {
    if (i >= oknoDo_) Okno(i);
    while (czesc_ < czesci_.size() && czesci_[czesc_].do_ <= i) ++czesc_;
    if (czesc_ == czesci_.size()) return {};
    TCzesc& czesc = czesci_[czesc_];
    if (czesc.uzyte == czesc.konce.size()) return {};
    const size_t od = czesc.uzyte == 0 ? 0 : czesc.konce[czesc.uzyte - 1];
    const size_t do_ = czesc.konce[czesc.uzyte++];
    return std::string_view(czesc.bajty).substr(od, do_ - od);
  }

 private:
  struct TCzesc {
    size_t od = 0, do_ = 0;     // its entries
    std::string bajty;          // their encodings, one after another
    std::vector<size_t> konce;  // where each ends in `bajty`
    size_t uzyte = 0;           // how many the save took
  };

  void Okno(size_t od) {
    const TListaPracownikow::TPozycje& pozycje = lista_.wczytane_;
    oknoDo_ = std::min(od + oknoZapisu, pozycje.Size());
    czesci_.clear();
    czesc_ = 0;
    size_t doZapisu = 0;
    for (size_t i = od; i < oknoDo_; ++i) {
      doZapisu += (pozycje[i] & TListaPracownikow::kKept) == 0 ? 1 : 0;
    }
    const size_t ile = ParallelParts(8);
    // Fewer entries than that are encoded by the save itself: threads would
    // cost more than they save.
    if (doZapisu < std::max<size_t>(oknoZapisu / 32, 1) || ile < 2) return;
    try {
      czesci_.resize(ile);
      for (size_t p = 0; p < ile; ++p) {
        czesci_[p].od = od + (oknoDo_ - od) * p / ile;
        czesci_[p].do_ = od + (oknoDo_ - od) * (p + 1) / ile;
      }
    } catch (const std::bad_alloc&) {
      czesci_.clear();
      return;
    }
    RunParts(ile, [this](size_t p) { Koduj(czesci_[p], p == 0); });
  }

  // Encodes the part's entries; on the caller's thread in the list's own
  // code page, elsewhere in a copy of it.
  void Koduj(TCzesc& czesc, bool tutaj) noexcept {
    try {
      std::optional<TCodePage> kopia;
      if (!tutaj) kopia = lista_.CodePage().Copy();
      if (!tutaj && !kopia) return;
      const TCodePage& codePage = tutaj ? lista_.CodePage() : *kopia;
      TMemoryStream bajty;
      TWriter writer(bajty, codePage);
      TPracownik pracownik;
      const TListaPracownikow::TPozycje& pozycje = lista_.wczytane_;
      for (size_t i = czesc.od; i < czesc.do_; ++i) {
        const uint64_t wartosc = pozycje[i];
        if ((wartosc & TListaPracownikow::kKept) != 0) continue;
        PrzepiszWpis(writer, lista_.bajty_,
                     static_cast<size_t>(wartosc >> TListaPracownikow::kShift), codePage,
                     pracownik);
        writer.FlushBuffer();
        czesc.konce.push_back(bajty.Bytes.size());
      }
      czesc.bajty = std::move(bajty.Bytes);
    } catch (...) {
      // The save encodes what is left.
    }
  }

  const TListaPracownikow& lista_;
  std::vector<TCzesc> czesci_;
  size_t czesc_ = 0;
  size_t oknoDo_ = 0;
};

// Whether the run of kept entries that the record at `i` belongs to ends
// with it.
bool TDostepDoListy::KoniecBiegu(const TListaPracownikow::TPozycje& pozycje, size_t i) {
  if (i + 1 == pozycje.Size()) return true;
  const uint64_t nastepny = pozycje[i + 1];
  return (nastepny & TListaPracownikow::kKept) == 0 ||
         (nastepny & TListaPracownikow::kFollows) == 0;
}

// Where the entry of the record at `rekord` ends (after its list end).
size_t TDostepDoListy::KoniecWpisu(const TListaPracownikow::TBajty& bajty, size_t rekord) {
  const auto* start = reinterpret_cast<const unsigned char*>(bajty.dane);
  values::TBytes in{start + rekord, start + bajty.rozmiar};
  values::TRecordValues record;
  bool kept;
  const unsigned char* at;
  const char* expected;
  values::DecodeRecord(in, record, kept, at, expected);
  return static_cast<size_t>(in.p - start) + 1;
}

void TDostepDoListy::Zapisz(TStream& stream, const TListaPracownikow& lista) {
  const TCodePage& codePage = lista.CodePage();
  TWriter writer(stream, codePage);
  const char* bajty = lista.bajty_.dane;
  // The run of loaded bytes that waits to be copied: [od, do_), open while
  // `otwarty`; it begins with the file's head.
  bool otwarty = lista.plik_;
  size_t od = 0, do_ = kGlowaPliku;
  if (!otwarty) {
    writer.WriteSignature();
    writer.WriteListBegin();
  }
  auto zamknij = [&] {
    if (otwarty) Kopiuj(writer, stream, bajty + od, do_ - od);
    otwarty = false;
  };
  TPracownik pracownik;
  TKodowanieZawczasu zawczasu(lista);
  const size_t wczytanych = lista.wczytane_.Size();
  for (size_t i = 0; i < wczytanych; ++i) {
    const uint64_t wartosc = lista.wczytane_[i];
    const auto rekord = static_cast<size_t>(wartosc >> TListaPracownikow::kShift);
    if ((wartosc & TListaPracownikow::kKept) != 0) {
      if (!otwarty || (wartosc & TListaPracownikow::kFollows) == 0) {
        zamknij();
        otwarty = true;
        od = rekord - kGlowaWpisu.size();
      }
      // The run's end is looked for at its last entry alone.
      if (KoniecBiegu(lista.wczytane_, i)) do_ = KoniecWpisu(lista.bajty_, rekord);
      continue;
    }
    zamknij();
    const std::string_view gotowy = zawczasu.Wpis(i);
    if (gotowy.empty()) {
      PrzepiszWpis(writer, lista.bajty_, rekord, codePage, pracownik);
    } else {
      writer.WriteBytes(gotowy.data(), gotowy.size());
    }
  }
  const bool dodane = lista.dodane_.Count() > 0;
  if (otwarty && !dodane && lista.ogon_ && do_ == lista.koniec_) {
    do_ = static_cast<size_t>(lista.koniec_ + 1);  // the list's end too
    zamknij();
    return;
  }
  zamknij();
  for (int32_t i = 0; i < lista.dodane_.Count(); ++i) ZapiszWpis(writer, *lista.dodane_.Items(i));
  writer.WriteListEnd();
  writer.FlushBuffer();
}

// The tests' and the fuzz targets' small sizes (tests/support/SmallParts.h).
void UstawCzescSprawdzania(size_t bajty) { czescPliku = bajty == 0 ? kCzescSprawdzania : bajty; }

void UstawOknoZapisu(size_t wpisy) { oknoZapisu = wpisy == 0 ? kOknoZapisu : wpisy; }

std::string SciezkaDanych(std::string_view sciezkaProgramu) {
  return FolderPart(sciezkaProgramu) + NazwaPlikuDanych;
}

void WczytajListe(TStream& plik, uint64_t rozmiar, uint64_t zapisane, TListaPracownikow& lista,
                  TMiejsceOdczytu* miejsce, uint64_t* reszta) {
  TMiejsceOdczytu tutaj;
  TDostepDoListy::Wczytaj(plik, rozmiar, zapisane, lista, miejsce ? *miejsce : tutaj,
                          miejsce ? reszta : nullptr);
}

void WczytajPlikDanych(const std::string& sciezka, TListaPracownikow& lista) {
  if (!TFileStream::FileExists(sciezka)) return;
  TFileStream plik(sciezka, TFileMode::fmOpenRead);
  if (plik.Links() > 1) {
    throw EFOpenError(FileErrorMessage("Cannot open", sciezka, TOsError::TooManyLinks()));
  }
  WczytajListe(plik, plik.Size(), plik.StoredBytes(), lista);
  // The list holds the file's bytes now; the system's copy of a large file
  // would only double the memory it takes, and its pages serve the save's
  // new file better.
  if (plik.Size() >= kDuzyPlik) plik.DropCached();
}

void ZapiszListe(TStream& stream, const TListaPracownikow& lista) {
  TDostepDoListy::Zapisz(stream, lista);
}

bool ZapiszPlikDanych(const std::string& sciezka, const TListaPracownikow& lista,
                      const std::function<void(const THash&)>& przedPodmiana) {
  TFileStream plik(sciezka, TFileMode::fmCreate);
  THashingStream skrot(plik);
  // The hash costs a pass over the bytes: only a caller that asks pays it.
  ZapiszListe(przedPodmiana ? static_cast<TStream&>(skrot) : plik, lista);
  plik.Flush();
  if (przedPodmiana) przedPodmiana(skrot.Hash);
  return plik.Commit();
}
