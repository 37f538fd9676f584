#include "register/PlikDanych.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/FileStream.h"
#include "platform/HashingStream.h"
#include "platform/Process.h"
#include "register/Reader.h"
#include "register/Writer.h"

namespace {

constexpr const char* kNazwaKlasy = "TPracownik";

// The fewest bytes an employee record can take: list begin (1), the hours as
// an 8-bit integer (2), two empty short texts (2 + 2), the year and the form
// as 8-bit integers (2 + 2), list end (1). An entry adds its list begin, class
// name and list end, but one entry may hold any number of records, so no
// file holds more employees than its size divided by this.
constexpr uint64_t kNajkrotszyRekord = 12;

}  // namespace

std::string SciezkaDanych(std::string_view sciezkaProgramu) {
  return FolderPart(sciezkaProgramu) + NazwaPlikuDanych;
}

void WczytajListe(TReader& reader, TListaPracownikow& lista) {
  reader.ReadSignature();
  reader.ReadListBegin();
  while (!reader.EndOfList()) {
    reader.ReadListBegin();
    reader.SkipString();  // the class name; every entry holds employees
    while (!reader.EndOfList()) {
      auto pracownik = std::make_unique<TPracownik>();
      pracownik->Wczytaj(reader);
      lista.Add(std::move(pracownik));
    }
    reader.ReadListEnd();
  }
  reader.ReadListEnd();
}

void RezerwujMiejsce(TListaPracownikow& lista, const std::string& sciezka) {
  try {
    std::error_code blad;
    const uintmax_t bajty = std::filesystem::file_size(sciezka, blad);
    if (blad) return;
    lista.Reserve(static_cast<int32_t>(std::min<uint64_t>(
        bajty / kNajkrotszyRekord, std::numeric_limits<int32_t>::max())));
  } catch (const std::exception&) {
    // No room (std::bad_alloc): the load moves the entries as the list grows.
  }
}

void ZapiszListe(TWriter& writer, const TListaPracownikow& lista) {
  writer.WriteSignature();
  writer.WriteListBegin();
  int32_t liczba = lista.Count();
  for (int32_t i = 0; i < liczba; ++i) {
    writer.WriteListBegin();
    writer.WriteString(kNazwaKlasy);
    lista.Items(i)->Zapisz(writer);
    writer.WriteListEnd();
  }
  writer.WriteListEnd();
}

bool ZapiszPlikDanych(const std::string& sciezka, const TListaPracownikow& lista,
                      const TCodePage& codePage,
                      const std::function<void(const THash&)>& przedPodmiana) {
  TFileStream plik(sciezka, TFileMode::fmCreate);
  THashingStream skrot(plik);
  // The hash costs a pass over the bytes: only a caller that asks pays it.
  TWriter writer(przedPodmiana ? static_cast<TStream&>(skrot) : plik, codePage);
  ZapiszListe(writer, lista);
  writer.FlushBuffer();
  plik.Flush();
  if (przedPodmiana) przedPodmiana(skrot.Hash);
  return plik.Commit();
}
