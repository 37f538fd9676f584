// The personal data of one employee: a plain holder that checks nothing.
// Owned by the TPracownik it is given to. Records made with new come from the
// class's block pool, which lives as long as the process: one may be freed at
// any moment, also by a static object's destructor at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Object.h"

class TDaneOPracwoniku : public TObject {
 public:
  // The names are copied.
  TDaneOPracwoniku(std::string_view imie, std::string_view nazwisko, int32_t rokZatrudnienia);
  ~TDaneOPracwoniku();

  // From the class's block pool (see BlockPool.h).
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size) noexcept;

  // Empties both names and sets the year to 0.
  void Wyczysc();

  std::string Imie;
  std::string Nazwisko;
  int32_t RokZatrudnienia = 0;
};
