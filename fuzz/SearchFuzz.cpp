// Fuzz target: the search over a loaded register. For any file the loader
// accepts, in every code page of CodePages.h, the search hands its test the
// same names, in the same order, as decoding every employee does: the names
// it takes from the record's bytes where they stand are the texts a decoding
// gives. Before and after a removal and an addition, so that the list's
// loaded and added employees are both searched.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CodePages.h"
#include "FuzzCheck.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"

namespace {

using Names = std::vector<std::pair<std::string, std::string>>;

Names Searched(const TListaPracownikow& lista, std::vector<int32_t>& found) {
  Names names;
  found = lista.Znajdz([&](std::string_view first, std::string_view last) {
    names.emplace_back(first, last);
    return (first.size() + last.size()) % 3 == 0;
  });
  return names;
}

Names Decoded(const TListaPracownikow& lista, std::vector<int32_t>& found) {
  Names names;
  found.clear();
  for (int32_t i = 0; i < lista.Count(); ++i) {
    const auto employee = lista.Items(i);
    names.emplace_back(employee->Dane->Imie, employee->Dane->Nazwisko);
    if ((names.back().first.size() + names.back().second.size()) % 3 == 0) found.push_back(i);
  }
  return names;
}

void Compare(const TListaPracownikow& lista, const char* when, const TFuzzCodePage& page) {
  std::vector<int32_t> searched, decoded;
  FUZZ_CHECK(Searched(lista, searched) == Decoded(lista, decoded),
             std::string("the search sees other names than a decoding ") + when + " in " +
                 page.name);
  FUZZ_CHECK(searched == decoded, std::string("the search finds others ") + when);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const TFuzzCodePage& page : FuzzCodePages()) {
    TListaPracownikow lista(*page.codePage);
    TMemoryStream stream(bytes);
    try {
      WczytajListe(stream, bytes.size(), bytes.size(), lista);
    } catch (const Exception&) {
      return 0;
    }
    Compare(lista, "after the load", page);
    if (lista.Count() == 0) continue;
    lista.Delete(static_cast<int32_t>(size % static_cast<size_t>(lista.Count())));
    lista.Add(std::make_unique<TPracownik>(
        std::make_unique<TDaneOPracwoniku>(bytes.substr(0, size % 7), "X", 2000), 1.0,
        fzUmowaOPrace));
    Compare(lista, "after a removal and an addition", page);
  }
  return 0;
}
