#include "platform/FileStream.h"

#include "platform/windows/WinApi.h"

#include "platform/ErrorText.h"
#include "platform/Exception.h"

namespace {

constexpr DWORD kLargestPiece = 1u << 30;
constexpr int kTemporaryNames = 100;

// Opens with no sharing at all: no other opener may have the file meanwhile.
THandle OpenExclusive(const std::string& path, DWORD access, DWORD disposition,
                      DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  return THandle(
      CreateFileA(path.c_str(), access, 0, nullptr, disposition, attributes, nullptr));
}

// The attributes of the held file that its replacement carries on.
DWORD KeptAttributes(const THandle& existing) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  BY_HANDLE_FILE_INFORMATION info;
  if (!existing || !GetFileInformationByHandle(existing.Get(), &info)) {
    return FILE_ATTRIBUTE_NORMAL;
  }
  DWORD kept = info.dwFileAttributes & kKept;
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// The name of the new file: "<path>.<process id>.tmp", then with a number.
std::string TemporaryName(const std::string& path, int attempt) {
  std::string name = path;
  name += '.';
  name += std::to_string(GetCurrentProcessId());
  if (attempt > 0) {
    name += '.';
    name += std::to_string(attempt);
  }
  name += ".tmp";
  return name;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path) {
  if (mode == TFileMode::fmOpenRead) {
    OpenForReading();
  } else {
    HoldExisting();
    CreateTemporary();
  }
}

TFileStream::~TFileStream() {
  file_.Close();
  if (!temporary_.empty() && !committed_) DeleteFileA(temporary_.c_str());
}

bool TFileStream::FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void TFileStream::OpenForReading() {
  file_ = OpenExclusive(path_, GENERIC_READ, OPEN_EXISTING);
  if (!file_) {
    throw EFOpenError(
        FileErrorMessage("Cannot open", path_, static_cast<int>(GetLastError())));
  }
}

void TFileStream::FailCreate(unsigned long error) const {
  throw EFCreateError(FileErrorMessage("Cannot create", path_, static_cast<int>(error)));
}

// Opens the existing file for writing with no sharing and keeps it open until
// the replacement is about to move in: other openers are locked out, and a
// read-only file or a folder is refused as a plain create would refuse it.
void TFileStream::HoldExisting() {
  existing_ = OpenExclusive(path_, GENERIC_WRITE, OPEN_EXISTING);
  if (existing_) return;
  DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) FailCreate(error);
}

// The new file gets a name of this process beside the data file; should that
// name be taken (a leftover), the next numbered one is tried.
void TFileStream::CreateTemporary() {
  const DWORD attributes = KeptAttributes(existing_);
  DWORD error = ERROR_FILE_EXISTS;
  for (int i = 0; i < kTemporaryNames && error == ERROR_FILE_EXISTS; ++i) {
    std::string name = TemporaryName(path_, i);
    file_ = OpenExclusive(name, GENERIC_WRITE, CREATE_NEW, attributes);
    if (file_) {
      temporary_ = std::move(name);
      return;
    }
    error = GetLastError();
  }
  FailCreate(error);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  DWORD piece = count < kLargestPiece ? static_cast<DWORD>(count) : kLargestPiece;
  DWORD n = 0;
  if (!ReadFile(file_.Get(), buffer, piece, &n, nullptr)) throw EReadError(kReadErrorMessage);
  return n;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t left = count - done;
    DWORD piece = left < kLargestPiece ? static_cast<DWORD>(left) : kLargestPiece;
    DWORD n = 0;
    if (!WriteFile(file_.Get(), bytes + done, piece, &n, nullptr) || n == 0) break;
    done += n;
  }
  return done;
}

// The existing file must be let go before the move: a file held open cannot
// be replaced. The move itself is written through to the disk.
void TFileStream::Commit() {
  if (!FlushFileBuffers(file_.Get())) throw EWriteError(kWriteErrorMessage);
  if (!file_.Close()) throw EWriteError(kWriteErrorMessage);
  existing_.Close();
  if (!MoveFileExA(temporary_.c_str(), path_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FailCreate(GetLastError());
  }
  committed_ = true;
}
