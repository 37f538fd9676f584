// The data file read value by value: WczytajListe through a reader whose
// one-step path of an employee record is switched off (SetRecordsAtOnce),
// the reference that path must match, for the tests and the fuzz targets.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "support/PlainEmployee.h"

// Everything a load leaves behind: the employees it appended (all of them,
// or those before the failure), the failure as "class: message" (empty when
// the file loaded), and where the reader stood.
struct TLoadOutcome {
  std::vector<TPlainEmployee> employees;
  std::string failure;
  uint64_t offset = 0;
  std::string expected;
  bool operator==(const TLoadOutcome&) const = default;
};

// Runs `load` on a reader and a list; catches the failures of a data file.
template <class Load>
TLoadOutcome LoadOutcome(TReader& reader, Load load) {
  TLoadOutcome outcome;
  TListaPracownikow lista;
  try {
    load(reader, lista);
  } catch (const Exception& e) {
    outcome.failure = std::string(e.ClassName()) + ": " + e.Message;
  }
  outcome.employees = PlainEmployees(lista);
  outcome.offset = reader.Offset();
  outcome.expected = reader.Expected();
  return outcome;
}

// An employee record read value by value (TPracownik::Wczytaj).
inline void ReadRecordValueByValue(TReader& reader, TPracownik& pracownik) {
  reader.SetRecordsAtOnce(false);
  pracownik.Wczytaj(reader);
}

// WczytajListe value by value.
inline void LoadValueByValue(TReader& reader, TListaPracownikow& lista) {
  reader.SetRecordsAtOnce(false);
  WczytajListe(reader, lista);
}
