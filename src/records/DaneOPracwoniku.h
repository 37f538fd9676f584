// The personal data of one employee: a plain holder that checks nothing. The
// names are compact texts (Tekst.h): 40 bytes in all for names of up to 15
// bytes.
// Owned by the TPracownik it is given to. Records made with new come from the
// class's block pool, which lives as long as the process: one may be freed at
// any moment, also by a static object's destructor at exit.
#pragma once

#include <cstddef>
#include <cstdint>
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
  bool maZapisane_ = false;  // in the room after the year: no byte more
};
