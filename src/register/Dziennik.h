// The journal of the register's changes: the file "<register>.dziennik"
// beside the register file, made at the first change of a session and kept
// until the next save has reached the disk. A session that ends any other
// way (a kill, a crash, a failure that escapes, a save that fails) leaves its
// finished changes there, and the next start applies them again.
//
// File format (numbers little-endian):
//   journal := header entry*
//   header  := "TPFJ" version:u8 (1) base:u8 size:u64 hash:u64 check:u32
//   entry   := length:u64 check:u32 body[length]
//   body    := 'D' record             an employee appended to the list
//            | 'U' position first last  the employee at `position` removed
//            | 'Z' size:u64 hash:u64    the register saved: the new file
// The header names the register file that the entries apply to: base 1 and
// the file's size and THash, or base 0 (size and hash 0) for no file. A
// record is the register file's employee record, `position` an integer and
// `first` and `last` the removed employee's names, all in the register file's
// own value forms (Reader.h) and the code page of the run. `check` is the low
// 32 bits of THash of the header's bytes before it, or of the body.
//
// A journal is applied only to the register it names: one that names the
// register of its 'Z' entry is done (that save reached the disk but the
// removal did not) and is removed; any other one, and one that cannot be
// applied, is set aside as "<journal>.odlozony.<n>", never applied and never
// deleted. A journal that ends in the middle of an entry (a write cut short)
// is cut back to its last whole entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppendFile.h"
#include "platform/CodePage.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"
#include "register/Writer.h"

class THash;

// The journal of the register file at `rejestr` is that path followed by this;
// a journal set aside is followed by ".odlozony.<n>" besides.
inline constexpr const char* kRozszerzenieDziennika = ".dziennik";
inline constexpr const char* kRozszerzenieOdlozonego = ".odlozony.";
std::string SciezkaDziennika(const std::string& rejestr);

// One change that a journal holds.
struct TZmiana {
  enum class TRodzaj { kDodany, kUsuniety, kZapisany };
  TRodzaj rodzaj = TRodzaj::kZapisany;
  std::unique_ptr<TPracownik> dodany;  // kDodany: the employee appended
  int32_t pozycja = 0;                 // kUsuniety: where the employee stood,
  std::string imie, nazwisko;          // and its names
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
  TStan stan = TStan::kNieczytelny;
  // Its whole entries in order, up to the first that is cut short, damaged
  // or does not read (a removal that would not apply is listed too).
  std::vector<TZmiana> zmiany;
  bool reszta = false;  // bytes after them
};

// Reads the journal at `sciezka` (which must exist) beside the register file
// at `rejestr`, its texts in `codePage`. Throws EFOpenError, EReadError, and
// what reading the register file to name it throws.
TOpisDziennika OpiszDziennik(const std::string& sciezka, const std::string& rejestr,
                             const TCodePage& codePage);

class TDziennik {
 public:
  // The journal of the register file at `rejestr` (the file that is really
  // loaded and saved), its texts in `codePage` (not owned). Touches no file.
  TDziennik(std::string rejestr, const TCodePage& codePage);
  TDziennik(const TDziennik&) = delete;
  TDziennik& operator=(const TDziennik&) = delete;

  // At the start, once the register file has loaded into `lista`: applies the
  // journal that names that file, in order, up to its first entry that is
  // cut short or cannot be applied. What came back and what was set aside
  // become notices. Throws EFOpenError when a journal stands there but cannot
  // be opened, EReadError when it cannot be read, and what reading the
  // register file to name it throws.
  void Odzyskaj(TListaPracownikow& lista);

  // A finished change, made in the list just now: kept until Utrwal writes
  // it. For a removal, `usuniety` is the employee before it is freed.
  void Dodano(const TPracownik& dodany);
  void Usunieto(int32_t pozycja, const TPracownik& usuniety);

  // Writes every change not yet in the journal and waits until it has
  // reached the disk, making the journal at the first. A failure gives a
  // notice (once, until a write succeeds again) and false; a later change
  // tries again. Never throws.
  bool Utrwal() noexcept;
  // Whether changes wait for Utrwal: none after a failed write until the
  // next change.
  bool MaZmiany() const { return !oczekujace_.empty() && !niepowodzenie_; }

  // The save of the register. Whether a journal file exists: only then does a
  // save record itself in it.
  bool Istnieje() const { return plik_ != nullptr; }
  // Once the new register file has reached the disk and before it replaces
  // the old one: writes the changes not yet in the journal and the saved
  // entry for a file of `hash`. False when it could not. Never throws.
  bool Zapisano(const THash& hash) noexcept;
  // Once the saved register has replaced the old one on the disk: the journal
  // is done and goes. Never throws.
  void Zakoncz() noexcept;

  // The notices for the clerk since the last call, one line each.
  std::vector<std::string> Komunikaty();

 private:
  bool Zastosuj(std::string_view tresc, TListaPracownikow& lista, int32_t& zmiany);
  void DodajWpis(char rodzaj);
  void Utworz();
  void Zastap(const std::string& bajty);
  void Odloz(std::string_view bajty, size_t zastosowane);
  void Uciac(uint64_t dlugosc);

  std::string rejestr_;
  std::string sciezka_;
  const TCodePage& codePage_;
  TMemoryStream wartosci_;             // the values of the entry being made
  TWriter writer_;                     // writes them, in the code page of the run
  std::unique_ptr<TAppendFile> plik_;  // the journal, once it exists
  uint64_t dlugosc_ = 0;               // of the journal's bytes, the ones that hold
  bool obcy_ = false;           // a journal that is not this session's to write or remove stays
  std::string oczekujace_;      // whole entries not yet in the file
  bool niepowodzenie_ = false;  // the last write failed; the next change tries again
  bool powiedziano_ = false;    // the clerk has been told of that
  std::vector<std::string> komunikaty_;
};
