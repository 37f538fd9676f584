/*
 * Checks that a TFileLock refuses a second holder while the first one lives, and that NameAt
 * recognises one file under several names. A lock covers the folder of the path it is given; it is
 * taken in the constructor and let go by the destructor, so the tests steer it by scope. Each test
 * works in temporary folders of its own.
 */
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <memory>

#ifndef _WIN32
#include <sys/stat.h>

#include <filesystem>
#endif

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "support/Matchers.h"
#include "support/TempFolder.h"

namespace {

TEST(FileLock, OneHolderAtATimeForTheFilesOfAFolder) {
  TempFolder folder, other;
  const std::string path = folder.File("dane.dat");  // there is no such file
  // Held by pointer so that it can be let go halfway, while the lock made after it is still alive.
  auto first = std::make_unique<TFileLock>(path);
  EXPECT_THROW_MSG(TFileLock second(path), EFOpenError,
                   "Cannot open file \"" + path +
                       "\". The process cannot access the file "
                       "because it is being used by another process");
  TFileLock elsewhere(other.File("dane.dat"));
  first.reset();
  TFileLock again(path);
}

TEST(FileLock, AFolderThatCannotBeOpenedIsNamed) {
  TempFolder folder;
  // The refusal names the folder brak, not the file in it, since the folder is what has to be
  // opened.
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
  // Both paths lie in a. Taking that folder a second time would be refused like any other second
  // holder.
  TFileLock one(a.File("dane.dat"), a.File("inny.dat"));  // one folder, locked once
}

#ifndef _WIN32
// What the lock keeps apart, NameAt tells apart too: a file reached through
// a link, another name or another spelling is the same file.
TEST(NameAt, TheSameFileThroughLinksNamesAndSpellings) {
  TempFolder folder;
  const std::string file = folder.File("dane.dat"), dir = folder.File("dir"),
                    fifo = folder.File("fifo"), missing = folder.File("brak.dat");
  TempFolder::Write(file, "x");
  TempFolder::Write(folder.File("inny.dat"), "x");
  std::filesystem::create_symlink(file, folder.File("link.dat"));
  std::filesystem::create_hard_link(file, folder.File("hard.dat"));
  std::filesystem::create_symlink(folder.File("nowhere"), folder.File("dangling"));
  std::filesystem::create_directory(dir);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The first path decides kNothing: a missing one gives it even beside itself, while an existing
  // one beside a missing file is kOther. A dangling link is still something at that path, and a
  // fifo is kOther even beside itself.
  const struct {
    std::string path;
    std::string file;
    TNameAt named;
  } cases[] = {
      {file, file, TNameAt::kSameFile},
      {folder.Path() + "/./dane.dat", file, TNameAt::kSameFile},
      {folder.File("link.dat"), file, TNameAt::kSameFile},
      {file, folder.File("link.dat"), TNameAt::kSameFile},
      {folder.File("hard.dat"), file, TNameAt::kSameFile},
      {dir + "/.", dir, TNameAt::kSameFile},
      {folder.File("inny.dat"), file, TNameAt::kOther},
      {file, missing, TNameAt::kOther},
      {dir, file, TNameAt::kOther},
      {folder.File("dangling"), folder.File("nowhere"), TNameAt::kOther},
      {fifo, fifo, TNameAt::kOther},
      {missing, file, TNameAt::kNothing},
      {missing, missing, TNameAt::kNothing},
      {file + "/x", file, TNameAt::kNothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameAt(c.path, c.file), c.named) << c.path << " beside " << c.file;
  }
}
#endif

}  // namespace
