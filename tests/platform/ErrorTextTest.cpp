#include "platform/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ErrorText, FileMessagesCarryTheSystemsTextWithoutItsEnd) {
  EXPECT_EQ(FileErrorMessage("Cannot open", "/opt/kadry/dane.dat", ENOENT),
            "Cannot open file \"/opt/kadry/dane.dat\". No such file or directory");
  EXPECT_EQ(FileErrorMessage("Cannot create", "dane.dat", EACCES),
            "Cannot create file \"dane.dat\". Permission denied");
  EXPECT_EQ(OsErrorText(99999), "Unknown error 99999");
}

}  // namespace
