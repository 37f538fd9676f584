#include "platform/FileLock.h"

#include <cstdio>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/Process.h"
#include "platform/windows/WinApi.h"

namespace {

// The mutex's name: the volume's serial number and the folder's file index,
// the same however the folder's path is written. 0 when the folder cannot be
// opened, with the system's error code.
DWORD FolderMutexName(const std::string& path, std::string& name) {
  const std::string folder = FolderOrHere(path);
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

void TFileLock::Release() noexcept {
  for (THandle& mutex : mutexes_) {
    if (mutex) ReleaseMutex(mutex.Get());
    mutex.Close();
  }
}

// The mutex is owned by the first copy; another finds it owned and waits for
// nothing. One that the owner left by ending is abandoned, and free again. A
// mutex is owned by a thread, which may take it again: a second folder that
// is the first is let go at once.
void TFileLock::Lock(const std::string& path, const std::string& file) {
  std::string name;
  if (DWORD error = FolderMutexName(file, name)) {
    throw EFOpenError(FileErrorMessage("Cannot open", FolderName(file),
                                       TOsError::System(static_cast<int>(error))));
  }
  THandle mutex(CreateMutexA(nullptr, FALSE, name.c_str()));
  TOsError error = !mutex ? TOsError::System(static_cast<int>(GetLastError())) : TOsError();
  if (!error) {
    DWORD taken = WaitForSingleObject(mutex.Get(), 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) error = TOsError::SharingViolation();
  }
  if (error) throw EFOpenError(FileErrorMessage("Cannot open", path, error));
  if (mutexes_[0] && names_[0] == name) {
    ReleaseMutex(mutex.Get());  // the same folder: held once
    return;
  }
  (mutexes_[0] ? mutexes_[1] : mutexes_[0]) = std::move(mutex);
  (names_[0].empty() ? names_[0] : names_[1]) = name;
}
