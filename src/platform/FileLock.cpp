#include "platform/FileLock.h"

// What both sides share: the folders locked in turn, and none held when the
// second cannot be locked. Lock and Release are each side's own.
TFileLock::TFileLock(const std::string& path, const std::string& target) {
  try {
    Lock(path, path);
    if (!target.empty()) Lock(path, target);
  } catch (...) {
    Release();
    throw;
  }
}

TFileLock::~TFileLock() { Release(); }
