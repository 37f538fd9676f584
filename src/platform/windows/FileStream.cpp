#include "platform/FileStream.h"

#include "platform/windows/WinApi.h"

#include <atomic>
#include <memory>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/Process.h"
#include "platform/Signals.h"

namespace {

constexpr DWORD kLargestPiece = 1u << 30;
constexpr ULONGLONG kMoveWait = 2000;  // milliseconds

// Opens with no sharing at all: no other opener may have the file meanwhile.
// The new file alone may be deleted meanwhile, by Ctrl+C during the save.
THandle OpenExclusive(const std::string& path, DWORD access, DWORD disposition,
                      DWORD attributes = FILE_ATTRIBUTE_NORMAL, DWORD sharing = 0) {
  return THandle(
      CreateFileA(path.c_str(), access, sharing, nullptr, disposition, attributes, nullptr));
}

// 0 when the handle is a file on a disk; else the failure of an open of it
// (a console, a printer port, a pipe...).
TOsError KindError(const THandle& handle) {
  return GetFileType(handle.Get()) == FILE_TYPE_DISK ? TOsError() : TOsError::NotRegularFile();
}

// The attributes of the held file that its replacement carries on.
DWORD KeptAttributes(const THandle& existing) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  BY_HANDLE_FILE_INFORMATION info;
  if (!existing || !GetFileInformationByHandle(existing.Get(), &info)) {
    return FILE_ATTRIBUTE_NORMAL;
  }
  DWORD kept = info.dwFileAttributes & kKept;
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

// A new file takes the attributes that Windows keeps of the one it replaces;
// a model has nothing to add to what the folder gives a new file.
TFileStream::TFileStream(const std::string& path, TFileMode mode, const std::string&)
    : path_(path) {
  if (mode == TFileMode::fmOpenRead) {
    OpenForReading();
  } else {
    OpenExisting();
    CreateTemporary(true);
  }
}

TFileStream::~TFileStream() {
  file_.Close();
  if (!temporary_.empty() && !committed_) {
    DeleteFileA(temporary_.c_str());
    KeepOnEnd(temporary_.c_str());
  }
}

bool TFileStream::FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  throw EFOpenError(
      FileErrorMessage("Cannot open", path, TOsError::System(static_cast<int>(error))));
}

void TFileStream::RemoveLeftovers(const std::string& path, const std::string& sibling) {
  const std::string folder = FolderPart(path);
  const std::string name = FileNamePart(path);
  WIN32_FIND_DATAA found;
  struct TCloseSearch {
    void operator()(HANDLE search) const { FindClose(search); }
  };
  HANDLE first = FindFirstFileA((path + ".*.tmp").c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, TCloseSearch> search(first);
  do {
    unsigned long owner = TemporaryOwner(found.cFileName, name, true);
    if (owner == 0 && !sibling.empty())
      owner = TemporaryOwner(found.cFileName, name + sibling, true);
    if (owner == 0 || owner == ProcessId() ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    // A process of that number that still runs may be another program's.
    if (!ProcessEnded(owner)) continue;
    DeleteFileA((folder + found.cFileName).c_str());
  } while (FindNextFileA(search.get(), &found));
}

// Readers share the file with every other opener: a save of the program may
// replace it meanwhile.
void TFileStream::OpenForReading() {
  file_ = OpenExclusive(path_, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  const TOsError error =
      !file_ ? TOsError::System(static_cast<int>(GetLastError())) : KindError(file_);
  if (error) {
    file_.Close();
    throw EFOpenError(FileErrorMessage("Cannot open", path_, error));
  }
}

void TFileStream::FailCreate(TOsError error) const {
  throw EFCreateError(FileErrorMessage("Cannot create", path_, error));
}

void TFileStream::FailCreate(unsigned long error) const {
  FailCreate(TOsError::System(static_cast<int>(error)));
}

// Opens the existing file for writing, shared with readers, and keeps it
// open until the replacement is about to move in: a read-only file or a
// folder is refused as a plain create would refuse it.
void TFileStream::OpenExisting() {
  existing_ = OpenExclusive(path_, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (existing_) {
    if (TOsError error = KindError(existing_)) FailCreate(error);
    return;
  }
  // A file that another program holds is left to the move, which waits.
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) held_ = true;
  if (error != ERROR_FILE_NOT_FOUND && !held_) FailCreate(error);
}

// The new file gets a name of this process with a random part beside the
// data file, "<path>.<process id>.<hex>.tmp", made where no name stands: a
// file found there is never taken or removed, and another random part is
// tried. The event handler that deletes the file goes in before it is made.
void TFileStream::CreateTemporary(bool) {
  for (int attempt = 0;; ++attempt) {
    temporary_ = TemporaryName(path_);
    RemoveOnEnd(temporary_.c_str());
    file_ = OpenExclusive(temporary_, GENERIC_WRITE, CREATE_NEW, KeptAttributes(existing_),
                          FILE_SHARE_DELETE);
    if (file_) return;
    const DWORD error = GetLastError();
    KeepOnEnd(temporary_.c_str());
    temporary_.clear();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100) {
      FailCreate(error);
    }
  }
}

void TFileStream::DropCached() {}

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

void TFileStream::Flush() {
  if (flushed_) return;
  if (!FlushFileBuffers(file_.Get())) throw EWriteError(kWriteErrorMessage);
  if (!file_.Close()) throw EWriteError(kWriteErrorMessage);
  flushed_ = true;
}

// The existing file must be let go before the move: a file held open cannot
// be replaced. Another program that holds it open (a backup, a reader that
// shares it but not its deletion) is waited for up to kMoveWait. The move
// itself is written through to the disk.
bool TFileStream::Commit() {
  Flush();
  existing_.Close();
  const ULONGLONG until = GetTickCount64() + kMoveWait;
  while (!MoveFileExA(temporary_.c_str(), path_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                      error == ERROR_LOCK_VIOLATION;
    // A file held without sharing says so better than the move's own refusal.
    if (!held || GetTickCount64() >= until) FailCreate(held_ ? ERROR_SHARING_VIOLATION : error);
    Sleep(50);
  }
  committed_ = true;
  KeepOnEnd(temporary_.c_str());
  return true;
}

uint64_t TFileStream::Size() const {
  LARGE_INTEGER size;
  return GetFileSizeEx(file_.Get(), &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

uint64_t TFileStream::Links() const {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(file_.Get(), &info) ? info.nNumberOfLinks : 1;
}

uint64_t TFileStream::StoredBytes() const {
  FILE_STANDARD_INFO info;
  if (!GetFileInformationByHandleEx(file_.Get(), FileStandardInfo, &info, sizeof info)) return 0;
  const auto size = static_cast<uint64_t>(info.EndOfFile.QuadPart);
  const auto allocated = static_cast<uint64_t>(info.AllocationSize.QuadPart);
  return allocated < size ? allocated : size;
}

bool TFileStream::Remove(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

// A link at the path is replaced itself on Windows.
std::string TFileStream::Target(const std::string& path) { return path; }

// Windows has no sticky folders: whoever may write the folder may replace.
TOsError TFileStream::SaveRefused(const std::string&) { return {}; }

// A link is a name that stands, whether or not it leads anywhere; the
// identities are those of what the links lead to. A device's name (NUL,
// CON) is nothing there: the system keeps no attributes of it, or it opens
// as no file on a disk.
TNameAt NameAt(const std::string& path, const std::string& file) {
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes)) {
    return TNameAt::kNothing;
  }
  const auto open = [](const std::string& name) {
    return THandle(CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  const THandle reached = open(path);
  if (reached && GetFileType(reached.Get()) != FILE_TYPE_DISK) return TNameAt::kNothing;
  const THandle other = open(file);
  BY_HANDLE_FILE_INFORMATION a, b;
  if (reached && other && GetFileType(other.Get()) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(reached.Get(), &a) &&
      GetFileInformationByHandle(other.Get(), &b) &&
      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
      a.nFileIndexLow == b.nFileIndexLow) {
    return TNameAt::kSameFile;
  }
  return TNameAt::kOther;
}
