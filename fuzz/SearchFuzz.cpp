// Fuzz target: the search over a loaded register. For any file the loader
// accepts, in every code page of CodePages.h, the search finds exactly the
// employees that decoding every one and comparing its names (SameName) with
// the names looked for finds: wherever it compares a record's stored bytes
// instead, they give the same answer. The names looked for are those of a
// few employees (so that some are found), their stored forms, the same as
// UTF-8, with a '?' in place of a letter, and bytes of the input; before
// and after a removal and an addition, so that the list's loaded and added
// employees are both searched.
//
// Input: one byte N, then N bytes (N modulo 32) of a name looked for, then
// the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodePages.h"
#include "FuzzCheck.h"
#include "platform/Exception.h"
#include "platform/Locale.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"

namespace {

bool AnyIs(const std::vector<std::string>& texts, std::string_view name) {
  for (const std::string& text : texts) {
    if (SameName(text, name)) return true;
  }
  return false;
}

std::vector<int32_t> Decoded(const TListaPracownikow& lista,
                             const TListaPracownikow::TSzukane& szukane) {
  std::vector<int32_t> found;
  for (int32_t i = 0; i < lista.Count(); ++i) {
    const auto employee = lista.Items(i);
    if (AnyIs(szukane.imiona, employee->Dane->Imie) &&
        AnyIs(szukane.nazwiska, employee->Dane->Nazwisko)) {
      found.push_back(i);
    }
  }
  return found;
}

// The texts to look for that one name gives.
std::vector<std::string> Variants(std::string_view text, std::string_view stored,
                                  const TCodePage& codePage) {
  std::vector<std::string> variants{std::string(text)};
  if (!stored.empty()) variants.emplace_back(stored);
  variants.push_back(codePage.ToUtf8(text));
  if (!text.empty()) variants.push_back("?" + std::string(text.substr(1)));
  return variants;
}

void Compare(const TListaPracownikow& lista, const TListaPracownikow::TSzukane& szukane,
             const char* when, const TFuzzCodePage& page) {
  FUZZ_CHECK(lista.Znajdz(szukane) == Decoded(lista, szukane),
             std::string("the search finds others than decoding every employee ") + when + " in " +
                 page.name);
}

void Searches(const TListaPracownikow& lista, const std::string& typed, const char* when,
              const TFuzzCodePage& page) {
  Compare(lista, {{typed}, {typed}}, when, page);
  const int32_t count = lista.Count();
  for (int32_t i : {0, count / 2, count - 1}) {
    if (i < 0 || i >= count) continue;
    const auto employee = lista.Items(i);
    const TDaneOPracwoniku& dane = *employee->Dane;
    const std::vector<std::string> first = Variants(dane.Imie, dane.ZapisaneImie(), *page.codePage);
    const std::vector<std::string> last =
        Variants(dane.Nazwisko, dane.ZapisaneNazwisko(), *page.codePage);
    // Each variant alone, and all of them at once.
    for (size_t v = 0; v < first.size() && v < last.size(); ++v) {
      Compare(lista, {{first[v]}, {last[v]}}, when, page);
    }
    Compare(lista, {first, last}, when, page);
    Compare(lista, {{first[0], typed}, {last[0]}}, when, page);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t length = std::min<size_t>(data[0] % 32, size - 1);
  const std::string typed(reinterpret_cast<const char*>(data) + 1, length);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1 + length, size - 1 - length);
  for (const TFuzzCodePage& page : FuzzCodePages()) {
    TListaPracownikow lista(*page.codePage);
    TMemoryStream stream(bytes);
    try {
      WczytajListe(stream, bytes.size(), bytes.size(), lista);
    } catch (const Exception&) {
      return 0;
    }
    Searches(lista, typed, "after the load", page);
    if (lista.Count() == 0) continue;
    lista.Delete(static_cast<int32_t>(size % static_cast<size_t>(lista.Count())));
    lista.Add(std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>(typed, typed, 2000),
                                           1.0, fzUmowaOPrace));
    Searches(lista, typed, "after a removal and an addition", page);
  }
  return 0;
}
