// Fuzz target: the data-file loader on arbitrary bytes, in every code page of
// CodePages.h.
//
// A load either fails with a read failure of the data file (EReadError with
// one of its three messages, or EOverflow) or gives a register; a register
// saves and loads back to the same employees, their texts as the code page
// writes and reads them (in the exact code pages every text comes back
// unchanged) and with every character the file held (a text the code page
// cannot hold keeps its stored form and is saved as that). Saving what was
// loaded back gives the same bytes, except in the code pages of several
// bytes a letter, where a byte that is none of theirs is saved as a
// Windows-1250 letter that they may lack: there it takes one more round. A
// file of the sizes the fuzzer makes loads the same whether its size is told
// truly or as if it held holes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CodePages.h"
#include "FuzzCheck.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"
#include "support/PlainEmployee.h"

namespace {

struct Outcome {
  bool loaded = false;
  std::string failure;  // "class: message" when not loaded
  std::vector<TPlainEmployee> employees;
  bool operator==(const Outcome&) const = default;
};

Outcome Load(const std::string& bytes, uint64_t stored, TListaPracownikow& lista) {
  Outcome outcome;
  TMemoryStream stream(bytes);
  try {
    WczytajListe(stream, bytes.size(), stored, lista);
    outcome.loaded = true;
  } catch (const Exception& e) {
    const std::string klass = e.ClassName();
    FUZZ_CHECK(klass == "EReadError" || klass == "EOverflow",
               "the load failed with " + klass + ": " + e.Message);
    FUZZ_CHECK(SpecifiedFailure(klass, e.Message), klass + " with the message " + e.Message);
    outcome.failure = klass + ": " + e.Message;
  }
  for (int32_t i = 0; i < lista.Count(); ++i) {
    FUZZ_CHECK(lista.Items(i)->Dane != nullptr, "a loaded employee without personal data");
  }
  outcome.employees = PlainEmployees(lista);
  return outcome;
}

std::string Save(const TListaPracownikow& lista) {
  TMemoryStream stream;
  ZapiszListe(stream, lista);
  return stream.Bytes;
}

// A text as the writer writes it and the reader reads it back: ASCII as it
// stands, anything else through UTF-8, which it keeps as the stored form
// where the code page cannot hold it exactly; a text that has a stored form
// is written as that and comes back as it is.
void AsSaved(const TCodePage& codePage, std::string& text, std::string& stored) {
  if (TCodePage::IsAscii(text) || !stored.empty()) return;
  const std::string utf8 = codePage.ToUtf8(text);
  bool exact;
  text = codePage.FromUtf8(utf8, exact);
  if (!exact) stored = utf8;
}

std::vector<TPlainEmployee> AsSaved(const TCodePage& codePage,
                                    std::vector<TPlainEmployee> employees) {
  for (TPlainEmployee& employee : employees) {
    AsSaved(codePage, employee.first, employee.storedFirst);
    AsSaved(codePage, employee.last, employee.storedLast);
  }
  return employees;
}

// The characters of every text as an export gives them, in UTF-8: a name's
// stored form, or its text converted from the code page it was read in.
std::vector<TPlainEmployee> Characters(const std::string& bytes, const TCodePage& codePage) {
  TListaPracownikow lista(codePage);
  FUZZ_CHECK(Load(bytes, bytes.size(), lista).loaded, "a register does not load again");
  std::vector<TPlainEmployee> employees = PlainEmployees(lista);
  for (TPlainEmployee& e : employees) {
    e.first = e.storedFirst.empty() ? codePage.ToUtf8(e.first) : e.storedFirst;
    e.last = e.storedLast.empty() ? codePage.ToUtf8(e.last) : e.storedLast;
    e.storedFirst.clear();
    e.storedLast.clear();
  }
  return employees;
}

void CheckIn(const TFuzzCodePage& page, const std::string& bytes) {
  const TCodePage& codePage = *page.codePage;
  TListaPracownikow lista(codePage);
  const Outcome first = Load(bytes, bytes.size(), lista);
  TListaPracownikow holed(codePage);
  FUZZ_CHECK(Load(bytes, std::min<size_t>(bytes.size(), 7), holed) == first,
             "the load depends on how much of the file is stored");
  if (!first.loaded) return;

  const std::string saved = Save(lista);
  TListaPracownikow reloaded(codePage);
  const Outcome third = Load(saved, saved.size(), reloaded);
  FUZZ_CHECK(third.loaded, "a saved register does not load: " + third.failure);
  const std::vector<TPlainEmployee> expected = AsSaved(codePage, first.employees);
  FUZZ_CHECK(third.employees == expected, "the saved register loads differently");
  if (page.exact)
    FUZZ_CHECK(expected == first.employees, "a text changed on its way through UTF-8");
  FUZZ_CHECK(Characters(saved, codePage) == Characters(bytes, codePage),
             "opening and saving the register lost a character it held");

  const std::string savedAgain = Save(reloaded);
  if (codePage.Kind() != TCodePage::TKind::kCharset || page.exact) {
    FUZZ_CHECK(savedAgain == saved, "saving the reloaded register gives other bytes");
    return;
  }
  TListaPracownikow fourth(codePage);
  FUZZ_CHECK(Load(savedAgain, savedAgain.size(), fourth).loaded, "a second save does not load");
  FUZZ_CHECK(Save(fourth) == savedAgain, "a second save is not the last");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const TFuzzCodePage& page : FuzzCodePages()) CheckIn(page, bytes);
  return 0;
}
