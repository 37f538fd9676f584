// Fuzz target: the data-file loader on arbitrary bytes.
//
// The bytes are loaded twice, once from a stream that hands over everything
// at once and once from one that hands over a few bytes a read (so values
// straddle the reader's refills); both loads must end alike. A load either
// fails with a read failure of the data file (EReadError with one of its
// three messages, or EOverflow) or gives a register; a register saves, loads
// back to the same employees, and saves again to the same bytes, also when
// its values straddle the point where the writer's buffer fills.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "register/Filer.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "register/Writer.h"
#include "support/FakeStreams.h"

namespace {

struct Employee {
  uint64_t hours;  // the bits, so that NaNs compare too
  std::string first, last;
  int32_t year;
  int form;
  bool operator==(const Employee&) const = default;
};

struct Outcome {
  bool loaded = false;
  std::string failure;  // "class: message" when not loaded
  std::vector<Employee> employees;
  bool operator==(const Outcome&) const = default;
};

std::vector<Employee> Plain(const TListaPracownikow& lista) {
  std::vector<Employee> plain;
  for (int32_t i = 0; i < lista.Count(); ++i) {
    const TPracownik& p = *lista.Items(i);
    FUZZ_CHECK(p.Dane != nullptr, "a loaded employee without personal data");
    plain.push_back({std::bit_cast<uint64_t>(p.IloscGodzin), p.Dane->Imie,
                     p.Dane->Nazwisko, p.Dane->RokZatrudnienia, static_cast<int>(p.Forma)});
  }
  return plain;
}

Outcome Load(TStream& stream, TListaPracownikow& lista) {
  Outcome outcome;
  try {
    TReader reader(stream);
    WczytajListe(reader, lista);
    outcome.loaded = true;
    outcome.employees = Plain(lista);
  } catch (const Exception& e) {
    const std::string klass = e.ClassName();
    FUZZ_CHECK(klass == "EReadError" || klass == "EOverflow",
               "the load failed with " + klass + ": " + e.Message);
    FUZZ_CHECK(SpecifiedFailure(klass, e.Message), klass + " with the message " + e.Message);
    outcome.failure = klass + ": " + e.Message;
  }
  return outcome;
}

std::string Save(const TListaPracownikow& lista) {
  TMemoryStream stream;
  TWriter writer(stream);
  ZapiszListe(writer, lista);
  writer.FlushBuffer();
  return stream.Bytes;
}

// The same save behind a long text that ends `before` bytes short of the end
// of the writer's buffer, so that the register's values straddle the point
// where the full buffer goes to the stream.
std::string SaveStraddling(const TListaPracownikow& lista, size_t before) {
  constexpr size_t kLongTextHead = 5;  // 0x0C and a 4-byte length
  TMemoryStream stream;
  TWriter writer(stream);
  writer.WriteString(std::string(kFilerBufferSize - before - kLongTextHead, 'x'));
  ZapiszListe(writer, lista);
  writer.FlushBuffer();
  return stream.Bytes.substr(kFilerBufferSize - before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  TMemoryStream whole(bytes);
  TListaPracownikow lista;
  const Outcome first = Load(whole, lista);

  TChunkedStream pieces(bytes, 1 + size % 13);
  TListaPracownikow again;
  const Outcome second = Load(pieces, again);
  FUZZ_CHECK(first == second, "the load depends on how the stream hands over its bytes");
  if (!first.loaded) return 0;

  const std::string saved = Save(lista);
  TMemoryStream savedStream(saved);
  TListaPracownikow reloaded;
  const Outcome third = Load(savedStream, reloaded);
  FUZZ_CHECK(third.loaded, "a saved register does not load: " + third.failure);
  FUZZ_CHECK(third.employees == first.employees, "the saved register loads differently");
  FUZZ_CHECK(Save(reloaded) == saved, "saving the reloaded register gives other bytes");
  FUZZ_CHECK(SaveStraddling(lista, 1 + size % 509) == saved,
             "the save depends on where the writer's buffer fills");
  return 0;
}
