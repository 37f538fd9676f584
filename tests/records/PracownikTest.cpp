/*
 * Pins down the pay arithmetic of an employee record and the ownership and clearing of its
 * personal data. The pay tests run from ordinary hours to overflow, NaN and infinity, where an
 * error must surface as an exception while infinite hours pass through. The remaining tests follow
 * the personal data into the record and check which fields clearing resets.
 */
#include "records/Pracownik.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/Matchers.h"

namespace {

TPracownik Employee(double hours, TFormaZatrudnienia form = fzUmowaOPrace) {
  return TPracownik(std::make_unique<TDaneOPracwoniku>("Jan", "Kowalski", 2010), hours, form);
}

TEST(Pracownik, PayFromTheBuiltInSettings) {
  struct Case {
    double hours, base, bonus, total;
  };
  // The expected values follow from 15 per hour up to 170 hours and 40 for each hour above: 180
  // hours give 170 * 15 = 2550 plus 10 * 40 = 400, so 2950. Negative hours are not raised to zero.
  for (Case k : {Case{0, 0, 0, 0}, Case{100, 1500, 0, 1500}, Case{169.5, 2542.5, 0, 2542.5},
                 Case{170, 2550, 0, 2550}, Case{170.5, 2550, 20, 2570}, Case{180, 2550, 400, 2950},
                 Case{-10, -150, 0, -150}}) {
    for (TFormaZatrudnienia form : {fzUmowaOPrace, fzDzialalnoscGospodarcza}) {
      TPracownik p = Employee(k.hours, form);
      // Exact comparison works because all these amounts, halves included, are representable in a
      // double.
      EXPECT_EQ(p.PlacaZasadnicza(), k.base) << k.hours;
      EXPECT_EQ(p.Premia(), k.bonus) << k.hours;
      EXPECT_EQ(p.Wynagrodzenie(), k.total) << k.hours;
    }
  }
}

TEST(Pracownik, BonusBeyondTheRangeOfADoubleFails) {
  // 1e307 * 40 is 4e308, above the largest double of about 1.8e308. The base pay is capped at 170
  // hours, so it still succeeds while the total fails with the bonus.
  for (double hours : {1e307, std::numeric_limits<double>::max()}) {
    TPracownik p = Employee(hours);
    EXPECT_EQ(p.PlacaZasadnicza(), 2550);
    EXPECT_THROW_MSG(p.Premia(), EOverflow, "Floating point overflow");
    EXPECT_THROW_MSG(p.Wynagrodzenie(), EOverflow, "Floating point overflow");
  }
  // Negative hours stay under the cap, so they are multiplied: -1e308 * 15 overflows.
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
  // Arithmetic on an infinity is exact in IEEE 754 and raises no overflow, unlike the huge finite
  // hours above.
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
  // Kept to show that clearing leaves the same data object attached; only the hours are reset, not
  // the form.
  const TDaneOPracwoniku* dane = p.Dane.get();
  p.Wyczysc();
  EXPECT_EQ(p.IloscGodzin, 0);
  EXPECT_EQ(p.Dane.get(), dane);
  EXPECT_EQ(p.Forma, fzDzialalnoscGospodarcza);
}

TEST(Pracownik, OwnsItsPersonalDataWithItsStoredForms) {
  auto given = std::make_unique<TDaneOPracwoniku>("Nu?ez", std::string(40, 'K'), 1999);
  given->ZachowajZapisane(
      "Nu\xC3\xB1"
      "ez",
      "");
  // Taken before the move, which leaves given null.
  const TDaneOPracwoniku* record = given.get();
  TPracownik p(std::move(given), 160, fzDzialalnoscGospodarcza);
  ASSERT_EQ(p.Dane.get(), record);
  EXPECT_EQ(p.Dane->Imie, "Nu?ez");
  EXPECT_EQ(p.Dane->Nazwisko, std::string(40, 'K'));
  EXPECT_EQ(p.Dane->RokZatrudnienia, 1999);
  // The literal is split because a hex escape takes every hex digit that follows, and the e would
  // join \xB1.
  EXPECT_EQ(p.Dane->ZapisaneImie(),
            "Nu\xC3\xB1"
            "ez");
  EXPECT_EQ(p.Dane->ZapisaneNazwisko(), "");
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

TEST(DaneOPracwoniku, WyczyscDropsTheStoredForms) {
  TDaneOPracwoniku dane("Nu?ez", "Kowalski", 2000);
  EXPECT_EQ(dane.ZapisaneImie(), "");
  // The second text is not valid UTF-8 and must come back byte for byte.
  dane.ZachowajZapisane(
      "Nu\xC3\xB1"
      "ez",
      "K\xFF");
  EXPECT_EQ(dane.ZapisaneImie(),
            "Nu\xC3\xB1"
            "ez");
  EXPECT_EQ(dane.ZapisaneNazwisko(), "K\xFF");
  dane.Wyczysc();
  EXPECT_EQ(dane.ZapisaneImie(), "");
  EXPECT_EQ(dane.ZapisaneNazwisko(), "");
}

}  // namespace
