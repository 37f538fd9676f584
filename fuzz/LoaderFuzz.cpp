// Fuzz target: the data-file loader on arbitrary bytes, in every kind of code
// page: Windows-1250, UTF-8, and two character sets of the system, ISO-8859-2
// (a byte a letter) and EUC-JP (up to three bytes a letter).
//
// In each, the bytes are loaded twice, once from a stream that hands over
// everything at once (and poisons the rest of the reader's buffer) and once
// from one that hands over a few bytes a read (so values straddle the
// reader's refills); both loads must end alike, and like a load that reads
// every value one by one, without the one-step path of a record (the same
// employees, failure, offset and expected value). A load
// either fails with a read failure of the data file (EReadError with one of
// its three messages, or EOverflow) or gives a register; a register saves and
// loads back to the same employees, their texts as the code page writes and
// reads them (Windows-1250 and ISO-8859-2 give every text back unchanged) and
// with every character the file held (a text the code page cannot hold keeps
// its stored form and is saved as that), and
// its save does not depend on where the writer's buffer fills. Saving what
// was loaded back gives the same bytes, except in EUC-JP, where a byte that is
// no EUC-JP is saved as a Windows-1250 letter that EUC-JP may lack: there it
// takes one more round.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "register/Filer.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "register/Writer.h"
#include "support/FakeStreams.h"
#include "support/ValueByValue.h"

namespace {

struct Outcome {
  bool loaded = false;
  std::string failure;  // "class: message" when not loaded
  std::vector<TPlainEmployee> employees;
  bool operator==(const Outcome&) const = default;
};

Outcome Load(TStream& stream, TListaPracownikow& lista, const TCodePage& codePage) {
  Outcome outcome;
  try {
    TReader reader(stream, codePage);
    WczytajListe(reader, lista);
    outcome.loaded = true;
    for (int32_t i = 0; i < lista.Count(); ++i) {
      FUZZ_CHECK(lista.Items(i)->Dane != nullptr, "a loaded employee without personal data");
    }
    outcome.employees = PlainEmployees(lista);
  } catch (const Exception& e) {
    const std::string klass = e.ClassName();
    FUZZ_CHECK(klass == "EReadError" || klass == "EOverflow",
               "the load failed with " + klass + ": " + e.Message);
    FUZZ_CHECK(SpecifiedFailure(klass, e.Message), klass + " with the message " + e.Message);
    outcome.failure = klass + ": " + e.Message;
  }
  return outcome;
}

std::string Save(const TListaPracownikow& lista, const TCodePage& codePage) {
  TMemoryStream stream;
  TWriter writer(stream, codePage);
  ZapiszListe(writer, lista);
  writer.FlushBuffer();
  return stream.Bytes;
}

// The same save behind a long text that ends `before` bytes short of the end
// of the writer's buffer, so that the register's values straddle the point
// where the full buffer goes to the stream.
std::string SaveStraddling(const TListaPracownikow& lista, const TCodePage& codePage,
                           size_t before) {
  constexpr size_t kLongTextHead = 5;  // 0x0C and a 4-byte length
  TMemoryStream stream;
  TWriter writer(stream, codePage);
  writer.WriteString(std::string(kFilerBufferSize - before - kLongTextHead, 'x'));
  ZapiszListe(writer, lista);
  writer.FlushBuffer();
  return stream.Bytes.substr(kFilerBufferSize - before);
}

// A text as the writer writes it and the reader reads it back: ASCII as it
// stands, anything else through UTF-8, which it keeps as the stored form
// where the code page cannot hold it exactly; a text that has a stored form
// is written as that and comes back as it is.
void AsSaved(const TCodePage& codePage, std::string& text, std::string& stored) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !stored.empty()) return;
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
  TMemoryStream stream(bytes);
  TReader reader(stream, codePage);
  TListaPracownikow lista;
  WczytajListe(reader, lista);
  std::vector<TPlainEmployee> employees = PlainEmployees(lista);
  for (TPlainEmployee& e : employees) {
    e.first = e.storedFirst.empty() ? codePage.ToUtf8(e.first) : e.storedFirst;
    e.last = e.storedLast.empty() ? codePage.ToUtf8(e.last) : e.storedLast;
    e.storedFirst.clear();
    e.storedLast.clear();
  }
  return employees;
}

void CheckIn(const TCodePage& codePage, bool exact, const std::string& bytes) {
  TPoisonedStream whole(bytes, bytes.size(), std::string(1, '\0'));
  TListaPracownikow lista;
  const Outcome first = Load(whole, lista, codePage);

  TMemoryStream forAtOnce(bytes);
  TReader atOnce(forAtOnce, codePage);
  TMemoryStream forByValue(bytes);
  TReader byValue(forByValue, codePage);
  FUZZ_CHECK(LoadOutcome(atOnce, [](TReader& r, TListaPracownikow& l) { WczytajListe(r, l); }) ==
                 LoadOutcome(byValue, LoadValueByValue),
             "a record read in one step differs from its values read one by one");

  TChunkedStream pieces(bytes, 1 + bytes.size() % 13);
  TListaPracownikow again;
  const Outcome second = Load(pieces, again, codePage);
  FUZZ_CHECK(first == second, "the load depends on how the stream hands over its bytes");
  if (!first.loaded) return;

  const std::string saved = Save(lista, codePage);
  TMemoryStream savedStream(saved);
  TListaPracownikow reloaded;
  const Outcome third = Load(savedStream, reloaded, codePage);
  FUZZ_CHECK(third.loaded, "a saved register does not load: " + third.failure);
  const std::vector<TPlainEmployee> expected = AsSaved(codePage, first.employees);
  FUZZ_CHECK(third.employees == expected, "the saved register loads differently");
  if (exact) FUZZ_CHECK(expected == first.employees, "a text changed on its way through UTF-8");
  FUZZ_CHECK(Characters(saved, codePage) == Characters(bytes, codePage),
             "opening and saving the register lost a character it held");
  FUZZ_CHECK(SaveStraddling(lista, codePage, 1 + bytes.size() % 509) == saved,
             "the save depends on where the writer's buffer fills");

  const std::string savedAgain = Save(reloaded, codePage);
  if (codePage.Kind() != TCodePage::TKind::kCharset || exact) {
    FUZZ_CHECK(savedAgain == saved, "saving the reloaded register gives other bytes");
    return;
  }
  TMemoryStream againStream(savedAgain);
  TListaPracownikow fourth;
  FUZZ_CHECK(Load(againStream, fourth, codePage).loaded, "a second save does not load");
  FUZZ_CHECK(Save(fourth, codePage) == savedAgain, "a second save is not the last");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TCodePage latin2("ISO-8859-2");
  static const TCodePage eucJp("EUC-JP");
  FUZZ_CHECK(
      latin2.Kind() == TCodePage::TKind::kCharset && eucJp.Kind() == TCodePage::TKind::kCharset,
      "the system does not convert ISO-8859-2 or EUC-JP");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckIn(TCodePage::Windows1250(), true, bytes);
  CheckIn(TCodePage::Utf8(), false, bytes);
  CheckIn(latin2, true, bytes);
  CheckIn(eucJp, false, bytes);
  return 0;
}
