#include "register/Dziennik.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CodePage.h"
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

class DziennikTest : public testing::Test {
 protected:
  const TCodePage& codePage_ = TCodePage::Windows1250();
  TempFolder folder_;
  std::string path_ = folder_.File("dane.dat");
  std::string journal_ = SciezkaDziennika(path_);

  // A session on the register file: loads it and applies its journal.
  struct Session {
    Session(DziennikTest& test) : dziennik(test.path_, test.codePage_) { dziennik.Odzyskaj(lista); }
    TListaPracownikow lista;
    TDziennik dziennik;
  };

  // Adds the employee to the list and to the journal, as the add command does.
  static void Add(Session& session, const std::string& imie, const std::string& nazwisko) {
    session.lista.Add(Employee(imie, nazwisko));
    session.dziennik.Dodano(*session.lista.Items(session.lista.Count() - 1));
  }
  static void Remove(Session& session, int32_t pozycja) {
    session.dziennik.Usunieto(pozycja, *session.lista.Items(pozycja));
    session.lista.Delete(pozycja);
  }

  // The journal of a session without a register file: Anna, Ewa and Olga
  // added, Ewa removed.
  std::string ThreeChanges() {
    Session session(*this);
    Add(session, "Anna", "Nowak");
    Add(session, "Ewa", "Lis");
    EXPECT_TRUE(session.dziennik.Utrwal());
    Remove(session, 1);
    EXPECT_TRUE(session.dziennik.Utrwal());
    return TempFolder::Read(journal_);
  }
};

TEST_F(DziennikTest, NoChangeMakesNoJournal) {
  Session session(*this);
  EXPECT_FALSE(session.dziennik.MaZmiany());
  EXPECT_TRUE(session.dziennik.Utrwal());
  EXPECT_EQ(TempFolder::Read(journal_), "<none>");
  EXPECT_TRUE(session.dziennik.Komunikaty().empty());
}

TEST_F(DziennikTest, ChangesComeBackInTheirOrder) {
  ThreeChanges();
  Session next(*this);
  EXPECT_EQ(Names(next.lista), (std::vector<std::string>{"Anna Nowak"}));
  EXPECT_EQ(next.dziennik.Komunikaty(),
            std::vector<std::string>{"Odzyskano zmiany z przerwanej sesji: 3"});
  // The next session goes on with the same journal.
  Add(next, "Olga", "Kot");
  EXPECT_TRUE(next.dziennik.Utrwal());
  Session third(*this);
  EXPECT_EQ(Names(third.lista), (std::vector<std::string>{"Anna Nowak", "Olga Kot"}));
}

TEST_F(DziennikTest, AJournalCutAnywhereGivesItsWholeEntries) {
  const std::string whole = ThreeChanges();
  const std::vector<std::vector<std::string>> after = {
      {}, {"Anna Nowak"}, {"Anna Nowak", "Ewa Lis"}, {"Anna Nowak"}};
  // Where each entry ends, found by cutting ever shorter.
  for (size_t size = whole.size(); size > 0; --size) {
    TempFolder::Write(journal_, whole.substr(0, size));
    Session session(*this);
    std::vector<std::string> names = Names(session.lista);
    const bool some = std::find(after.begin(), after.end(), names) != after.end();
    EXPECT_TRUE(some) << size;
    const std::string kept = TempFolder::Read(journal_);
    if (kept != "<none>") {
      // Cut back to its last whole entry (a torn header sets it aside).
      EXPECT_EQ(kept, whole.substr(0, kept.size())) << size;
    }
  }
}

TEST_F(DziennikTest, ADamagedByteAnywhereAppliesNoGarbage) {
  const std::string whole = ThreeChanges();
  const std::vector<std::vector<std::string>> prefixes = {
      {}, {"Anna Nowak"}, {"Anna Nowak", "Ewa Lis"}, {"Anna Nowak"}};
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    TempFolder::Write(journal_, damaged);
    std::remove(folder_.File("dane.dat.dziennik.odlozony.1").c_str());
    Session session(*this);
    const std::vector<std::string> names = Names(session.lista);
    EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), names), prefixes.end()) << at;
    // A damaged journal is never lost: it is set aside whole.
    const std::string aside = TempFolder::Read(folder_.File("dane.dat.dziennik.odlozony.1"));
    if (aside != "<none>") {
      EXPECT_EQ(aside, damaged) << at;
    }
  }
}

TEST_F(DziennikTest, AJournalOfAnotherRegisterIsSetAside) {
  const std::string whole = ThreeChanges();
  // Another program put a register in place meanwhile; the journal names no
  // register file, so it no longer applies.
  TListaPracownikow inny;
  inny.Add(Employee("Ewa", "Lis"));
  ZapiszPlikDanych(path_, inny, codePage_);
  Session session(*this);
  EXPECT_EQ(Names(session.lista), std::vector<std::string>{});
  EXPECT_EQ(session.dziennik.Komunikaty(),
            std::vector<std::string>{"Dziennik zmian nie pasuje do rejestru, odlozono go jako: "
                                     "dane.dat.dziennik.odlozony.1"});
  EXPECT_EQ(TempFolder::Read(folder_.File("dane.dat.dziennik.odlozony.1")), whole);
  EXPECT_EQ(TempFolder::Read(journal_), "<none>");
}

TEST_F(DziennikTest, AJournalThatCannotBeWrittenSaysSoOnceAndTriesAgainAtTheNextChange) {
  TDziennik dziennik(folder_.File("brak/dane.dat"), codePage_);  // no such folder
  TListaPracownikow lista;
  dziennik.Odzyskaj(lista);
  lista.Add(Employee("Anna", "Nowak"));
  dziennik.Dodano(*lista.Items(0));
  EXPECT_TRUE(dziennik.MaZmiany());
  EXPECT_FALSE(dziennik.Utrwal());
  EXPECT_FALSE(dziennik.MaZmiany());  // nothing to do before a wait until the next change
  dziennik.Dodano(*lista.Items(0));
  EXPECT_TRUE(dziennik.MaZmiany());
  EXPECT_FALSE(dziennik.Utrwal());
  EXPECT_EQ(dziennik.Komunikaty(),
            std::vector<std::string>{"Nie mozna zapisac dziennika zmian: zmiany zostana "
                                     "zapisane dopiero przy wyjsciu (Z)"});
}

}  // namespace
