// An employee as plain values, to compare the employees that two loads give
// (the tests and the fuzz targets): the hours' bits, so that NaNs compare
// too, and an employee without personal data with names "?" and year -1.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "register/ListaPracownikow.h"

struct TPlainEmployee {
  uint64_t hours;  // the bits, so that NaNs compare too
  std::string first, last;
  int32_t year;
  int form;
  std::string storedFirst, storedLast;  // the names' stored forms
  bool operator==(const TPlainEmployee&) const = default;
};

inline TPlainEmployee PlainEmployee(const TPracownik& p) {
  return {std::bit_cast<uint64_t>(p.IloscGodzin),
          p.Dane ? p.Dane->Imie : "?",
          p.Dane ? p.Dane->Nazwisko : "?",
          p.Dane ? p.Dane->RokZatrudnienia : -1,
          static_cast<int>(p.Forma),
          p.Dane ? std::string(p.Dane->ZapisaneImie()) : "",
          p.Dane ? std::string(p.Dane->ZapisaneNazwisko()) : ""};
}

inline std::vector<TPlainEmployee> PlainEmployees(const TListaPracownikow& lista) {
  std::vector<TPlainEmployee> plain;
  for (int32_t i = 0; i < lista.Count(); ++i) plain.push_back(PlainEmployee(*lista.Items(i)));
  return plain;
}
