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
                   "Cannot open file \"" + path + "\". The process cannot access the file "
                   "because it is being used by another process");
  TFileLock elsewhere(other.File("dane.dat"));
  first.reset();
  TFileLock again(path);
}

TEST(FileLock, AMissingFolderFailsAsTheOpen) {
  TempFolder folder;
  const std::string path = folder.File("brak/dane.dat");
  EXPECT_THROW_MSG(TFileLock lock(path), EFOpenError,
                   "Cannot open file \"" + path + "\". No such file or directory");
}

}  // namespace
