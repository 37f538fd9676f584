#include "platform/FileLock.h"

#include <cstdio>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/System.h"
#include "platform/windows/WinApi.h"

namespace {

// The mutex's name: the volume's serial number and the folder's file index,
// the same however the folder's path is written. 0 when the folder cannot be
// opened, with the system's error code.
DWORD FolderMutexName(const std::string& path, std::string& name) {
  std::string folder = FolderPart(path);
  if (folder.empty()) folder = ".";
  THandle handle(CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle || !GetFileInformationByHandle(handle.Get(), &info)) return GetLastError();
  char text[80];
  std::snprintf(text, sizeof text, "Local\\pracownicy-%08lX-%08lX%08lX",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  name = text;
  return 0;
}

}  // namespace

// The mutex is owned by the first copy; another finds it owned and waits for
// nothing. One that the owner left by ending is abandoned, and free again.
TFileLock::TFileLock(const std::string& path) {
  std::string name;
  DWORD error = FolderMutexName(path, name);
  if (error == 0) {
    mutex_ = THandle(CreateMutexA(nullptr, FALSE, name.c_str()));
    if (!mutex_) {
      error = GetLastError();
    } else {
      DWORD taken = WaitForSingleObject(mutex_.Get(), 0);
      if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) error = ERROR_SHARING_VIOLATION;
    }
  }
  if (error != 0) {
    mutex_.Close();
    throw EFOpenError(FileErrorMessage("Cannot open", path, static_cast<int>(error)));
  }
}

TFileLock::~TFileLock() {
  if (mutex_) ReleaseMutex(mutex_.Get());
}
