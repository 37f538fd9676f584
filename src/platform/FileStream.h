// A file as a stream, opened exclusively.
//
// fmOpenRead opens an existing file for reading and holds an exclusive lock on
// it until the stream is destroyed; throws EFOpenError "Cannot open file
// "<path>". <OS text>".
//
// fmCreate replaces the file safely: the writes go to a new file in the same
// folder, and only Commit() flushes it to disk and renames it over the path,
// keeping the old file's permission bits (a symbolic link at the path stays,
// and the file it names is replaced). Destroying the stream without a
// Commit removes the new file, so the old contents stay. While the stream
// lives, the existing file is locked against other openers. The constructor
// and Commit throw EFCreateError "Cannot create file "<path>". <OS text>";
// Commit throws EWriteError when the bytes cannot be made to reach the disk.
//
// A lock is released when the process ends, however it ends.
#pragma once

#include <string>

#include "platform/Stream.h"

enum class TFileMode { fmOpenRead, fmCreate };

class TFileStream : public TStream {
 public:
  TFileStream(const std::string& path, TFileMode mode);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  void Commit();

  // True when `path` names something that is not a folder.
  static bool FileExists(const std::string& path);

 private:
  void OpenForReading();
  void LockExisting();
  void CreateTemporary();
  [[noreturn]] void FailCreate(int error) const;

  std::string path_;
  std::string target_;  // the file replaced: path_, or the file a link there names
  std::string temporary_;
  int fd_ = -1;      // the file read, or the new file written
  int lockFd_ = -1;  // the existing file, locked while it is replaced
  bool committed_ = false;
};
