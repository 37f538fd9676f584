// Fuzz target: the save that copies the loaded records as they stand. For
// any file the loader accepts, in every code page of CodePages.h, and after
// any removals and additions, and whether the load checked the file in one
// part or in several, the save gives the same bytes as decoding
// every employee and encoding it again: the copy is taken only of records
// that are exactly as the writer writes them.
//
// Input: one byte N, then N bytes of changes (N taken modulo 16), then the
// file. A change byte below 0x80 removes the employee at its value modulo
// the count; one of 0x80 or more adds a copy of the employee at its low
// bits modulo the count (its texts and their stored forms), or a new one
// when the list is empty. The two saves are compared before the changes and
// after each.
#include <cstdint>
#include <memory>
#include <string>

#include "CodePages.h"
#include "FuzzCheck.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"
#include "register/Writer.h"
#include "support/SmallParts.h"

namespace {

// Every employee decoded and encoded again, as a register of objects saves.
std::string Encoded(const TListaPracownikow& lista) {
  TMemoryStream stream;
  TWriter writer(stream, lista.CodePage());
  writer.WriteSignature();
  writer.WriteListBegin();
  for (int32_t i = 0; i < lista.Count(); ++i) {
    writer.WriteListBegin();
    writer.WriteString("TPracownik");
    lista.Items(i)->Zapisz(writer);
    writer.WriteListEnd();
  }
  writer.WriteListEnd();
  writer.FlushBuffer();
  return stream.Bytes;
}

std::string Copied(const TListaPracownikow& lista) {
  TMemoryStream stream;
  ZapiszListe(stream, lista);
  return stream.Bytes;
}

std::unique_ptr<TPracownik> CopyOf(const TPracownik& p) {
  auto dane =
      std::make_unique<TDaneOPracwoniku>(p.Dane->Imie, p.Dane->Nazwisko, p.Dane->RokZatrudnienia);
  dane->ZachowajZapisane(p.Dane->ZapisaneImie(), p.Dane->ZapisaneNazwisko());
  return std::make_unique<TPracownik>(std::move(dane), p.IloscGodzin, p.Forma);
}

void Change(TListaPracownikow& lista, uint8_t change) {
  const int32_t count = lista.Count();
  if (change < 0x80) {
    if (count > 0) lista.Delete(change % count);
  } else if (count > 0) {
    lista.Add(CopyOf(*lista.Items((change & 0x7F) % count)));
  } else {
    lista.Add(std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>("Jan", "K", 2000),
                                           160.0, fzUmowaOPrace));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t changes = std::min<size_t>(data[0] % 16, size - 1);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1 + changes, size - 1 - changes);
  for (const TFuzzCodePage& page : FuzzCodePages()) {
    TListaPracownikow lista(*page.codePage);
    TMemoryStream stream(bytes);
    // Half the loads check the file in parts of a few dozen bytes, and
    // their saves encode ahead in windows of a few entries.
    const bool inParts = (static_cast<size_t>(&page - FuzzCodePages().data()) + size) % 2 == 1;
    const TSmallParts small(inParts ? 16 + size % 61 : 0, inParts ? 4 + size % 29 : 0);
    try {
      WczytajListe(stream, bytes.size(), bytes.size(), lista);
    } catch (const Exception&) {
      return 0;  // the loader's own target checks its failures
    }
    FUZZ_CHECK(Copied(lista) == Encoded(lista),
               std::string("the save of a loaded register differs from encoding it in ") +
                   page.name + ": " + Printable(bytes));
    for (size_t i = 0; i < changes; ++i) {
      Change(lista, data[1 + i]);
      FUZZ_CHECK(Copied(lista) == Encoded(lista),
                 std::string("the save after change ") + std::to_string(i + 1) +
                     " differs from encoding the register in " + page.name);
    }
  }
  return 0;
}
