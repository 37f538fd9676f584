#include "register/Dziennik.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Hash.h"
#include "platform/Process.h"
#include "register/PlikDanych.h"
#include "support/TempFolder.h"

namespace {

std::unique_ptr<TPracownik> Employee(const std::string& imie, const std::string& nazwisko,
                                     double godziny = 160) {
  return std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>(imie, nazwisko, 2010),
                                      godziny, fzUmowaOPrace);
}

// The first and last names of the list, one "Imie Nazwisko" each.
std::vector<std::string> Names(const TListaPracownikow& lista) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < lista.Count(); ++i) {
    names.push_back(lista.Items(i)->Dane->Imie + " " + lista.Items(i)->Dane->Nazwisko);
  }
  return names;
}

std::string Le(uint64_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

class DziennikTest : public testing::Test {
 protected:
  const TCodePage& codePage_ = TCodePage::Windows1250();
  TempFolder folder_;
  std::string path_ = folder_.File("dane.dat");
  std::string journal_ = SciezkaDziennika(path_);

  // A session on the register file: loads it and applies its journal.
  struct Session {
    explicit Session(DziennikTest& test)
        : lista(test.codePage_), dziennik(test.path_, test.codePage_) {
      WczytajPlikDanych(test.path_, lista);
      dziennik.Odzyskaj(lista);
    }
    TListaPracownikow lista;
    TDziennik dziennik;
  };

  // Adds the employee to the list and to the journal, as the add command does.
  static void Add(Session& session, const std::string& imie, const std::string& nazwisko) {
    std::unique_ptr<TPracownik> pracownik = Employee(imie, nazwisko);
    TPracownik& nowy = *pracownik;
    session.lista.Add(std::move(pracownik));
    session.dziennik.Dodano(nowy);
  }
  static void Remove(Session& session, int32_t pozycja) {
    session.dziennik.Usunieto(pozycja, session.lista.Zrodlo(pozycja),
                              *session.lista.Items(pozycja));
    session.lista.Delete(pozycja);
  }

  // The journal of a session without a register file: Anna, Ewa and Olga
  // added, Ewa removed, each written as it came.
  std::string FourChanges() {
    Session session(*this);
    Add(session, "Anna", "Nowak");
    EXPECT_TRUE(session.dziennik.Utrwal(false));
    Add(session, "Ewa", "Lis");
    EXPECT_TRUE(session.dziennik.Utrwal(true));
    Add(session, "Olga", "Kot");
    Remove(session, 1);
    EXPECT_TRUE(session.dziennik.Utrwal(true));
    return TempFolder::Read(journal_);
  }

  // The names after each whole entry of FourChanges.
  const std::vector<std::vector<std::string>> kPrefixes = {{},
                                                           {"Anna Nowak"},
                                                           {"Anna Nowak", "Ewa Lis"},
                                                           {"Anna Nowak", "Ewa Lis", "Olga Kot"},
                                                           {"Anna Nowak", "Olga Kot"}};

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const std::string& path : TAppendFile::Siblings(path_)) {
      names.push_back(path.substr(folder_.Path().size() + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DziennikTest, NoChangeMakesNoJournal) {
  Session session(*this);
  EXPECT_FALSE(session.dziennik.MaZmiany());
  EXPECT_TRUE(session.dziennik.Utrwal(true));
  EXPECT_TRUE(session.dziennik.Kompletny());
  EXPECT_EQ(TempFolder::Read(journal_), "<none>");
  EXPECT_TRUE(session.dziennik.Komunikaty().empty());
}

TEST_F(DziennikTest, TheFormatByTheByte) {
  Session session(*this);
  Add(session, "A", "B");
  ASSERT_TRUE(session.dziennik.Utrwal(true));
  // The header of no register file, then one entry.
  std::string header = std::string("TPFJ\x02\x00", 6) + Le(0, 8) + Le(0, 8);
  header += Le(Crc32c(header), 4);
  using namespace std::string_literals;
  const std::string body = "D\x01"s + "\x05\x00\x00\x00\x00\x00\x00\x00\xA0\x06\x40"s +
                           "\x06\x01"
                           "A"
                           "\x06\x01"
                           "B\x03\xDA\x07\x02\x00\x00"s;
  std::string entry = Le(body.size(), 8) + Le(Crc32c(body), 4);
  entry += Le(Crc32c(entry), 4) + body;
  EXPECT_EQ(TempFolder::Read(journal_), header + entry);
}

TEST_F(DziennikTest, ChangesComeBackInTheirOrder) {
  FourChanges();
  Session next(*this);
  EXPECT_EQ(Names(next.lista), kPrefixes[4]);
  EXPECT_EQ(next.dziennik.Komunikaty(),
            std::vector<std::string>{"Odzyskano zmiany z przerwanej sesji: 4"});
  // The next session goes on with the same journal, and removes by origin.
  Remove(next, 0);
  Add(next, "Ola", "Kot");
  EXPECT_TRUE(next.dziennik.Utrwal(true));
  Session third(*this);
  EXPECT_EQ(Names(third.lista), (std::vector<std::string>{"Olga Kot", "Ola Kot"}));
  EXPECT_EQ(Files(), std::vector<std::string>{"dane.dat.dziennik"});
}

TEST_F(DziennikTest, AJournalCutAnywhereAfterItsHeaderGivesItsWholeEntries) {
  const std::string whole = FourChanges();
  for (size_t size = whole.size(); size >= 26; --size) {
    TempFolder::Write(journal_, whole.substr(0, size));
    Session session(*this);
    const std::vector<std::string> names = Names(session.lista);
    EXPECT_NE(std::find(kPrefixes.begin(), kPrefixes.end(), names), kPrefixes.end()) << size;
    // A torn end is cut back without a word, and nothing is set aside.
    const std::string kept = TempFolder::Read(journal_);
    EXPECT_EQ(kept, whole.substr(0, kept.size())) << size;
    EXPECT_EQ(Files(), std::vector<std::string>{"dane.dat.dziennik"}) << size;
  }
}

TEST_F(DziennikTest, ZerosAfterAnEntryAreATornEnd) {
  const std::string whole = FourChanges();
  for (size_t zeros : {1u, 15u, 16u, 17u, 4096u}) {
    TempFolder::Write(journal_, whole + std::string(zeros, '\0'));
    Session session(*this);
    EXPECT_EQ(Names(session.lista), kPrefixes[4]) << zeros;
    EXPECT_EQ(TempFolder::Read(journal_), whole) << zeros;
    EXPECT_EQ(Files(), std::vector<std::string>{"dane.dat.dziennik"});
  }
}

// Every bit of the journal flipped in turn: never a change lost without a
// word. Either the journal is set aside whole, under a name that says how
// many of its entries were applied, or (a flip in a torn-looking place
// cannot be, as every frame is checked) it is applied whole.
TEST_F(DziennikTest, EveryFlippedBitIsDamageThatIsSetAsideWithWhatWasApplied) {
  const std::string whole = FourChanges();
  for (size_t at = 0; at < whole.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string damaged = whole;
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
      for (const std::string& file : Files()) std::remove(folder_.File(file).c_str());
      TempFolder::Write(journal_, damaged);
      Session session(*this);
      const std::vector<std::string> names = Names(session.lista);
      const auto prefix = std::find(kPrefixes.begin(), kPrefixes.end(), names);
      ASSERT_NE(prefix, kPrefixes.end()) << at << " " << bit;
      const std::vector<std::string> files = Files();
      ASSERT_FALSE(files.empty()) << at << " " << bit;
      const size_t applied = static_cast<size_t>(prefix - kPrefixes.begin());
      ASSERT_LT(applied, 4u) << at << " " << bit;
      // The damaged journal is kept as it was, under its name of applied
      // entries; a new journal holds those entries.
      const std::string aside =
          applied == 0 ? "dane.dat.dziennik.odlozony.1"
                       : "dane.dat.dziennik.odlozony.1.zastosowano." + std::to_string(applied);
      EXPECT_NE(std::find(files.begin(), files.end(), aside), files.end()) << at << " " << bit;
      EXPECT_EQ(TempFolder::Read(folder_.File(aside)), damaged);
      const std::vector<std::string> notices = session.dziennik.Komunikaty();
      ASSERT_FALSE(notices.empty());
      EXPECT_NE(notices.back().find(aside), std::string::npos) << notices.back();
    }
  }
}

TEST_F(DziennikTest, AHoleInsideAnEntryIsDamage) {
  const std::string whole = FourChanges();
  // A frame whose sound head says 1 MiB, and a body the file never stored.
  const std::string body(1 << 20, '\0');
  std::string frame = Le(body.size(), 8) + Le(Crc32c(body), 4);
  frame += Le(Crc32c(frame), 4);
  TempFolder::Write(journal_, whole + frame);
  ASSERT_EQ(
      truncate(journal_.c_str(), static_cast<off_t>(whole.size() + frame.size() + body.size())), 0);
  Session session(*this);
  EXPECT_EQ(Names(session.lista), kPrefixes[4]);
  EXPECT_EQ(Files(), (std::vector<std::string>{"dane.dat.dziennik",
                                               "dane.dat.dziennik.odlozony.1.zastosowano.4"}));
  EXPECT_EQ(TempFolder::Read(journal_), whole);
}

TEST_F(DziennikTest, AJournalOfAnotherRegisterIsSetAside) {
  const std::string whole = FourChanges();
  // Another program put a register in place meanwhile; the journal names no
  // register file, so it no longer applies.
  TListaPracownikow inny(codePage_);
  inny.Add(Employee("Ewa", "Lis"));
  ZapiszPlikDanych(path_, inny);
  Session session(*this);
  EXPECT_EQ(Names(session.lista), std::vector<std::string>{"Ewa Lis"});
  EXPECT_EQ(session.dziennik.Komunikaty(),
            std::vector<std::string>{"Dziennik zmian nie pasuje do rejestru, odlozono go jako: "
                                     "dane.dat.dziennik.odlozony.1"});
  EXPECT_EQ(TempFolder::Read(folder_.File("dane.dat.dziennik.odlozony.1")), whole);
  EXPECT_EQ(TempFolder::Read(journal_), "<none>");
}

// The journal names the register as it was loaded, not as the file is when
// the first change comes.
TEST_F(DziennikTest, TheJournalNamesTheRegisterThatWasLoaded) {
  TListaPracownikow anna(codePage_);
  anna.Add(Employee("Anna", "Nowak"));
  ZapiszPlikDanych(path_, anna);
  {
    Session session(*this);
    TListaPracownikow inni(codePage_);
    inni.Add(Employee("Bolek", "B"));
    inni.Add(Employee("Cezary", "C"));
    ZapiszPlikDanych(path_, inni);  // another program, meanwhile
    Add(session, "Nowy", "N");
    ASSERT_TRUE(session.dziennik.Utrwal(true));
  }
  Session next(*this);
  EXPECT_EQ(Names(next.lista), (std::vector<std::string>{"Bolek B", "Cezary C"}));
  EXPECT_EQ(next.dziennik.Komunikaty(),
            std::vector<std::string>{"Dziennik zmian nie pasuje do rejestru, odlozono go jako: "
                                     "dane.dat.dziennik.odlozony.1"});
}

TEST_F(DziennikTest, ARemovalThatNoLongerAppliesSetsTheRestAsideAndKeepsWhatApplied) {
  TListaPracownikow jan(codePage_);
  jan.Add(Employee("Jan", "Kowalski"));
  ZapiszPlikDanych(path_, jan);
  std::string whole;
  {
    Session session(*this);
    Add(session, "A", "B");
    Remove(session, 0);
    Add(session, "C", "D");
    ASSERT_TRUE(session.dziennik.Utrwal(true));
    whole = TempFolder::Read(journal_);
  }
  // The removal's origin made to name another record: it no longer applies.
  const size_t at = whole.find(std::string("U"));
  ASSERT_NE(at, std::string::npos);
  std::string changed = whole;
  changed[at + 1] = static_cast<char>(changed[at + 1] ^ 1);
  // The frame's checksums made right again: only the origin differs.
  const size_t frame = at - 16;
  const uint64_t length = static_cast<unsigned char>(changed[frame]);
  const std::string body = changed.substr(at, length);
  std::string head = Le(length, 8) + Le(Crc32c(body), 4);
  head += Le(Crc32c(head), 4);
  changed.replace(frame, 16, head);
  TempFolder::Write(journal_, changed);
  Session session(*this);
  EXPECT_EQ(Names(session.lista), (std::vector<std::string>{"Jan Kowalski", "A B"}));
  EXPECT_EQ(session.dziennik.Komunikaty(),
            (std::vector<std::string>{
                "Odzyskano zmiany z przerwanej sesji: 1",
                "Zmiana 2 dziennika zmian nie pasuje do rejestru, odlozono go jako: "
                "dane.dat.dziennik.odlozony.1.zastosowano.1"}));
  EXPECT_EQ(TempFolder::Read(folder_.File("dane.dat.dziennik.odlozony.1.zastosowano.1")), changed);
  EXPECT_EQ(TempFolder::Read(journal_), whole.substr(0, frame));
}

TEST_F(DziennikTest, AJournalThatCannotBeWrittenSaysSoOnceAndTriesAgainAtTheNextChange) {
  TDziennik dziennik(folder_.File("brak/dane.dat"), codePage_);  // no such folder
  TListaPracownikow lista(codePage_);
  dziennik.Odzyskaj(lista);
  std::unique_ptr<TPracownik> anna = Employee("Anna", "Nowak");
  TPracownik& dodana = *anna;
  lista.Add(std::move(anna));
  dziennik.Dodano(dodana);
  EXPECT_TRUE(dziennik.MaZmiany());
  EXPECT_FALSE(dziennik.Utrwal(false));
  EXPECT_FALSE(dziennik.MaZmiany());  // nothing to do before a wait until the next change
  EXPECT_FALSE(dziennik.Kompletny());
  dziennik.Dodano(dodana);
  EXPECT_TRUE(dziennik.MaZmiany());
  EXPECT_FALSE(dziennik.Utrwal(true));
  EXPECT_FALSE(dziennik.Ponow());
  EXPECT_EQ(dziennik.Komunikaty(),
            std::vector<std::string>{"Nie mozna zapisac dziennika zmian: zmiany sa tylko w "
                                     "pamieci programu"});
}

TEST_F(DziennikTest, WrittenThenSyncedOnRequest) {
  Session session(*this);
  Add(session, "A", "B");
  ASSERT_TRUE(session.dziennik.Utrwal(false));  // the first write makes the journal whole
  EXPECT_TRUE(session.dziennik.Kompletny());
  Add(session, "C", "D");
  ASSERT_TRUE(session.dziennik.Utrwal(false));
  EXPECT_FALSE(session.dziennik.Kompletny());  // written, not yet synced
  EXPECT_TRUE(session.dziennik.MaZmiany());
  ASSERT_TRUE(session.dziennik.Utrwal(true));
  EXPECT_TRUE(session.dziennik.Kompletny());
  EXPECT_FALSE(session.dziennik.MaZmiany());
}

TEST_F(DziennikTest, NamesBesideTheRegister) {
  using R = TNazwaDziennika::TRodzaj;
  const struct {
    const char* name;
    R rodzaj;
    uint64_t numer, zastosowane;
    unsigned long proces;
  } kCases[] = {
      {"dane.dat.dziennik", R::kDziennik, 0, 0, 0},
      {"dane.dat.dziennik.wlasny.0a1b2c3d", R::kWlasny, 0, 0, 0},
      {"dane.dat.dziennik.odlozony.3", R::kOdlozony, 3, 0, 0},
      {"dane.dat.dziennik.odlozony.12.zastosowano.4", R::kOdlozony, 12, 4, 0},
      {"dane.dat.dziennik.4242.0a1b2c3d.tmp", R::kTymczasowy, 0, 0, 4242},
      {"dane.dat.dziennik.4242.tmp", R::kTymczasowy, 0, 0, 4242},
      {"dane.dat.dziennik.odlozony.1.4242.tmp", R::kTymczasowy, 1, 0, 4242},
      {"dane.dat.dziennik.odlozony.", R::kInna, 0, 0, 0},
      {"dane.dat.dziennik.odlozony.x", R::kInna, 0, 0, 0},
      {"dane.dat.dziennik.wlasny.", R::kInna, 0, 0, 0},
      {"dane.dat.dziennik.wlasny.XYZ", R::kInna, 0, 0, 0},
      {"dane.dat.dziennikx", R::kInna, 0, 0, 0},
      {"dane.dat", R::kInna, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    const TNazwaDziennika nazwa = RozpoznajNazwe(c.name, "dane.dat.dziennik");
    EXPECT_EQ(nazwa.rodzaj, c.rodzaj) << c.name;
    EXPECT_EQ(nazwa.numer, c.numer) << c.name;
    EXPECT_EQ(nazwa.zastosowane, c.zastosowane) << c.name;
    EXPECT_EQ(nazwa.proces, c.proces) << c.name;
  }
}

}  // namespace

namespace {

// What an export would show: the journal's changes applied to the register
// as loaded, read through the journals opened before it, and no file
// changed.
struct TPreview {
  std::vector<std::string> names;
  int32_t changes = 0;
  std::string notApplied;
};

}  // namespace

class DziennikPreviewTest : public DziennikTest {
 protected:
  TPreview Preview() {
    TDziennik dziennik(path_, codePage_);
    dziennik.Podglad();
    TListaPracownikow lista(codePage_);
    WczytajPlikDanych(path_, lista);
    TPreview preview;
    preview.changes = dziennik.ZastosujPodglad(lista, preview.notApplied);
    if (preview.notApplied.empty()) preview.names = Names(lista);
    preview.notApplied = FileNamePart(preview.notApplied);
    return preview;
  }

  // The folder's files and their bytes.
  std::vector<std::pair<std::string, std::string>> Contents() const {
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : Files()) {
      contents.emplace_back(name, TempFolder::Read(folder_.File(name)));
    }
    contents.emplace_back("dane.dat", TempFolder::Read(path_));
    return contents;
  }
};

TEST_F(DziennikPreviewTest, ShowsWhatTheNextStartWouldHaveAndChangesNothing) {
  const std::string whole = FourChanges();
  std::string damaged = whole;
  damaged[whole.size() - 3] = static_cast<char>(damaged[whole.size() - 3] ^ 1);
  TListaPracownikow inny(codePage_);
  inny.Add(Employee("Ewa", "Lis"));
  const struct {
    const char* name;
    std::string journal;
    bool otherRegister;
    TPreview expected;
  } kCases[] = {
      {"no journal", "<none>", false, {{}, 0, ""}},
      {"a whole journal", whole, false, {kPrefixes[4], 4, ""}},
      {"a torn end", whole.substr(0, whole.size() - 5), false, {kPrefixes[3], 3, ""}},
      {"damage", damaged, false, {{}, 0, "dane.dat.dziennik"}},
      {"another register's", whole, true, {{}, 0, "dane.dat.dziennik"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : Files()) std::remove(folder_.File(name).c_str());
    std::remove(path_.c_str());
    if (c.otherRegister) ZapiszPlikDanych(path_, inny);
    if (c.journal != "<none>") TempFolder::Write(journal_, c.journal);
    const auto before = Contents();
    const TPreview preview = Preview();
    EXPECT_EQ(preview.names, c.expected.names);
    EXPECT_EQ(preview.changes, c.expected.changes);
    EXPECT_EQ(preview.notApplied, c.expected.notApplied);
    EXPECT_EQ(Contents(), before);
    if (!c.expected.notApplied.empty() || c.expected.changes == 0) continue;
    // The start applies the same.
    Session session(*this);
    EXPECT_EQ(Names(session.lista), c.expected.names);
  }
}

// A save that completes after the journal was opened and before the register
// is read: the new register, and nothing applied twice.
TEST_F(DziennikPreviewTest, ASaveBetweenTheJournalAndTheRegisterCountsOnce) {
  FourChanges();
  TDziennik dziennik(path_, codePage_);
  dziennik.Podglad();
  {
    Session session(*this);
    ASSERT_TRUE(ZapiszPlikDanych(path_, session.lista,
                                 [&](const THash& hash) { session.dziennik.Zapisano(hash); }));
    session.dziennik.Zakoncz();
  }
  TListaPracownikow lista(codePage_);
  WczytajPlikDanych(path_, lista);
  std::string notApplied;
  EXPECT_EQ(dziennik.ZastosujPodglad(lista, notApplied), 0);
  EXPECT_EQ(notApplied, "");
  EXPECT_EQ(Names(lista), kPrefixes[4]);
}

// A save that completes after the register was read: the old register with
// the journal's changes, the same employees.
TEST_F(DziennikPreviewTest, ASaveAfterTheRegisterWasReadCountsOnce) {
  FourChanges();
  TDziennik dziennik(path_, codePage_);
  dziennik.Podglad();
  TListaPracownikow lista(codePage_);
  WczytajPlikDanych(path_, lista);
  {
    Session session(*this);
    ASSERT_TRUE(ZapiszPlikDanych(path_, session.lista,
                                 [&](const THash& hash) { session.dziennik.Zapisano(hash); }));
    session.dziennik.Zakoncz();
  }
  ASSERT_EQ(TempFolder::Read(journal_), "<none>");
  std::string notApplied;
  EXPECT_EQ(dziennik.ZastosujPodglad(lista, notApplied), 4);
  EXPECT_EQ(notApplied, "");
  EXPECT_EQ(Names(lista), kPrefixes[4]);
}
