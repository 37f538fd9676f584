// The personal data of one employee: a plain holder that checks nothing. The
// names are compact texts (Tekst.h): 40 bytes in all for names of up to 15
// bytes.
// Owned by the TPracownik it is given to, which holds it in its own block
// (TDaneWPracowniku). Records made with new come from the class's block
// pool, which lives as long as the process: one may be freed at any moment,
// also by a static object's destructor at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Object.h"
#include "records/Tekst.h"

class TDaneOPracwoniku : public TObject {
 public:
  // The names are copied.
  TDaneOPracwoniku(std::string_view imie, std::string_view nazwisko, int32_t rokZatrudnienia);
  TDaneOPracwoniku(const TDaneOPracwoniku&) = delete;
  TDaneOPracwoniku& operator=(const TDaneOPracwoniku&) = delete;
  ~TDaneOPracwoniku();

  // From the class's block pool (see BlockPool.h).
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size) noexcept;

  // Empties both names (and drops their stored forms) and sets the year to 0.
  void Wyczysc();

  // The stored forms of the names: the characters of a name as the register
  // file holds them, in UTF-8, where the code page of the run cannot hold
  // them exactly. Imie and Nazwisko then show '?' for what it lacks, and the
  // record's write (TPracownik::Zapisz) writes the stored form instead, so
  // that opening and saving a register loses no character. Empty for a name
  // held exactly. They are kept beside the record, not in it: a record
  // without them, nearly every one, costs nothing more. Throws
  // std::bad_alloc and then keeps none.
  void ZachowajZapisane(std::string_view imie, std::string_view nazwisko);
  bool MaZapisane() const { return maZapisane_; }
  std::string_view ZapisaneImie() const;
  std::string_view ZapisaneNazwisko() const;

  TTekst Imie;
  TTekst Nazwisko;
  int32_t RokZatrudnienia = 0;

 private:
  friend class TDaneWPracowniku;
  struct TBrak {};
  // No record: empty names, year 0, held by an employee without personal
  // data (TDaneWPracowniku); costs no call.
  explicit TDaneOPracwoniku(TBrak) noexcept : brak_(true) {}

  // In the room after the year: no byte more.
  bool maZapisane_ = false;
  bool brak_ = false;  // held by an employee without personal data (TDaneWPracowniku)
};

// The personal data of an employee, held in the employee's own block: what
// a std::unique_ptr<TDaneOPracwoniku> does for the employee (null or a
// record; ->, *, get, reset; taking a record), with no block of its own and
// no pointer. Taking a record moves its names, year and stored forms here and
// frees it; moving out (into a std::unique_ptr) makes a record of its own of
// them and leaves null here. The record stays where it is as long as the
// employee does. Taking a record that has stored forms may throw
// std::bad_alloc, and then leaves null here.
class TDaneWPracowniku {
 public:
  TDaneWPracowniku() noexcept : dane_(TDaneOPracwoniku::TBrak{}) {}
  TDaneWPracowniku(const TDaneWPracowniku&) = delete;
  TDaneWPracowniku& operator=(const TDaneWPracowniku&) = delete;

  TDaneOPracwoniku* get() noexcept { return dane_.brak_ ? nullptr : &dane_; }
  const TDaneOPracwoniku* get() const noexcept { return dane_.brak_ ? nullptr : &dane_; }
  TDaneOPracwoniku* operator->() noexcept { return &dane_; }
  const TDaneOPracwoniku* operator->() const noexcept { return &dane_; }
  TDaneOPracwoniku& operator*() noexcept { return dane_; }
  const TDaneOPracwoniku& operator*() const noexcept { return dane_; }
  explicit operator bool() const noexcept { return !dane_.brak_; }
  friend bool operator==(const TDaneWPracowniku& dane, std::nullptr_t) noexcept { return !dane; }

  TDaneWPracowniku& operator=(std::unique_ptr<TDaneOPracwoniku> dane);
  TDaneWPracowniku& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  void reset() noexcept {
    dane_.Wyczysc();
    dane_.brak_ = true;
  }
  // A record of these values here in place of what was (the loader's way:
  // no record of its own to take). Throws std::bad_alloc and then leaves
  // null here.
  TDaneOPracwoniku& emplace(std::string_view imie, std::string_view nazwisko, int32_t rok);
  // A record of its own of what is here, null for null; null stays here.
  operator std::unique_ptr<TDaneOPracwoniku>() &&;  // NOLINT: moves out as a unique_ptr would

 private:
  TDaneOPracwoniku dane_;
};
