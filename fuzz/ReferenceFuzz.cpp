// Fuzz target: the load's one checking pass against the reference, the
// loader that read a register file value by value from a stream
// (tests/support/ReferenceReader.h). For every input, accepted or refused,
// in every code page of CodePages.h, and with its bytes handed over at once
// or a few at a time (the pass then reads more as it goes), and checked in
// parts on several processors (parts of a few dozen bytes): the same
// employees, or the same failure with its class, message, offset, what was
// expected there and the employees complete before it.
#include <cstdint>
#include <string>

#include "CodePages.h"
#include "FuzzCheck.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"
#include "support/FakeStreams.h"
#include "support/PlainEmployee.h"
#include "support/ReferenceReader.h"
#include "support/SmallParts.h"

namespace {

TLoadOutcome Load(TStream& stream, uint64_t size, uint64_t stored, const TCodePage& codePage) {
  TListaPracownikow lista(codePage);
  return ProgramLoad(stream, size, stored, lista);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const TFuzzCodePage& page : FuzzCodePages()) {
    TMemoryStream forReference(bytes);
    const TLoadOutcome expected = ReferenceLoad(forReference, *page.codePage);
    TPoisonedStream whole(bytes, bytes.size(), std::string(1, '\0'));
    FUZZ_CHECK(Load(whole, size, size, *page.codePage) == expected,
               std::string("the load differs from the reference in ") + page.name + ": " +
                   Printable(bytes));
    TChunkedStream pieces(bytes, 1 + size % 13);
    FUZZ_CHECK(
        Load(pieces, size, size % 50, *page.codePage) == expected,
        std::string("the load a few bytes a read differs from the reference in ") + page.name);
    // Checked in parts of a few dozen bytes, on several processors.
    TMemoryStream inParts(bytes);
    const TLoadOutcome parted = [&] {
      const TSmallParts small(16 + size % 61, 0);
      return Load(inParts, size, size, *page.codePage);
    }();
    FUZZ_CHECK(parted == expected,
               std::string("the load in parts differs from the reference in ") + page.name);
  }
  return 0;
}
