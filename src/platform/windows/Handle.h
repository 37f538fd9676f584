// An open handle of the Windows API, closed when its holder is destroyed.
// HANDLE is void* there; the holder keeps it as such, so that this header
// does not bring <windows.h> into every file that uses a file stream.
#pragma once

class THandle {
 public:
  THandle() = default;
  // Takes a handle as CreateFile returns it: INVALID_HANDLE_VALUE holds none.
  explicit THandle(void* handle);
  THandle(THandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  THandle& operator=(THandle&& other) noexcept;
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Close(); }

  void* Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Closes the handle now, if there is one; false when the system reports a
  // failure (the handle is gone either way).
  bool Close() noexcept;

 private:
  void* handle_ = nullptr;
};
