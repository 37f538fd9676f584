// The journal of the register's changes: the file "<register>.dziennik"
// beside the register file, made at the first change of a session and kept
// until the next save has reached the disk. A session that ends any other
// way (a kill, a crash, a failure that escapes, a save that fails) leaves its
// finished changes there, and the next start applies them again. doc/journal.md
// tells the order of the writes, syncs and renames, and what a start finds
// wherever a process dies.
//
// File format (numbers little-endian):
//   journal := header entry*
//   header  := "TPFJ" version:u8 (2) base:u8 size:u64 hash:u64 crc:u32
//   entry   := length:u64 crc:u32 headcrc:u32 body[length]
//   body    := 'D' record                       an employee appended to the list
//            | 'U' origin:u64 position first last   the employee at `position` removed
//            | 'Z' size:u64 hash:u64            the register saved: the new file
// The header names the register file that the entries apply to: base 1 and
// the size and hash of TTozsamosc (XXH64 of the file's bytes), or base 0
// (size and hash 0) for no file. A record is the register file's employee
// record, `position` an integer and `first` and `last` the removed
// employee's names, in the register file's own value forms (Reader.h) and
// the code page of the run; `origin` is the removed employee's Zrodlo
// (Pracownik.h), which the replay checks, so that it removes the same
// record in any locale. Every crc is CRC-32C: of the header's bytes before
// it, of the body, and (headcrc) of the entry's length and crc.
//
// A journal whose end is torn (it ends inside an entry's frame head, or
// inside an entry whose head is sound, or nothing but zeros follows an
// entry) is cut back to its last whole entry. Any other flaw is damage: the
// entries before it are applied, and the journal is set aside.
//
// The files of a journal, all beside the register file:
//   <register>.dziennik                  the journal
//   <register>.dziennik.wlasny.<hex>     the user's journal, where something
//                                        that is not the user's to use or
//                                        remove stands at the usual name
//   <register>.dziennik.odlozony.<n>     set aside, nothing of it applied
//   <register>.dziennik.odlozony.<n>.zastosowano.<k>
//                                        set aside, its first k entries applied
//   <register>.dziennik.<pid>.<hex>.tmp  being made (a journal, or the entries
//                                        kept of one set aside)
// Only a journal that TAppendFile::TrustedBeside takes is applied; any other
// is neither applied nor removed, and the clerk is told.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppendFile.h"
#include "platform/CodePage.h"
#include "platform/MemoryStream.h"
#include "register/ListaPracownikow.h"
#include "register/Writer.h"

class THash;

// The journal of the register file at `rejestr` is that path followed by
// kRozszerzenieDziennika; the other files of the journal add a part each.
inline constexpr const char* kRozszerzenieDziennika = ".dziennik";
inline constexpr const char* kRozszerzenieOdlozonego = ".odlozony.";
inline constexpr const char* kRozszerzenieWlasnego = ".wlasny.";
inline constexpr const char* kRozszerzenieZastosowanych = ".zastosowano.";
std::string SciezkaDziennika(const std::string& rejestr);

// What a file name beside the register is to its journal.
struct TNazwaDziennika {
  enum class TRodzaj { kInna, kDziennik, kWlasny, kOdlozony, kTymczasowy };
  TRodzaj rodzaj = TRodzaj::kInna;
  uint64_t numer = 0;        // kOdlozony: its number
  uint64_t zastosowane = 0;  // kOdlozony: its entries that were applied
  unsigned long proces = 0;  // kTymczasowy: the process that made it
};
// `nazwa` is a file name (no folder), `dziennik` that of the journal.
TNazwaDziennika RozpoznajNazwe(std::string_view nazwa, std::string_view dziennik);

// One change that a journal holds.
struct TZmiana {
  enum class TRodzaj { kDodany, kUsuniety, kZapisany };
  TRodzaj rodzaj = TRodzaj::kZapisany;
  std::unique_ptr<TPracownik> dodany;  // kDodany: the employee appended
  int32_t pozycja = 0;                 // kUsuniety: where the employee stood,
  uint64_t zrodlo = 0;                 // its Zrodlo,
  std::string imie, nazwisko;          // and its names
  TTozsamosc zapisany;                 // kZapisany: the register file saved
};

// What a journal file holds, read without applying it (the companion tool
// lists it so).
struct TOpisDziennika {
  enum class TStan {
    kNieczytelny,  // no whole header: never applied
    kOczekuje,     // names the register: the next start applies it
    kZakonczony,   // names the register that its save wrote: the next start removes it
    kObcy,         // names another register: the next start sets it aside
  };
  enum class TKoniec {
    kCaly,       // ends after its last whole entry
    kUrwany,     // a write cut short: the next start cuts it back
    kUszkodzony  // damaged after `zmiany`
  };
  TStan stan = TStan::kNieczytelny;
  TKoniec koniec = TKoniec::kCaly;
  // Its whole entries in order, up to the first that is cut short, damaged
  // or does not read, and where each of them ends.
  std::vector<TZmiana> zmiany;
  std::vector<uint64_t> konce;
  uint64_t dlugosc = 0;  // of its bytes that hold: the header and those entries
};

// Reads the journal open in `plik` beside the register file of `rejestr`,
// its texts in `codePage`. Takes no more memory than its entries really
// hold. Throws EReadError.
TOpisDziennika OpiszDziennik(const TAppendFile& plik, const TTozsamosc& rejestr,
                             const TCodePage& codePage);

class TDziennik {
 public:
  // The journal of the register file at `rejestr` (the file that is really
  // loaded and saved), its texts in `codePage` (not owned). Touches no file.
  TDziennik(std::string rejestr, const TCodePage& codePage);
  TDziennik(const TDziennik&) = delete;
  TDziennik& operator=(const TDziennik&) = delete;

  // At the start, once the register file has loaded into `lista` (which
  // must outlive the journal: the journal names the register by its bytes,
  // TListaPracownikow::Tozsamosc, when it first needs to): finishes what a
  // killed start or session left half made, and applies the journal that
  // names that file, in order, up to its first entry that is damaged or
  // cannot be applied. What came back and what was set aside or passed by
  // become notices. Throws EFOpenError when a journal of the user's own
  // stands there but cannot be opened, and EReadError.
  void Odzyskaj(TListaPracownikow& lista);

  // What the next start would make of the journals, worked out without
  // changing any file (an export of the register as the clerk has it).
  // Podglad opens them for reading, before the register file is read;
  // ZastosujPodglad then applies, through those handles, what a start would
  // apply to `lista` (the register file as loaded just after), and gives
  // the number of changes applied. A journal that a start would not apply
  // whole (another register's, damaged, one a start passes by or sets
  // aside, what a killed start left half made) applies nothing and gives
  // its name in `niezastosowany` (the list is then part way and not to be
  // shown); `nazwaZastosowanego` gets the name of the journal whose changes were
  // applied, if any. Throw EFOpenError as Odzyskaj does, and EReadError.
  void Podglad();
  int32_t ZastosujPodglad(TListaPracownikow& lista, std::string& niezastosowany,
                          std::string* nazwaZastosowanego = nullptr);

  // A finished change, made in the list just now: kept until Utrwal writes
  // it. Dodano gives the employee its Zrodlo; for a removal, `usuniety` is
  // the employee before it was removed and `zrodlo` its Zrodlo.
  void Dodano(TPracownik& dodany);
  void Usunieto(int32_t pozycja, uint64_t zrodlo, const TPracownik& usuniety);

  // Writes every change not yet in the journal, making the journal at the
  // first, and with `synchronizuj` waits until they have reached the disk
  // (the first write always does). A failure gives a notice (once, until a
  // write succeeds again) and false; nothing is tried again until the next
  // change or Ponow. Never throws.
  bool Utrwal(bool synchronizuj) noexcept;
  // Utrwal with the sync, tried also after a failure (before a save).
  bool Ponow() noexcept;
  // Whether Utrwal has work: changes not written (and no failure since the
  // last of them), or written and not yet synced.
  bool MaZmiany() const {
    return (!oczekujace_.empty() && !niepowodzenie_) || niezsynchronizowane_;
  }
  // Whether the journal on the disk holds every change of the session.
  bool Kompletny() const { return oczekujace_.empty() && !niezsynchronizowane_; }

  // The save of the register. Whether a journal file of this session
  // exists: only then does a save record itself in it.
  bool Istnieje() const { return plik_ != nullptr; }
  // Once the new register file has reached the disk and before it replaces
  // the old one: writes the changes not yet in the journal and the saved
  // entry for a file of `hash`, and syncs. False when it could not. Never
  // throws.
  bool Zapisano(const THash& hash) noexcept;
  // Once the saved register has replaced the old one on the disk: the journal
  // is done and goes. Never throws.
  void Zakoncz() noexcept;

  // The notices for the clerk since the last call, one line each.
  std::vector<std::string> Komunikaty();

 private:
  const TTozsamosc& Tozsamosc();
  void Sprzatnij();
  void Dokoncz(const std::string& sciezka, TAppendFile& plik);
  void Rozpatrz(const std::string& sciezka, TListaPracownikow& lista);
  void Przejmij(const std::string& sciezka, std::unique_ptr<TAppendFile> plik,
                const TOpisDziennika& opis, size_t zastosowane);
  bool Zastosuj(TZmiana& zmiana, TListaPracownikow& lista);
  std::string Odloz(const std::string& sciezka, const TAppendFile& plik, size_t zastosowane,
                    uint64_t dlugosc);
  std::string NazwaOdlozonego(size_t zastosowane, uint64_t numer) const;
  std::unique_ptr<TAppendFile> Kopia(const TAppendFile& plik, uint64_t dlugosc,
                                     std::string& tymczasowy) const;
  std::string NaBok(const std::string& sciezka, size_t zastosowane) const;
  std::unique_ptr<TAppendFile> NowyTymczasowy(std::string& sciezka) const;
  std::string Umiesc(const std::string& tymczasowy);
  void DodajWpis(char rodzaj);
  void Utworz(const std::string& bajty);
  void Pisz(bool synchronizuj);

  std::string rejestr_;
  std::string sciezka_;  // the usual name of the journal
  const TCodePage& codePage_;
  const TListaPracownikow* lista_ = nullptr;  // the register loaded
  bool nazwany_ = false;                      // tozsamosc_ is known
  TTozsamosc tozsamosc_;                      // of the register file loaded
  TMemoryStream wartosci_;                    // the values of the entry being made
  TWriter writer_;                            // writes them, in the code page of the run
  std::unique_ptr<TAppendFile> plik_;         // this session's journal, once it exists
  std::string nazwa_;                         // its name
  uint64_t dlugosc_ = 0;                      // of its bytes, the ones that hold
  uint64_t wpisy_ = 0;                        // entries in it and waiting: the next one's number
  int32_t odzyskane_ = 0;                     // changes applied at the start
  bool zajety_ = false;               // the usual name is not this session's to use or remove
  bool zablokowany_ = false;          // a journal this session may not write stays in its place
  std::string oczekujace_;            // whole entries not yet in the file
  bool niezsynchronizowane_ = false;  // written, not yet synced
  bool niepowodzenie_ = false;        // the last write failed; the next change tries again
  bool powiedziano_ = false;          // the clerk has been told of that
  std::vector<std::string> komunikaty_;
  // Podglad's journals, open for reading, with their names and whether the
  // start would trust them as they stood when opened (a save may remove one
  // before it is read).
  struct TPodgladany {
    std::string sciezka;
    std::unique_ptr<TAppendFile> plik;
    bool zaufany = false;
  };
  std::vector<TPodgladany> podglad_;
};
