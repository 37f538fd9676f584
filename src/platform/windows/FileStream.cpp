#include "platform/FileStream.h"

#include "platform/windows/WinApi.h"

#include "platform/Exception.h"
#include "platform/System.h"

// The stream keeps its handles in the int fields of the shared header: a
// Windows handle fits 32 bits (HandleToLong / LongToHandle), and -1 is
// INVALID_HANDLE_VALUE, which stands for "none" here as it does on POSIX.

namespace {

constexpr int kNone = -1;
constexpr DWORD kLargestPiece = 1u << 30;
constexpr int kTemporaryNames = 100;

HANDLE AsHandle(int handle) { return LongToHandle(handle); }
int FromHandle(HANDLE handle) { return HandleToLong(handle); }

std::string FileMessage(const char* what, const std::string& path, DWORD error) {
  return std::string(what) + " file \"" + path + "\". " + OsErrorText(static_cast<int>(error));
}

// Opens with no sharing at all: no other opener may have the file meanwhile.
HANDLE OpenExclusive(const std::string& path, DWORD access, DWORD disposition,
                     DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileA(path.c_str(), access, 0, nullptr, disposition, attributes, nullptr);
}

// The attributes of the locked file that its replacement carries on.
DWORD KeptAttributes(int lock) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  BY_HANDLE_FILE_INFORMATION info;
  if (lock == kNone || !GetFileInformationByHandle(AsHandle(lock), &info)) {
    return FILE_ATTRIBUTE_NORMAL;
  }
  DWORD kept = info.dwFileAttributes & kKept;
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path) {
  if (mode == TFileMode::fmOpenRead) {
    OpenForReading();
  } else {
    LockExisting();
    CreateTemporary();
  }
}

TFileStream::~TFileStream() {
  if (fd_ != kNone) CloseHandle(AsHandle(fd_));
  if (!temporary_.empty() && !committed_) DeleteFileA(temporary_.c_str());
  if (lockFd_ != kNone) CloseHandle(AsHandle(lockFd_));
}

bool TFileStream::FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void TFileStream::OpenForReading() {
  HANDLE file = OpenExclusive(path_, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    throw EFOpenError(FileMessage("Cannot open", path_, GetLastError()));
  }
  fd_ = FromHandle(file);
}

void TFileStream::FailCreate(int error) const {
  throw EFCreateError(FileMessage("Cannot create", path_, static_cast<DWORD>(error)));
}

// Opens the existing file for writing with no sharing and keeps it open until
// the replacement is in place: other openers are locked out, and a read-only
// file or a folder is refused as a plain create would refuse it.
void TFileStream::LockExisting() {
  HANDLE lock = OpenExclusive(path_, GENERIC_WRITE, OPEN_EXISTING);
  if (lock != INVALID_HANDLE_VALUE) {
    lockFd_ = FromHandle(lock);
    return;
  }
  DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) FailCreate(static_cast<int>(error));
}

// The new file gets a name of this process beside the data file; should that
// name be taken (a leftover), the next numbered one is tried.
void TFileStream::CreateTemporary() {
  const std::string stem = path_ + "." + std::to_string(GetCurrentProcessId());
  const DWORD attributes = KeptAttributes(lockFd_);
  DWORD error = ERROR_FILE_EXISTS;
  for (int i = 0; i < kTemporaryNames && error == ERROR_FILE_EXISTS; ++i) {
    std::string name = stem + (i == 0 ? "" : "." + std::to_string(i)) + ".tmp";
    HANDLE file = OpenExclusive(name, GENERIC_WRITE, CREATE_NEW, attributes);
    if (file != INVALID_HANDLE_VALUE) {
      fd_ = FromHandle(file);
      temporary_ = name;
      return;
    }
    error = GetLastError();
  }
  FailCreate(static_cast<int>(error));
}

size_t TFileStream::Read(void* buffer, size_t count) {
  DWORD piece = count < kLargestPiece ? static_cast<DWORD>(count) : kLargestPiece;
  DWORD n = 0;
  if (!ReadFile(AsHandle(fd_), buffer, piece, &n, nullptr)) throw EReadError(kReadErrorMessage);
  return n;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t left = count - done;
    DWORD piece = left < kLargestPiece ? static_cast<DWORD>(left) : kLargestPiece;
    DWORD n = 0;
    if (!WriteFile(AsHandle(fd_), bytes + done, piece, &n, nullptr) || n == 0) break;
    done += n;
  }
  return done;
}

// The lock must go before the move: a file held open without sharing cannot
// be replaced. The move itself is written through to the disk.
void TFileStream::Commit() {
  if (!FlushFileBuffers(AsHandle(fd_))) throw EWriteError(kWriteErrorMessage);
  HANDLE file = AsHandle(fd_);
  fd_ = kNone;
  if (!CloseHandle(file)) throw EWriteError(kWriteErrorMessage);
  if (lockFd_ != kNone) {
    CloseHandle(AsHandle(lockFd_));
    lockFd_ = kNone;
  }
  if (!MoveFileExA(temporary_.c_str(), path_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FailCreate(static_cast<int>(GetLastError()));
  }
  committed_ = true;
}
