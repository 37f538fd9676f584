#include "records/Pracownik.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/ObjectList.h"
#include "support/Matchers.h"

namespace {

TPracownik Employee(double hours, TFormaZatrudnienia form = fzUmowaOPrace) {
  return TPracownik(std::make_unique<TDaneOPracwoniku>("Jan", "Kowalski", 2010), hours, form);
}

TEST(Pracownik, PayFromTheBuiltInSettings) {
  struct Case {
    double hours, base, bonus, total;
  };
  for (Case k : {Case{0, 0, 0, 0}, Case{100, 1500, 0, 1500}, Case{169.5, 2542.5, 0, 2542.5},
                 Case{170, 2550, 0, 2550}, Case{170.5, 2550, 20, 2570}, Case{180, 2550, 400, 2950},
                 Case{-10, -150, 0, -150}}) {
    for (TFormaZatrudnienia form : {fzUmowaOPrace, fzDzialalnoscGospodarcza}) {
      TPracownik p = Employee(k.hours, form);
      EXPECT_EQ(p.PlacaZasadnicza(), k.base) << k.hours;
      EXPECT_EQ(p.Premia(), k.bonus) << k.hours;
      EXPECT_EQ(p.Wynagrodzenie(), k.total) << k.hours;
    }
  }
}

TEST(Pracownik, BonusBeyondTheRangeOfADoubleFails) {
  for (double hours : {1e307, std::numeric_limits<double>::max()}) {
    TPracownik p = Employee(hours);
    EXPECT_EQ(p.PlacaZasadnicza(), 2550);
    EXPECT_THROW_MSG(p.Premia(), EOverflow, "Floating point overflow");
    EXPECT_THROW_MSG(p.Wynagrodzenie(), EOverflow, "Floating point overflow");
  }
  EXPECT_THROW_MSG(Employee(-1e308).PlacaZasadnicza(), EOverflow, "Floating point overflow");
}

TEST(Pracownik, HoursThatAreNoNumberFailAtTheComparison) {
  TPracownik p = Employee(std::nan(""));
  EXPECT_THROW_MSG(p.PlacaZasadnicza(), EInvalidOp, "Invalid floating point operation");
  EXPECT_THROW_MSG(p.Premia(), EInvalidOp, "Invalid floating point operation");
  EXPECT_THROW_MSG(p.Wynagrodzenie(), EInvalidOp, "Invalid floating point operation");
}

TEST(Pracownik, InfiniteHoursGiveInfinitePayQuietly) {
  double inf = std::numeric_limits<double>::infinity();
  TPracownik up = Employee(inf);
  EXPECT_EQ(up.PlacaZasadnicza(), 2550);
  EXPECT_EQ(up.Premia(), inf);
  EXPECT_EQ(up.Wynagrodzenie(), inf);
  TPracownik down = Employee(-inf);
  EXPECT_EQ(down.PlacaZasadnicza(), -inf);
  EXPECT_EQ(down.Premia(), 0);
}

TEST(Pracownik, ConstructorsAndWyczysc) {
  TPracownik empty;
  EXPECT_EQ(empty.IloscGodzin, 0);
  EXPECT_EQ(empty.Dane, nullptr);
  EXPECT_EQ(empty.Forma, fzUmowaOPrace);

  TPracownik p = Employee(180, fzDzialalnoscGospodarcza);
  const TDaneOPracwoniku* dane = p.Dane.get();
  p.Wyczysc();
  EXPECT_EQ(p.IloscGodzin, 0);
  EXPECT_EQ(p.Dane.get(), dane);
  EXPECT_EQ(p.Forma, fzDzialalnoscGospodarcza);
}

TEST(Pracownik, PersonalDataIsHeldAsAnOwnedRecordWouldBe) {
  // Given with its stored forms: the employee holds the names, the year and
  // the stored forms, in its own block.
  auto given = std::make_unique<TDaneOPracwoniku>("Nu?ez", std::string(40, 'K'), 1999);
  given->ZachowajZapisane(
      "Nu\xC3\xB1"
      "ez",
      "");
  TPracownik p(std::move(given), 160, fzDzialalnoscGospodarcza);
  ASSERT_NE(p.Dane, nullptr);
  ASSERT_TRUE(p.Dane);
  EXPECT_EQ(p.Dane->Imie, "Nu?ez");
  EXPECT_EQ(p.Dane->Nazwisko, std::string(40, 'K'));
  EXPECT_EQ(p.Dane->RokZatrudnienia, 1999);
  EXPECT_EQ(p.Dane->ZapisaneImie(),
            "Nu\xC3\xB1"
            "ez");
  EXPECT_EQ(&*p.Dane, p.Dane.get());
  const auto* block = reinterpret_cast<const char*>(&p);
  const auto* dane = reinterpret_cast<const char*>(p.Dane.get());
  EXPECT_TRUE(dane >= block && dane < block + sizeof(TPracownik));
  EXPECT_EQ(sizeof(TPracownik), 56u);  // hours, the record of 40 bytes, the form

  // Moved out, as a record of its own with everything it held.
  std::unique_ptr<TDaneOPracwoniku> out = std::move(p.Dane);
  EXPECT_EQ(p.Dane, nullptr);
  EXPECT_EQ(p.Dane.get(), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Imie, "Nu?ez");
  EXPECT_EQ(out->Nazwisko, std::string(40, 'K'));
  EXPECT_EQ(out->RokZatrudnienia, 1999);
  EXPECT_EQ(out->ZapisaneImie(),
            "Nu\xC3\xB1"
            "ez");

  // Given again, reset, given null, and moved out when null.
  p.Dane = std::move(out);
  EXPECT_EQ(p.Dane->ZapisaneImie(),
            "Nu\xC3\xB1"
            "ez");
  p.Dane.reset();
  EXPECT_FALSE(p.Dane);
  p.Dane = std::make_unique<TDaneOPracwoniku>("Jan", "Kowalski", 2010);
  EXPECT_EQ(p.Dane->Imie, "Jan");
  EXPECT_FALSE(p.Dane->MaZapisane());
  p.Dane = std::unique_ptr<TDaneOPracwoniku>();
  EXPECT_EQ(p.Dane, nullptr);
  std::unique_ptr<TDaneOPracwoniku> none = std::move(p.Dane);
  EXPECT_EQ(none, nullptr);

  // The loader's way: a record made in place.
  TDaneOPracwoniku& made = p.Dane.emplace("A", std::string(20, 'B'), -1);
  EXPECT_EQ(&made, p.Dane.get());
  EXPECT_EQ(made.Nazwisko, std::string(20, 'B'));
  EXPECT_EQ(made.RokZatrudnienia, -1);
}

// A list in static storage made before the first employee is destroyed after
// the pools of the employees (statics die in the reverse order of their
// making), so its employees are freed once main has returned. Thousands of
// them fill chunks large enough to go back to the system at once, had a pool
// returned them; the run must end as normally as it began.
TEST(PracownikDeathTest, AStaticListFreesItsEmployeesAfterMainReturns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where no pool exists yet
  EXPECT_EXIT(
      {
        static TObjectList<TPracownik> lista;
        for (int i = 0; i < 50000; ++i)
          lista.Add(std::make_unique<TPracownik>(
              std::make_unique<TDaneOPracwoniku>("Jan", "Kowalski", 2010), 160, fzUmowaOPrace));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(DaneOPracwoniku, HoldsAnythingAndWyczyscEmptiesIt) {
  TDaneOPracwoniku empty("", "", 0);
  EXPECT_EQ(empty.Imie, "");
  EXPECT_EQ(empty.RokZatrudnienia, 0);
  TDaneOPracwoniku dane(" Jan ", "Kowalski", -5);
  EXPECT_EQ(dane.Imie, " Jan ");
  EXPECT_EQ(dane.RokZatrudnienia, -5);
  dane.Wyczysc();
  EXPECT_EQ(dane.Imie, "");
  EXPECT_EQ(dane.Nazwisko, "");
  EXPECT_EQ(dane.RokZatrudnienia, 0);
}

TEST(DaneOPracwoniku, StoredFormsLiveAndGoWithTheNames) {
  auto dane = std::make_unique<TDaneOPracwoniku>("Nu?ez", "Kowalski", 2000);
  EXPECT_FALSE(dane->MaZapisane());
  EXPECT_EQ(dane->ZapisaneImie(), "");
  dane->ZachowajZapisane(
      "Nu\xC3\xB1"
      "ez",
      "");
  EXPECT_TRUE(dane->MaZapisane());
  EXPECT_EQ(dane->ZapisaneImie(),
            "Nu\xC3\xB1"
            "ez");
  EXPECT_EQ(dane->ZapisaneNazwisko(), "");
  // Another record at the same time keeps its own.
  TDaneOPracwoniku other("????", "?", 1);
  other.ZachowajZapisane("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xFF");
  dane->ZachowajZapisane("", "K\xFF");
  EXPECT_EQ(dane->ZapisaneImie(), "");
  EXPECT_EQ(dane->ZapisaneNazwisko(), "K\xFF");
  EXPECT_EQ(other.ZapisaneImie(), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
  // Wyczysc empties the names and drops their stored forms.
  dane->Wyczysc();
  EXPECT_FALSE(dane->MaZapisane());
  EXPECT_EQ(dane->ZapisaneNazwisko(), "");
  dane->ZachowajZapisane("x\xFF", "y\xFF");
  dane->ZachowajZapisane("", "");
  EXPECT_FALSE(dane->MaZapisane());
  // A record freed with its stored forms: the next record, which the pool
  // gives the same block, starts without them.
  dane->ZachowajZapisane("x\xFF", "");
  dane.reset();
  dane = std::make_unique<TDaneOPracwoniku>("A", "B", 0);
  EXPECT_FALSE(dane->MaZapisane());
  EXPECT_EQ(dane->ZapisaneImie(), "");
  EXPECT_EQ(other.ZapisaneNazwisko(), "\xFF");
}

}  // namespace
