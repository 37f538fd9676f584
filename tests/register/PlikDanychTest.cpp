#include "register/PlikDanych.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "platform/FileStream.h"
#include "platform/MemoryStream.h"
#include "register/Reader.h"
#include "register/Writer.h"
#include "support/TaggedBytes.h"
#include "support/TempFolder.h"

namespace {

TEST(PlikDanych, DataFileSitsInTheExecutablesFolder) {
  EXPECT_EQ(SciezkaDanych("/opt/kadry/pracownicy"), "/opt/kadry/dane.dat");
  EXPECT_EQ(SciezkaDanych("/pracownicy"), "/dane.dat");
  EXPECT_EQ(SciezkaDanych(""), "dane.dat");
}

// A register of `count` employees whose names are `length` bytes long, the
// first `longer` of them `factor` times as long.
std::string Register(int32_t count, size_t length, int32_t longer = 0, size_t factor = 1) {
  TListaPracownikow lista;
  for (int32_t i = 0; i < count; ++i) {
    const size_t n = i < longer ? length * factor : length;
    lista.Add(std::make_unique<TPracownik>(
        std::make_unique<TDaneOPracwoniku>(std::string(n, 'a'), std::string(n, 'b'), 2000), 160.0,
        fzUmowaOPrace));
  }
  TMemoryStream stream;
  TWriter writer(stream, TCodePage::Windows1250());
  ZapiszListe(writer, lista);
  writer.FlushBuffer();
  return stream.Bytes;
}

// The list's room after loading `bytes` with the size given as stored.
int32_t RoomAfterLoad(const std::string& bytes, uint64_t stored, int32_t count) {
  TMemoryStream stream(bytes);
  TReader reader(stream, TCodePage::Windows1250());
  TListaPracownikow lista;
  WczytajListe(reader, lista, stored);
  EXPECT_EQ(lista.Count(), count);
  return lista.Capacity();
}

TEST(PlikDanych, TheLoadMakesRoomForTheRegisterAsItsFirstRecordsTellIt) {
  const struct {
    const char* name;
    int32_t count;
    size_t length;
    int32_t longer;
    size_t factor;
    double least, most;  // the room against the count
  } cases[] = {
      {"short names", 20'000, 8, 0, 1, 1.0, 1.01},
      {"long names", 3'000, 400, 0, 1, 1.0, 1.01},
      // The room runs out and grows by a quarter to twice the count.
      {"shorter names after the first records", 20'000, 2, 256, 40, 1.0, 2.0},
      // The first records, of empty names, take a third of the bytes of the
      // rest: the room is what they tell, about three times the count, and
      // far below the file's size over the shortest record (16 times).
      {"longer names after the first records", 5'000, 40, 256, 0, 1.0, 3.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Register(c.count, c.length, c.longer, c.factor);
    const int32_t room = RoomAfterLoad(bytes, bytes.size(), c.count);
    EXPECT_GE(room, c.least * c.count);
    EXPECT_LE(room, c.most * c.count);
  }
  // Stored bytes fewer than the register's (a file system that compresses):
  // the room grows geometrically from the first estimate.
  const std::string bytes = Register(20'000, 8);
  const int32_t room = RoomAfterLoad(bytes, 4096, 20'000);
  EXPECT_LE(room, 2 * 20'000);
  // Without a size the list grows as it would.
  EXPECT_LE(RoomAfterLoad(bytes, 0, 20'000), 2 * 20'000);
}

TEST(PlikDanych, AHoleAfterTheRegisterIsNoRoomToMake) {
  TempFolder folder;
  const std::string path = folder.File("dane.dat");
  const std::string bytes = Register(300, 8);
  TempFolder::Write(path, bytes);
  std::filesystem::resize_file(path, uint64_t{8} << 30);  // 8 GiB, a hole after the register
  TFileStream plik(path, TFileMode::fmOpenRead);
  EXPECT_LE(plik.StoredBytes(), bytes.size() + 64 * 1024);
  TReader reader(plik, TCodePage::Windows1250());
  TListaPracownikow lista;
  WczytajListe(reader, lista, plik.StoredBytes());
  EXPECT_EQ(lista.Count(), 300);
  EXPECT_LE(lista.Capacity(), 2 * 300);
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
  const std::string nunez =
                        "Nu\xC3\xB1"
                        "ez",
                    ivan = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";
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
  const std::string saved =
      file(Ext(2.0), Utf8("Z\xC3\xAB?\xE4\xB8\xAD"), Tag(0x00) + Tag(0x01) + Short("TPracownik"));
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
