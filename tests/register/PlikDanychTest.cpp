#include "register/PlikDanych.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "platform/FileStream.h"
#include "platform/Hash.h"
#include "platform/MemoryStream.h"
#include "register/Writer.h"
#include "support/FakeStreams.h"
#include "support/PlainEmployee.h"
#include "support/ReferenceReader.h"
#include "support/SmallParts.h"
#include "support/TaggedBytes.h"
#include "support/TempFolder.h"

namespace {

const TCodePage& kCp1250 = TCodePage::Windows1250();

TEST(PlikDanych, DataFileSitsInTheExecutablesFolder) {
  EXPECT_EQ(SciezkaDanych("/opt/kadry/pracownicy"), "/opt/kadry/dane.dat");
  EXPECT_EQ(SciezkaDanych("/pracownicy"), "/dane.dat");
  EXPECT_EQ(SciezkaDanych(""), "dane.dat");
}

std::unique_ptr<TPracownik> Employee(const std::string& first, const std::string& last,
                                     double hours = 160.0, int year = 2000,
                                     TFormaZatrudnienia form = fzUmowaOPrace) {
  return std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>(first, last, year), hours,
                                      form);
}

// The bytes of a list, saved.
std::string Saved(const TListaPracownikow& lista) {
  TMemoryStream stream;
  ZapiszListe(stream, lista);
  return stream.Bytes;
}

// A register of `count` employees as the writer writes it.
std::string Register(int32_t count, size_t length = 8) {
  TListaPracownikow lista(kCp1250);
  for (int32_t i = 0; i < count; ++i) {
    lista.Add(Employee(std::string(length, 'a') + std::to_string(i), std::string(length, 'b')));
  }
  return Saved(lista);
}

void Load(const std::string& bytes, TListaPracownikow& lista) {
  TMemoryStream stream(bytes);
  WczytajListe(stream, bytes.size(), bytes.size(), lista);
}

// Counts the writes it takes, and keeps their bytes.
struct TCountingStream : TStream {
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override {
    ++writes;
    bytes.append(static_cast<const char*>(buffer), count);
    return count;
  }
  int writes = 0;
  std::string bytes;
};

TEST(PlikDanych, AnUnchangedRegisterIsSavedInOneWrite) {
  for (int32_t count : {0, 1, 3, 5000}) {
    const std::string bytes = Register(count);
    TListaPracownikow lista(kCp1250);
    Load(bytes, lista);
    ASSERT_EQ(lista.Count(), count);
    TCountingStream stream;
    ZapiszListe(stream, lista);
    EXPECT_EQ(stream.bytes, bytes) << count;
    EXPECT_LE(stream.writes, count == 0 ? 2 : 1) << count;
  }
}

// Each employee of `from` added to `to` as an object of its own, decoded.
void AddAsObjects(const TListaPracownikow& from, TListaPracownikow& to) {
  for (int32_t i = 0; i < from.Count(); ++i) {
    const auto employee = from.Items(i);
    to.Add(Employee(employee->Dane->Imie, employee->Dane->Nazwisko, employee->IloscGodzin,
                    employee->Dane->RokZatrudnienia, employee->Forma));
  }
}

// Every employee decoded and encoded again.
std::string Encoded(const TListaPracownikow& lista) {
  TListaPracownikow copy(kCp1250);
  AddAsObjects(lista, copy);
  return Saved(copy);
}

TEST(PlikDanych, ChangesSaveAsEveryRecordEncodedWould) {
  const std::string bytes = Register(50);
  // The same changes on a list loaded from the file and on one of the same
  // employees as objects, which the save encodes each.
  TListaPracownikow loaded(kCp1250);
  Load(bytes, loaded);
  TListaPracownikow copy(kCp1250);
  AddAsObjects(loaded, copy);
  for (int32_t at : {0, 10, 11, 44, 20}) {
    loaded.Delete(at);
    copy.Delete(at);
    EXPECT_EQ(Saved(loaded), Saved(copy)) << at;
  }
  loaded.Add(Employee("Nowy", "N"));
  copy.Add(Employee("Nowy", "N"));
  EXPECT_EQ(Saved(loaded), Saved(copy));
  loaded.Delete(loaded.Count() - 2);  // the last loaded one
  copy.Delete(copy.Count() - 2);
  EXPECT_EQ(Saved(loaded), Saved(copy));
  while (loaded.Count() > 0) {
    loaded.Delete(0);
    copy.Delete(0);
    EXPECT_EQ(Saved(loaded), Saved(copy)) << loaded.Count();
  }
}

TEST(PlikDanych, EntriesNotAsTheWriterWritesThemAreEncodedAgain) {
  auto record = [](const std::string& hours, const std::string& first, const std::string& year,
                   const std::string& form) {
    return Tag(0x01) + hours + first + Short("K") + year + form + Tag(0x00);
  };
  const std::string entry = Tag(0x01) + Short("TPracownik");
  const std::string kept = record(Ext(1.0), Short("A"), Int16(2000), Int8(0));
  // Each file: a kept entry, the one entry that differs, a kept entry.
  const struct {
    const char* name;
    std::string odd;
  } kCases[] = {
      {"integer hours", entry + record(Int8(2), Short("A"), Int16(2000), Int8(0)) + Tag(0x00)},
      {"hours of the 64-bit integer",
       entry + record(Int64(2), Short("A"), Int16(2000), Int8(0)) + Tag(0x00)},
      {"hours not normalised",
       entry + record(RawExt(1, 0x3FFF), Short("A"), Int16(2000), Int8(0)) + Tag(0x00)},
      {"a long form of a short name",
       entry + record(Ext(1.0), Long("A"), Int16(2000), Int8(0)) + Tag(0x00)},
      {"plain bytes as UTF-8",
       entry + record(Ext(1.0), Utf8("A"), Int16(2000), Int8(0)) + Tag(0x00)},
      {"a short text of letters",
       entry + record(Ext(1.0), Short("\xA3"), Int16(2000), Int8(0)) + Tag(0x00)},
      {"UTF-16", entry + record(Ext(1.0), Utf16({u'A'}), Int16(2000), Int8(0)) + Tag(0x00)},
      {"a wide year", entry + record(Ext(1.0), Short("A"), Int32(2000), Int8(0)) + Tag(0x00)},
      {"a form of 256", entry + record(Ext(1.0), Short("A"), Int16(2000), Int16(256)) + Tag(0x00)},
      {"a form of -1", entry + record(Ext(1.0), Short("A"), Int16(2000), Int8(-1)) + Tag(0x00)},
      {"another class name", Tag(0x01) + Short("TInny") + kept + Tag(0x00)},
      {"two records", entry + kept + kept + Tag(0x00)},
      {"no record", entry + Tag(0x00)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = "TPF0" + Tag(0x01) + entry + kept + Tag(0x00) + c.odd + entry + kept +
                             Tag(0x00) + Tag(0x00);
    TListaPracownikow lista(kCp1250);
    Load(file, lista);
    EXPECT_EQ(Saved(lista), Encoded(lista));
  }
}

TEST(PlikDanych, TheLoadGivesTheReferencesEmployeesAndFailures) {
  const std::string whole = Register(3) + "more";
  for (size_t size = 0; size <= whole.size(); ++size) {
    const std::string bytes = whole.substr(0, size);
    TMemoryStream reference(bytes);
    const TLoadOutcome expected = ReferenceLoad(reference, kCp1250);
    TListaPracownikow lista(kCp1250);
    TMemoryStream stream(bytes);
    EXPECT_EQ(ProgramLoad(stream, bytes.size(), bytes.size(), lista), expected) << size;
  }
}

// The outcome of a load as the reference gives it.
TLoadOutcome Outcome(const std::string& bytes, TListaPracownikow& lista) {
  TMemoryStream stream(bytes);
  return ProgramLoad(stream, bytes.size(), bytes.size(), lista);
}

// Parts of every size from a few bytes on, so that the parts begin
// anywhere: in entries of every kind, at a guess that is a name's bytes, at
// a failure; the load ends as the reference's, and the save copies what the
// writer would write.
TEST(PlikDanych, ALoadInPartsEndsAsTheLoadInOne) {
  const std::string head = Tag(0x01) + Short("TPracownik");
  auto record = [](const std::string& hours, const std::string& last) {
    return Tag(0x01) + hours + Short("Jan") + (last.size() > 255 ? Long(last) : Short(last)) +
           Int16(2000) + Int8(0) + Tag(0x00);
  };
  // The bytes of an entry's head, as a name: a guess that is wrong.
  const std::string lookalike = head.substr(0, 13) + "\x01\x05";
  std::string entries;
  for (int i = 0; i < 6; ++i) {
    entries += head + record(Ext(160.0), "K" + std::to_string(i)) + Tag(0x00);
    entries += head + record(Ext(1.0), lookalike) + Tag(0x00);
    entries += head + Tag(0x00);  // no record: the entry after it follows nothing kept
    entries += head + record(Ext(2.0), "A") + Tag(0x00);
    entries += head + record(Int8(3), "B") + record(Ext(4.0), "C") + Tag(0x00);
    entries += head + record(Ext(5.0), std::string(300, 'x')) + Tag(0x00);
  }
  const std::string whole = "TPF0" + Tag(0x01) + entries + Tag(0x00);
  const struct {
    const char* name;
    std::string bytes;
  } kFiles[] = {
      {"whole", whole},
      {"cut in its last part", whole.substr(0, whole.size() - 40)},
      {"an unknown tag in its middle",
       whole.substr(0, whole.size() / 2) + Tag(0x07) + whole.substr(whole.size() / 2)},
  };
  for (const auto& file : kFiles) {
    TMemoryStream reference(file.bytes);
    const TLoadOutcome expected = ReferenceLoad(reference, kCp1250);
    EXPECT_EQ(expected.failure.empty(), file.bytes == whole) << file.name;
    TListaPracownikow inOne(kCp1250);
    ASSERT_EQ(Outcome(file.bytes, inOne), expected) << file.name;
    for (size_t part = 16; part < 700; part += 3) {
      const TSmallParts small(part, 0);
      TListaPracownikow inParts(kCp1250);
      const TLoadOutcome outcome = Outcome(file.bytes, inParts);
      EXPECT_EQ(outcome, expected) << file.name << ", parts of " << part;
      if (!expected.failure.empty()) continue;
      // (Compared as a whole: a difference of these files is no help to read.)
      EXPECT_TRUE(Saved(inParts) == Encoded(inParts)) << file.name << ", parts of " << part;
      inParts.Delete(1);  // an entry whose record follows the first's
      inParts.Delete(inParts.Count() / 2);
      EXPECT_TRUE(Saved(inParts) == Encoded(inParts)) << file.name << ", parts of " << part;
    }
  }
}

// Windows of every size from one entry on: entries encoded ahead, on other
// threads and in copies of the code page, are the bytes the save makes one
// by one, across the windows' and the parts' edges, beside kept entries,
// deleted and added ones, in every kind of code page.
TEST(PlikDanych, ASaveEncodingAheadWritesWhatItWritesOneByOne) {
  const std::string head = Tag(0x01) + Short("TPracownik");
  auto record = [](const std::string& hours, const std::string& first, const std::string& last) {
    return Tag(0x01) + hours + first + last + Int16(2000) + Int8(1) + Tag(0x00);
  };
  std::string entries;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    entries += head + record(Ext(160.0), Short("Jan" + n), Short("Kowalski")) + Tag(0x00);
    entries +=
        head +
        record(Int8(static_cast<int8_t>(i)), Long("\xA3ukasz" + n), Short("\xAF\xF3\xB3\xE6")) +
        Tag(0x00);
    entries += head +
               record(Ext(1.5),
                      Utf8("Nu\xC3\xB1"
                           "ez" +
                           n),
                      Utf8("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD")) +
               record(Ext(2.5), Short("Ewa"), Long(std::string(300, 'x'))) + Tag(0x00);
    entries += head + record(Ext(160.0), Short("Anna" + n), Short("Nowak")) + Tag(0x00);
  }
  const std::string bytes = "TPF0" + Tag(0x01) + entries + Tag(0x00);
  for (const char* charset : {"CP1250", "UTF-8", "ISO-8859-2"}) {
    const TCodePage codePage(charset);
    TListaPracownikow lista(codePage);
    Load(bytes, lista);
    lista.Delete(5);
    lista.Delete(lista.Count() / 2);
    lista.Add(Employee("Zofia",
                       "\xA3\xB9"
                       "cka"));
    const std::string oneByOne = Saved(lista);
    for (size_t window = 1; window <= 45; ++window) {
      const TSmallParts small(0, window);
      EXPECT_TRUE(Saved(lista) == oneByOne) << charset << ", windows of " << window;
    }
  }
}

// A file larger than one read of a part: read in parts at once and checked
// in parts, it loads and saves as it stands.
TEST(PlikDanych, ALargeFileLoadsAsItStands) {
  TempFolder folder;
  const std::string path = folder.File("dane.dat");
  const std::string bytes = Register(300000, 12);
  ASSERT_GT(bytes.size(), size_t{8} << 20);
  TempFolder::Write(path, bytes);
  TListaPracownikow lista(kCp1250);
  WczytajPlikDanych(path, lista);
  EXPECT_EQ(lista.Count(), 300000);
  EXPECT_EQ(lista.Items(299999)->Dane->Imie, std::string(12, 'a') + "299999");
  EXPECT_EQ(Saved(lista), bytes);
}

TEST(PlikDanych, AHoleAfterTheRegisterIsNotRead) {
  TempFolder folder;
  const std::string path = folder.File("dane.dat");
  const std::string bytes = Register(300);
  TempFolder::Write(path, bytes);
  std::filesystem::resize_file(path, uint64_t{8} << 30);  // 8 GiB, a hole after the register
  TListaPracownikow lista(kCp1250);
  WczytajPlikDanych(path, lista);
  EXPECT_EQ(lista.Count(), 300);
  EXPECT_EQ(Saved(lista), bytes);
}

TEST(PlikDanych, ABytesAtATimeStreamLoadsAlike) {
  const std::string bytes = Register(20, 300);
  TChunkedStream stream(bytes, 7);
  TListaPracownikow lista(kCp1250);
  WczytajListe(stream, bytes.size(), 100, lista);  // as if the file stored less
  EXPECT_EQ(lista.Count(), 20);
  EXPECT_EQ(Saved(lista), bytes);
}

TEST(PlikDanych, ListRoundTripsThroughMemory) {
  TListaPracownikow lista(kCp1250);
  lista.Add(Employee("\xA3ukasz", std::string(300, 'x'), -0.0, -129, fzDzialalnoscGospodarcza));
  lista.Add(Employee("", "", 1e-310, 0, static_cast<TFormaZatrudnienia>(200)));
  TListaPracownikow again(kCp1250);
  Load(Saved(lista), again);
  ASSERT_EQ(again.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const auto a = lista.Items(i);
    const auto b = again.Items(i);
    EXPECT_EQ(std::signbit(a->IloscGodzin), std::signbit(b->IloscGodzin));
    EXPECT_EQ(a->IloscGodzin, b->IloscGodzin);
    EXPECT_EQ(a->Dane->Imie, b->Dane->Imie);
    EXPECT_EQ(a->Dane->Nazwisko, b->Dane->Nazwisko);
    EXPECT_EQ(a->Dane->RokZatrudnienia, b->Dane->RokZatrudnienia);
    EXPECT_EQ(a->Forma, b->Forma);
  }
  EXPECT_EQ(again.Zrodlo(0), 4u + 1 + 13);  // where its record begins
}

TEST(PlikDanych, OpeningAndSavingLosesNoCharacterInAnyCodePage) {
  // Texts a code page cannot hold come back as they were stored: 0x14 byte
  // for byte, 0x12 as UTF-8 with an unpaired surrogate as '?'.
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
    TListaPracownikow lista(*codePage);
    Load(stored, lista);
    ASSERT_EQ(lista.Count(), 3);
    EXPECT_EQ(Saved(lista), saved);
  }
}

TEST(PlikDanych, TheIdentityIsTheBytesTheLoadRead) {
  const std::string bytes = Register(4);
  TListaPracownikow lista(kCp1250);
  Load(bytes + "after", lista);
  const TTozsamosc identity = lista.Tozsamosc();
  EXPECT_TRUE(identity.plik);
  EXPECT_EQ(identity.rozmiar, bytes.size() + 5);
  EXPECT_EQ(identity.skrot, THash::Of(bytes));
  lista.Delete(1);
  lista.Add(Employee("x", "y"));
  EXPECT_EQ(lista.Tozsamosc(), identity);  // the file's, whatever the list holds now
  EXPECT_EQ(TListaPracownikow(kCp1250).Tozsamosc(), TTozsamosc{});
}

}  // namespace
