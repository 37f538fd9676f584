// The compact text of the names: every length and byte kept, the inline and
// the out-of-line form on each side of the inline capacity, copies, moves
// and assignments from itself.
#include "records/Tekst.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts of every kind: empty, each side of the inline capacity, the
// lengths of the short and the long form of the file, and a long one, with
// every byte value among them.
std::vector<std::string> Texts() {
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  return {"",
          std::string(1, '\0'),
          "Jan",
          "\xC5\x81ukasz",
          std::string(TTekst::kInline - 1, 'a'),
          std::string(TTekst::kInline, 'b'),
          std::string(TTekst::kInline + 1, 'c'),
          std::string(255, '\xB3'),
          std::string(256, 'm'),
          every,
          std::string(100'000, 'z')};
}

TEST(TekstTest, HoldsEveryTextAsItWasGiven) {
  for (const std::string& text : Texts()) {
    SCOPED_TRACE(text.size());
    const TTekst tekst(text);
    EXPECT_EQ(tekst.size(), text.size());
    EXPECT_EQ(tekst.empty(), text.empty());
    EXPECT_EQ(tekst.View(), text);
    EXPECT_EQ(tekst.Str(), text);
    EXPECT_TRUE(tekst == text);
    EXPECT_EQ(tekst.IsLong(), text.size() > TTekst::kInline);
  }
  EXPECT_EQ(sizeof(TTekst), 16u);
  EXPECT_TRUE(TTekst().empty());
  EXPECT_FALSE(TTekst("Jan") == "Jana");
  EXPECT_FALSE(TTekst("Jan") == std::string("Ja"));
}

TEST(TekstTest, CopiesMovesAndAssignmentsBetweenEveryPairOfTexts) {
  for (const std::string& a : Texts()) {
    for (const std::string& b : Texts()) {
      SCOPED_TRACE(testing::Message() << a.size() << " and " << b.size());
      TTekst target(a);
      const TTekst source(b);
      target = source;
      EXPECT_EQ(target.View(), b);
      EXPECT_EQ(source.View(), b);

      TTekst moved(a);
      TTekst from(b);
      moved = std::move(from);
      EXPECT_EQ(moved.View(), b);
      EXPECT_TRUE(from.empty());  // NOLINT: a moved-from text is empty

      TTekst assigned(a);
      assigned.assign(b);
      EXPECT_EQ(assigned.View(), b);
      assigned.assign(b.size(), 'q');
      EXPECT_EQ(assigned.View(), std::string(b.size(), 'q'));
    }
    TTekst copy(a);
    TTekst constructed(std::move(copy));
    EXPECT_EQ(constructed.View(), a);
    EXPECT_TRUE(copy.empty());  // NOLINT
  }
}

TEST(TekstTest, AssignsAPartOfItself) {
  for (const std::string& text : Texts()) {
    for (const size_t skip : {size_t{0}, size_t{1}, text.size() / 2}) {
      if (skip > text.size()) continue;
      SCOPED_TRACE(testing::Message() << text.size() << " less " << skip);
      TTekst tekst(text);
      tekst.assign(tekst.View().substr(skip));
      EXPECT_EQ(tekst.View(), text.substr(skip));
    }
    TTekst self(text);
    const TTekst& same = self;
    self = same;
    EXPECT_EQ(self.View(), text);
    TTekst& alias = self;
    self = std::move(alias);  // a move onto itself keeps the text
    EXPECT_EQ(self.View(), text);
  }
}

TEST(TekstTest, ClearsAndJoinsAndPrints) {
  TTekst tekst(std::string(300, 'x'));
  tekst.clear();
  EXPECT_TRUE(tekst.empty());
  EXPECT_FALSE(tekst.IsLong());
  const TTekst imie("Jan"), nazwisko(std::string(20, 'K'));
  EXPECT_EQ(imie + " " + nazwisko, "Jan " + std::string(20, 'K'));
  EXPECT_EQ("added " + imie, "added Jan");
  std::ostringstream out;
  out << nazwisko;
  EXPECT_EQ(out.str(), std::string(20, 'K'));
}

}  // namespace
