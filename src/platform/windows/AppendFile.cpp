#include "platform/AppendFile.h"

#include "platform/windows/WinApi.h"

#include <aclapi.h>

#include <memory>

#include "platform/Exception.h"
#include "platform/Process.h"

namespace {

constexpr DWORD kPiece = 1u << 20;
// The program's journal is shared with readers, and with whoever renames or
// deletes it; the tool's reads share it with every other opener.
constexpr DWORD kProgramSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr DWORD kReaderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void FailOpen(const std::string& path, DWORD error) {
  throw EFOpenError(
      FileErrorMessage("Cannot open", path, TOsError::System(static_cast<int>(error))));
}

// Splits the offset into two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

// The user's SID and the one the user's new files get as their owner (an
// administrator's may be the group of administrators).
bool OwnedByUser(PSID owner) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  THandle held(token);
  bool own = false;
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) continue;
    std::unique_ptr<char[]> room(new char[size]);
    if (!GetTokenInformation(token, kind, room.get(), size, &size)) continue;
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(room.get())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(room.get())->Owner;
    own = own || EqualSid(sid, owner);
  }
  return own;
}

// Whether the file open at `handle` belongs to the user. A file system that
// keeps no owners (FAT) has no other users' files.
bool OwnFile(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  const bool own = owner == nullptr || OwnedByUser(owner);
  LocalFree(descriptor);
  return own;
}

bool OwnName(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  const bool own = owner == nullptr || OwnedByUser(owner);
  LocalFree(descriptor);
  return own;
}

// A regular file of one name on a disk, open: not a folder, a link (a
// reparse point), a device or a pipe.
bool RegularOfOneName(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         info.nNumberOfLinks == 1;
}

HANDLE OpenAs(const std::string& path, DWORD access, DWORD sharing) {
  return CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

// For writing too (falling back to reading where writing is refused), or
// for reading alone, shared as the program or the tool shares it.
std::unique_ptr<TAppendFile> TAppendFile::Opened(const std::string& path, TFound& found,
                                                 bool writing) {
  found = TFound::kForeign;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) FailOpen(path, error);
    found = TFound::kNothing;
    return nullptr;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return nullptr;
  std::unique_ptr<TAppendFile> file(new TAppendFile());
  const DWORD sharing = writing ? kProgramSharing : kReaderSharing;
  HANDLE handle =
      writing ? OpenAs(path, GENERIC_READ | GENERIC_WRITE, sharing) : INVALID_HANDLE_VALUE;
  file->writable_ = handle != INVALID_HANDLE_VALUE;
  if (!writing || (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)) {
    handle = OpenAs(path, GENERIC_READ, sharing);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) found = TFound::kNothing;
    if (error != ERROR_FILE_NOT_FOUND && OwnName(path)) FailOpen(path, error);
    return nullptr;
  }
  file->file_ = THandle(handle);
  if (!RegularOfOneName(handle)) return nullptr;
  found = TFound::kFile;
  return file;
}

// The folder gives a new file its access rights; the register has nothing
// to add to them.
std::unique_ptr<TAppendFile> TAppendFile::CreateNew(const std::string& path, const std::string&) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kProgramSharing, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return nullptr;
    throw EFCreateError(
        FileErrorMessage("Cannot create", path, TOsError::System(static_cast<int>(error))));
  }
  std::unique_ptr<TAppendFile> file(new TAppendFile());
  file->file_ = THandle(handle);
  file->writable_ = true;
  return file;
}

TAppendFile::~TAppendFile() = default;

uint64_t TAppendFile::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_.Get(), &size)) throw EReadError(kReadErrorMessage);
  return static_cast<uint64_t>(size.QuadPart);
}

size_t TAppendFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    OVERLAPPED place = At(offset + done);
    const DWORD piece = count - done < kPiece ? static_cast<DWORD>(count - done) : kPiece;
    DWORD n = 0;
    if (!ReadFile(file_.Get(), out + done, piece, &n, &place)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw EReadError(kReadErrorMessage);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool TAppendFile::ZerosFrom(uint64_t offset) const {
  char buffer[64 * 1024];
  for (uint64_t at = offset;;) {
    const size_t n = ReadAt(at, buffer, sizeof buffer);
    if (n == 0) return true;
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] != 0) return false;
    }
    at += n;
  }
}

// Windows keeps holes only in files marked sparse, which the program never
// makes: none is looked for.
bool TAppendFile::HoleWithin(uint64_t, uint64_t) const { return false; }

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

bool TAppendFile::Removed() const {
  FILE_STANDARD_INFO info;
  if (!GetFileInformationByHandleEx(file_.Get(), FileStandardInfo, &info, sizeof info))
    return false;
  return info.DeletePending || info.NumberOfLinks == 0;
}

// The name lies in the folder of the file: the same file index is the same
// file. (Wine gives a handle opened under a name that was renamed since a
// volume serial number of 0.)
bool TAppendFile::NamedBy(const std::string& path) const {
  THandle named(OpenAs(path, FILE_READ_ATTRIBUTES, kReaderSharing));
  BY_HANDLE_FILE_INFORMATION a, b;
  return named && GetFileInformationByHandle(named.Get(), &a) &&
         GetFileInformationByHandle(file_.Get(), &b) && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow &&
         (a.dwVolumeSerialNumber == b.dwVolumeSerialNumber || a.dwVolumeSerialNumber == 0 ||
          b.dwVolumeSerialNumber == 0);
}

bool TAppendFile::Own() const { return OwnFile(file_.Get()); }

bool TAppendFile::TrustedBeside(const std::string&) const {
  return RegularOfOneName(file_.Get()) && Own();
}

TOsError TAppendFile::Rename(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  return TOsError::System(static_cast<int>(GetLastError()));
}

bool TAppendFile::NameTaken(TOsError error) {
  return error == TOsError::System(ERROR_ALREADY_EXISTS) ||
         error == TOsError::System(ERROR_FILE_EXISTS);
}

bool TAppendFile::Remove(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::vector<std::string> TAppendFile::Siblings(const std::string& path) {
  std::vector<std::string> names;
  const std::string folder = FolderPart(path);
  const std::string prefix = FileNamePart(path) + ".";
  WIN32_FIND_DATAA found;
  HANDLE first = FindFirstFileA((path + ".*").c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return names;
  struct TCloseSearch {
    void operator()(HANDLE search) const { FindClose(search); }
  };
  const std::unique_ptr<void, TCloseSearch> search(first);
  do {
    // The pattern also matches the name itself, with an empty extension.
    const std::string name = found.cFileName;
    if (name.size() > prefix.size() &&
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(),
                       static_cast<int>(prefix.size()), prefix.c_str(),
                       static_cast<int>(prefix.size())) == CSTR_EQUAL) {
      names.push_back(folder + name);
    }
  } while (FindNextFileA(search.get(), &found));
  return names;
}
