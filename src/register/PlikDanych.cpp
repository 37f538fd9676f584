#include "register/PlikDanych.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "platform/FileStream.h"
#include "platform/Hash.h"
#include "platform/HashingStream.h"
#include "platform/Process.h"
#include "register/Reader.h"
#include "register/Writer.h"

namespace {

constexpr const char* kNazwaKlasy = "TPracownik";

// The fewest bytes an employee record can take: list begin (1), the hours as
// an 8-bit integer (2), two empty short texts (2 + 2), the year and the form
// as 8-bit integers (2 + 2), list end (1).
constexpr uint64_t kNajkrotszyRekord = 12;

// The records whose mean size gives the first estimate of the room.
constexpr int32_t kProbka = 256;

// Room in `lista` for the employees that the rest of a file of `bajty`
// bytes holds when its records are as long as those read so far (the list's
// records, from `poczatek` up to `pozycja`); once the first room has run out,
// between 1.25 and 2 times the count, so that the list still grows
// geometrically. A list that has the room stays as it is.
void Rezerwuj(TListaPracownikow& lista, uint64_t bajty, uint64_t poczatek, uint64_t pozycja) {
  const auto liczba = static_cast<uint64_t>(lista.Count());
  const uint64_t srednia = std::max<uint64_t>((pozycja - poczatek) / liczba, kNajkrotszyRekord);
  uint64_t miejsce = liczba + (bajty > pozycja ? (bajty - pozycja) / srednia : 0) + 1;
  if (liczba > static_cast<uint64_t>(kProbka)) {
    // The room ran out: the later records are shorter than the first ones.
    miejsce = std::clamp(miejsce, liczba + liczba / 4, 2 * liczba);
  }
  try {
    lista.Reserve(
        static_cast<int32_t>(std::min<uint64_t>(miejsce, std::numeric_limits<int32_t>::max())));
  } catch (const std::bad_alloc&) {
    // No room: the list grows as it would without it.
  }
}

}  // namespace

std::string SciezkaDanych(std::string_view sciezkaProgramu) {
  return FolderPart(sciezkaProgramu) + NazwaPlikuDanych;
}

void WczytajListe(TReader& reader, TListaPracownikow& lista, uint64_t bajty) {
  reader.ReadSignature();
  reader.ReadListBegin();
  const uint64_t poczatek = reader.Offset();
  int32_t nastepna = bajty != 0 ? kProbka : -1;  // the count at which room is made next
  while (!reader.EndOfList()) {
    reader.ReadListBegin();
    reader.SkipString();  // the class name; every entry holds employees
    while (!reader.EndOfList()) {
      if (lista.Count() == nastepna) {
        Rezerwuj(lista, bajty, poczatek, reader.Offset());
        nastepna = lista.Capacity();
      }
      auto pracownik = std::make_unique<TPracownik>();
      pracownik->UstawZrodlo(reader.Position());
      pracownik->Wczytaj(reader);
      lista.Add(std::move(pracownik));
    }
    reader.ReadListEnd();
  }
  reader.ReadListEnd();
}

TTozsamosc WczytajPlikDanych(const std::string& sciezka, TListaPracownikow& lista,
                             const TCodePage& codePage) {
  if (!TFileStream::FileExists(sciezka)) return {};
  TFileStream plik(sciezka, TFileMode::fmOpenRead);
  if (plik.Links() > 1) {
    throw EFOpenError(FileErrorMessage("Cannot open", sciezka, TOsError::TooManyLinks()));
  }
  TTozsamosc tozsamosc{true, plik.Size(), 0};
  THash skrot;
  TReader reader(plik, codePage);
  reader.HashInto(skrot);
  WczytajListe(reader, lista, plik.StoredBytes());
  reader.HashRead();
  tozsamosc.skrot = skrot.Digest();
  return tozsamosc;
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
