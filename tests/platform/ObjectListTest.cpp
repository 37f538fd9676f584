/*
 * Fills an owning list with items whose destructors append their names to a shared string, so a
 * test can compare what the list still holds with what it freed and in which order. The fixture
 * starts its tests with A, B and C at positions 0 to 2.
 */
#include "platform/ObjectList.h"

#include <gtest/gtest.h>

#include <string>

#include "support/Matchers.h"

namespace {

// Records the order in which items are freed.
struct Item {
  Item(char itemName, std::string& freedNames) : name(itemName), freed(freedNames) {}
  ~Item() { freed.push_back(name); }
  char name;
  std::string& freed;
};

class ObjectListTest : public testing::Test {
 protected:
  void SetUp() override {
    for (char name : std::string("ABC")) list_.Add(std::make_unique<Item>(name, freed_));
  }
  std::string Names() const {
    std::string names;
    for (int32_t i = 0; i < list_.Count(); ++i) names.push_back(list_.Items(i)->name);
    return names;
  }

  // Must stay declared before list_: members are destroyed in reverse order, and items freed with
  // the list still append to this string.
  std::string freed_;
  TObjectList<Item> list_;
};

TEST_F(ObjectListTest, DeleteFreesTheItemAndMovesTheLaterOnesDown) {
  list_.Delete(1);
  EXPECT_EQ(freed_, "B");
  EXPECT_EQ(Names(), "AC");
  EXPECT_EQ(list_.Count(), 2);
}

TEST_F(ObjectListTest, ClearFreesTheLastFirst) {
  list_.Clear();
  EXPECT_EQ(freed_, "CBA");
  EXPECT_EQ(list_.Count(), 0);
}

TEST_F(ObjectListTest, PositionsOutsideTheListFailAndChangeNothing) {
  // With three entries, -1 and 3 are the nearest positions outside. The lowest int32_t is written
  // as a subtraction because 2147483648 does not fit in an int.
  for (int32_t index : {-1, 3, 2147483647, -2147483647 - 1}) {
    std::string message = "List index out of bounds (" + std::to_string(index) + ")";
    EXPECT_THROW_MSG(list_.Items(index), EListError, message);
    EXPECT_THROW_MSG(list_.Delete(index), EListError, message);
  }
  EXPECT_EQ(Names(), "ABC");
  EXPECT_EQ(freed_, "");
}

TEST_F(ObjectListTest, ReserveMovesTheEntriesIntoRoomOfAnySize) {
  // Room for two million entries takes the storage of large lists (huge
  // pages, where the system has them); the entries move there unchanged.
  for (const int32_t count : {0, 2, 100, 2'000'000, 10}) {
    // Counts 0 and 2 are below the three entries held, yet must drop none.
    SCOPED_TRACE(count);
    list_.Reserve(count);
    EXPECT_EQ(Names(), "ABC");
  }
  list_.Add(std::make_unique<Item>('D', freed_));
  list_.Delete(0);
  EXPECT_EQ(Names(), "BCD");
  EXPECT_EQ(freed_, "A");
}

TEST(ObjectList, EmptyListHasNoItemAtZero) {
  TObjectList<int> list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW_MSG(list.Items(0), EListError, "List index out of bounds (0)");
}

}  // namespace
