/*
 * Gives a Windows handle one owner, with null as the only value for none.
 */
#include "platform/windows/Handle.h"

#include "platform/windows/WinApi.h"

THandle::THandle(void* handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}

THandle& THandle::operator=(THandle&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

bool THandle::Close() noexcept {
  if (handle_ == nullptr) return true;
  HANDLE handle = handle_;
  // Cleared before the close, so a failed close is not tried again.
  handle_ = nullptr;
  return CloseHandle(handle) != 0;
}
