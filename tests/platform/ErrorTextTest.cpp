/*
 * Checks that a file error message joins the given words, the quoted file name and the system's
 * text, and that an unknown error number still gets a text.
 */
#include "platform/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ErrorText, FileMessagesCarryTheSystemsTextWithoutItsEnd) {
  EXPECT_EQ(FileErrorMessage("Cannot open", "/opt/kadry/dane.dat", TOsError::System(ENOENT)),
            "Cannot open file \"/opt/kadry/dane.dat\". No such file or directory");
  EXPECT_EQ(FileErrorMessage("Cannot create", "dane.dat", TOsError::System(EACCES)),
            "Cannot create file \"dane.dat\". Permission denied");
  EXPECT_EQ(OsErrorText(TOsError::System(99999)), "Unknown error 99999");
}

}  // namespace
