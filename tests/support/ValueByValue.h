// The data file read and written value by value through the reader's and
// writer's own operations, as WczytajListe and ZapiszListe would without the
// one-step path of an employee record (ReadRecordAtOnce, WriteRecordAtOnce):
// the reference those paths must match, for the tests and the fuzz targets.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "register/Writer.h"

struct TPlainEmployee {
  uint64_t hours;  // the bits, so that NaNs compare too
  std::string first, last;
  int32_t year;
  int form;
  std::string storedFirst, storedLast;  // the names' stored forms
  bool operator==(const TPlainEmployee&) const = default;
};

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

inline std::vector<TPlainEmployee> PlainEmployees(const TListaPracownikow& lista) {
  std::vector<TPlainEmployee> plain;
  for (int32_t i = 0; i < lista.Count(); ++i) {
    const TPracownik& p = *lista.Items(i);
    plain.push_back({std::bit_cast<uint64_t>(p.IloscGodzin), p.Dane ? p.Dane->Imie : "?",
                     p.Dane ? p.Dane->Nazwisko : "?", p.Dane ? p.Dane->RokZatrudnienia : -1,
                     static_cast<int>(p.Forma),
                     p.Dane ? std::string(p.Dane->ZapisaneImie()) : "",
                     p.Dane ? std::string(p.Dane->ZapisaneNazwisko()) : ""});
  }
  return plain;
}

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

// An employee record read value by value, as TPracownik::Wczytaj does when
// the record does not come in one step.
inline void ReadRecordValueByValue(TReader& reader, TPracownik& pracownik) {
  reader.ReadListBegin();
  pracownik.IloscGodzin = reader.ReadFloat();
  std::string zapisaneImie, zapisaneNazwisko;
  std::string imie = reader.ReadString(zapisaneImie);
  std::string nazwisko = reader.ReadString(zapisaneNazwisko);
  const int32_t rok = reader.ReadInteger();
  pracownik.Dane = std::make_unique<TDaneOPracwoniku>(imie, nazwisko, rok);
  pracownik.Dane->ZachowajZapisane(zapisaneImie, zapisaneNazwisko);
  pracownik.Forma = static_cast<TFormaZatrudnienia>(reader.ReadInteger() & 0xFF);
  reader.ReadListEnd();
}

// WczytajListe value by value.
inline void LoadValueByValue(TReader& reader, TListaPracownikow& lista) {
  reader.ReadSignature();
  reader.ReadListBegin();
  while (!reader.EndOfList()) {
    reader.ReadListBegin();
    reader.ReadString();
    while (!reader.EndOfList()) {
      auto pracownik = std::make_unique<TPracownik>();
      ReadRecordValueByValue(reader, *pracownik);
      lista.Add(std::move(pracownik));
    }
    reader.ReadListEnd();
  }
  reader.ReadListEnd();
}

// An employee record written value by value, as TPracownik::Zapisz does
// when the record does not go in one step.
inline void WriteRecordValueByValue(TWriter& writer, const TPracownik& pracownik) {
  writer.WriteListBegin();
  writer.WriteFloat(pracownik.IloscGodzin);
  // A stored form goes in place of the name (TDaneOPracwoniku).
  const TDaneOPracwoniku& dane = *pracownik.Dane;
  if (dane.ZapisaneImie().empty()) {
    writer.WriteString(dane.Imie);
  } else {
    writer.WriteUtf8String(dane.ZapisaneImie());
  }
  if (dane.ZapisaneNazwisko().empty()) {
    writer.WriteString(dane.Nazwisko);
  } else {
    writer.WriteUtf8String(dane.ZapisaneNazwisko());
  }
  writer.WriteInteger(pracownik.Dane->RokZatrudnienia);
  writer.WriteInteger(pracownik.Forma);
  writer.WriteListEnd();
}

// ZapiszListe value by value.
inline void SaveValueByValue(TWriter& writer, const TListaPracownikow& lista) {
  writer.WriteSignature();
  writer.WriteListBegin();
  for (int32_t i = 0; i < lista.Count(); ++i) {
    writer.WriteListBegin();
    writer.WriteString("TPracownik");
    WriteRecordValueByValue(writer, *lista.Items(i));
    writer.WriteListEnd();
  }
  writer.WriteListEnd();
}
