// The data file read value by value from a stream, as the program's loader
// read it before it kept the file's bytes: the reference that the loader's
// one checking pass must match, for the tests and the fuzz targets. It gives
// every input's outcome: the employees (all of them, or those complete
// before a failure), the failure as "class: message" (empty when the file
// loaded), where the reader stood and what it expected there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "register/PlikDanych.h"
#include "support/PlainEmployee.h"

struct TLoadOutcome {
  std::vector<TPlainEmployee> employees;
  std::string failure;
  uint64_t offset = 0;
  std::string expected;
  bool operator==(const TLoadOutcome&) const = default;
};

// The register list of the stream, its texts read in `codePage`.
TLoadOutcome ReferenceLoad(TStream& stream, const TCodePage& codePage);

// The program's own load of the stream (WczytajListe, `size` and `stored`
// as it takes them) into `lista` (new), in the same terms.
inline TLoadOutcome ProgramLoad(TStream& stream, uint64_t size, uint64_t stored,
                                TListaPracownikow& lista) {
  TLoadOutcome outcome;
  TMiejsceOdczytu where;
  try {
    WczytajListe(stream, size, stored, lista, &where);
  } catch (const Exception& e) {
    outcome.failure = std::string(e.ClassName()) + ": " + e.Message;
  }
  outcome.employees = PlainEmployees(lista);
  outcome.offset = where.offset;
  outcome.expected = where.expected;
  return outcome;
}
