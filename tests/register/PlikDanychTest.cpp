#include "register/PlikDanych.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/CodePage.h"
#include "platform/MemoryStream.h"
#include "register/Reader.h"
#include "register/Writer.h"
#include "support/TaggedBytes.h"

namespace {

TEST(PlikDanych, DataFileSitsInTheExecutablesFolder) {
  EXPECT_EQ(SciezkaDanych("/opt/kadry/pracownicy"), "/opt/kadry/dane.dat");
  EXPECT_EQ(SciezkaDanych("/pracownicy"), "/dane.dat");
  EXPECT_EQ(SciezkaDanych(""), "dane.dat");
}

TEST(PlikDanych, ListRoundTripsThroughMemory) {
  TListaPracownikow lista;
  lista.Add(std::make_unique<TPracownik>(
      std::make_unique<TDaneOPracwoniku>("\xA3ukasz", std::string(300, 'x'), -129), -0.0,
      fzDzialalnoscGospodarcza));
  lista.Add(std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>("", "", 0), 1e-310,
                                         static_cast<TFormaZatrudnienia>(200)));
  TMemoryStream stream;
  TWriter writer(stream, TCodePage::Windows1250());
  ZapiszListe(writer, lista);
  writer.FlushBuffer();

  TListaPracownikow again;
  TMemoryStream source(stream.Bytes);
  TReader reader(source, TCodePage::Windows1250());
  WczytajListe(reader, again);
  ASSERT_EQ(again.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const TPracownik* a = lista.Items(i);
    const TPracownik* b = again.Items(i);
    EXPECT_EQ(std::signbit(a->IloscGodzin), std::signbit(b->IloscGodzin));
    EXPECT_EQ(a->IloscGodzin, b->IloscGodzin);
    EXPECT_EQ(a->Dane->Imie, b->Dane->Imie);
    EXPECT_EQ(a->Dane->Nazwisko, b->Dane->Nazwisko);
    EXPECT_EQ(a->Dane->RokZatrudnienia, b->Dane->RokZatrudnienia);
    EXPECT_EQ(a->Forma, b->Forma);
  }
}

TEST(PlikDanych, OpeningAndSavingLosesNoCharacterInAnyCodePage) {
  // Texts a code page cannot hold come back as they were stored: 0x14 byte
  // for byte, 0x12 as UTF-8 with an unpaired surrogate as '?'; records in
  // the writer's shape (read in one step) and in others alike.
  const std::string nunez = "Nu\xC3\xB1" "ez", ivan = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";
  auto record = [](const std::string& hours, const std::string& first, const std::string& last) {
    return Tag(0x01) + hours + first + last + Int16(2000) + Int8(1) + Tag(0x00);
  };
  // The second entry holds two records; the save gives each its own entry,
  // and the hours in the writer's own form.
  auto file = [&](const std::string& hours, const std::string& utf16, const std::string& between) {
    const std::string entry = Tag(0x01) + Short("TPracownik");
    return "TPF0" + Tag(0x01) + entry + record(Ext(1.0), Utf8(nunez), Utf8(ivan)) + Tag(0x00) +
           entry + record(hours, Utf8("A\xFF\xC5"), Short("Jan")) + between +
           record(Ext(3.0), utf16, Utf8(ivan)) + Tag(0x00) + Tag(0x00);
  };
  const std::string stored = file(Int8(2), Utf16({u'Z', 0x00EB, 0xD800, 0x4E2D}), "");
  const std::string saved = file(Ext(2.0), Utf8("Z\xC3\xAB?\xE4\xB8\xAD"),
                                 Tag(0x00) + Tag(0x01) + Short("TPracownik"));
  const TCodePage latin2("ISO-8859-2");
  for (const TCodePage* codePage : {&TCodePage::Windows1250(), &TCodePage::Utf8(), &latin2}) {
    TListaPracownikow lista;
    TMemoryStream source(stored);
    TReader reader(source, *codePage);
    WczytajListe(reader, lista);
    ASSERT_EQ(lista.Count(), 3);
    TMemoryStream target;
    TWriter writer(target, *codePage);
    ZapiszListe(writer, lista);
    writer.FlushBuffer();
    EXPECT_EQ(target.Bytes, saved);
  }
}

}  // namespace
