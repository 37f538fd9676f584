/*
 * Gives access to a file that already exists: reading it whole, writing at given offsets, cutting
 * it and flushing it to the disk. OpenExisting settles at the start whether writing is possible,
 * and WriteAt, Truncate and Sync throw EWriteError on a file that could only be opened for
 * reading. Reads and writes carry their own offsets, so they do not depend on the file pointer
 * that Truncate moves.
 */
#include "platform/AppendFile.h"

#include "platform/windows/WinApi.h"

#include "platform/ErrorText.h"
#include "platform/Exception.h"

namespace {

constexpr DWORD kPiece = 1u << 20;

// Opens a file on a disk for `access`, shared with readers alone; a link (a
// reparse point) is opened as itself and refused. INVALID_HANDLE_VALUE with
// the failure in `error`.
HANDLE OpenRegular(const std::string& path, DWORD access, TOsError& error) {
  HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = TOsError::System(static_cast<int>(GetLastError()));
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    error = TOsError::NotRegularFile();
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// Splits the offset into two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

}  // namespace

std::unique_ptr<TAppendFile> TAppendFile::OpenExisting(const std::string& path) {
  std::unique_ptr<TAppendFile> file(new TAppendFile());
  TOsError error;
  HANDLE handle = OpenRegular(path, GENERIC_READ | GENERIC_WRITE, error);
  // Set from the first attempt alone, so a handle gained by the read-only retry below leaves it
  // false.
  file->writable_ = handle != INVALID_HANDLE_VALUE;
  if (error == TOsError::System(ERROR_ACCESS_DENIED)) {
    handle = OpenRegular(path, GENERIC_READ, error);
  }
  if (handle != INVALID_HANDLE_VALUE) {
    file->file_ = THandle(handle);
    return file;
  }
  // Only a missing file gives null; a missing folder has another error code and throws.
  if (error == TOsError::System(ERROR_FILE_NOT_FOUND)) return nullptr;
  throw EFOpenError(FileErrorMessage("Cannot open", path, error));
}

TAppendFile::~TAppendFile() = default;

std::string TAppendFile::ReadAll() {
  std::string bytes;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    OVERLAPPED place = At(bytes.size());
    DWORD n = 0;
    if (!ReadFile(file_.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, &place)) {
      // With an offset passed, a read at the end of the file fails with this code instead of
      // returning zero bytes.
      if (GetLastError() == ERROR_HANDLE_EOF) return bytes;
      throw EReadError(kReadErrorMessage);
    }
    if (n == 0) return bytes;
    bytes.append(buffer.data(), n);
  }
}

// Goes out in pieces: 2.5 MiB takes at least three writes. When one fails, the pieces before it
// stay in the file.
void TAppendFile::WriteAt(uint64_t offset, std::string_view bytes) {
  if (!writable_) throw EWriteError(kWriteErrorMessage);
  while (!bytes.empty()) {
    OVERLAPPED place = At(offset);
    const DWORD piece = bytes.size() < kPiece ? static_cast<DWORD>(bytes.size()) : kPiece;
    DWORD n = 0;
    if (!WriteFile(file_.Get(), bytes.data(), piece, &n, &place) || n == 0) {
      throw EWriteError(kWriteErrorMessage);
    }
    bytes.remove_prefix(n);
    offset += n;
  }
}

bool TAppendFile::Removed() const {
  BY_HANDLE_FILE_INFORMATION info;
  // A failed query counts as not removed.
  return GetFileInformationByHandle(file_.Get(), &info) && info.nNumberOfLinks == 0;
}

void TAppendFile::Truncate(uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the file pointer, so that moves first.
  if (!writable_ || !SetFilePointerEx(file_.Get(), end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(file_.Get())) {
    throw EWriteError(kWriteErrorMessage);
  }
}

void TAppendFile::Sync() {
  if (!writable_ || !FlushFileBuffers(file_.Get())) throw EWriteError(kWriteErrorMessage);
}
