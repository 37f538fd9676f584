// The POSIX side's own rules for paths, links and opens, shared by its file
// stream, its append file and its process calls; not part of the platform
// layer's interface. Nothing here throws but std::bad_alloc.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/ErrorText.h"

namespace posix {

// The absolute path of `path`, links followed all the way; empty with errno
// set when some part of it does not exist or cannot be searched.
std::string RealPath(const std::string& path);

// The text of the link at `path`, however long; false with errno set.
bool ReadLink(const std::string& path, std::string& text);

// 0 when a link at `path` may be followed (or none stands there); EACCES for
// a link in a sticky folder that everybody may write to, unless the link is
// the user's or the folder owner's: someone else's link there may lead to a
// file of the user's that they must not be made to read or replace.
TOsError LinkRefused(const std::string& path);

// Whether the user may replace the file `file` in its folder `folder` as
// far as a sticky folder goes: always in a folder without the sticky bit,
// else as root, as the file's owner or as the folder's.
bool StickyAllowsReplacing(const struct stat& file, const struct stat& folder);

// Opens `path` with `flags` and without waiting (a FIFO, a device), never
// as the controlling terminal, closed on exec; -1 with errno set.
int OpenWithoutWaiting(const std::string& path, int flags);

// None for a regular file; for anything else the failure of an open of it.
TOsError KindError(const struct stat& st);

// Checks that what OpenWithoutWaiting gave is a regular file, and has it
// wait again as a file does; the failure, if any.
TOsError RegularOpened(int fd);

// A folder's entries open for readdir, closed when the handle goes; null
// with errno set when the folder cannot be opened.
struct TCloseFolder {
  void operator()(DIR* entries) const { closedir(entries); }
};
using TFolderEntries = std::unique_ptr<DIR, TCloseFolder>;
inline TFolderEntries OpenFolderEntries(const std::string& folder) {
  return TFolderEntries(opendir(folder.c_str()));
}

}  // namespace posix
