/*
 * Checks that TFileLock holds the folder of the file it is given, from its construction until its
 * destruction, so the file itself need not exist. A second lock on that folder fails with
 * EFOpenError even within one process, and other folders stay free. With two paths it locks the
 * folders of both.
 */
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/Exception.h"
#include "support/Matchers.h"
#include "support/TempFolder.h"

namespace {

TEST(FileLock, OneHolderAtATimeForTheFilesOfAFolder) {
  TempFolder folder, other;
  const std::string path = folder.File("dane.dat");  // there is no such file
  auto first = std::make_unique<TFileLock>(path);
  EXPECT_THROW_MSG(TFileLock second(path), EFOpenError,
                   "Cannot open file \"" + path +
                       "\". The process cannot access the file "
                       "because it is being used by another process");
  TFileLock elsewhere(other.File("dane.dat"));
  // Destroying the holder has to release the folder, or the next line would throw.
  first.reset();
  TFileLock again(path);
}

TEST(FileLock, AFolderThatCannotBeOpenedIsNamed) {
  TempFolder folder;
  EXPECT_THROW_MSG(TFileLock lock(folder.File("brak/dane.dat")), EFOpenError,
                   "Cannot open file \"" + folder.File("brak") + "\". No such file or directory");
}

TEST(FileLock, TheFolderOfTheFileALinkNamesIsLockedToo) {
  TempFolder a, b;
  const std::string refused = "Cannot open file \"" + b.File("dane.dat") +
                              "\". The process cannot access the file because it is being used "
                              "by another process";
  {
    TFileLock first(a.File("dane.dat"));
    // b/dane.dat is a link to a/dane.dat: the copy there meets the first.
    EXPECT_THROW_MSG(TFileLock second(b.File("dane.dat"), a.File("dane.dat")), EFOpenError,
                     refused);
    TFileLock elsewhere(b.File("dane.dat"));  // its own folder alone was let go
  }
  // Two separate locks on one folder would refuse each other, so equal folders must be recognised.
  TFileLock one(a.File("dane.dat"), a.File("inny.dat"));  // one folder, locked once
}

}  // namespace
