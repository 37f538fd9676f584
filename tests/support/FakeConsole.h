// Console channels that stand in for standard input and output in the tests
// and fuzz targets: input from memory, in pieces of a chosen size or failing
// at its end, and output to memory, without limit or with a given room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ConsoleDevice.h"

// Input from a byte string, delivered in pieces of at most `chunk` bytes so
// that reads may end mid-line.
class TStringInput : public TConsoleInput {
 public:
  explicit TStringInput(std::string bytes, size_t chunk = 4096)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  size_t Read(char* buffer, size_t count, int&) override {
    size_t n = bytes_.size() - pos_;
    if (n > count) n = count;
    if (n > chunk_) n = chunk_;
    bytes_.copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }
  bool Ready() override { return ready_; }
  // Whether the input poses as one whose bytes wait (a file, a piped script)
  // rather than one that is typed (a terminal): by default it waits.
  void SetReady(bool ready) { ready_ = ready; }

 private:
  std::string bytes_;
  size_t chunk_;
  bool ready_ = true;
  size_t pos_ = 0;
};

// Input that fails with `code` once its bytes are used up.
class TFailingInput : public TConsoleInput {
 public:
  TFailingInput(std::string bytes, int code) : bytes_(std::move(bytes)), code_(code) {}
  size_t Read(char* buffer, size_t count, int& error) override {
    if (bytes_.empty()) {
      error = code_;
      return 0;
    }
    size_t n = bytes_.copy(buffer, count);
    bytes_.erase(0, n);
    return n;
  }

 private:
  std::string bytes_;
  int code_;
};

// Output collected into a byte string.
class TStringOutput : public TConsoleOutput {
 public:
  bool Write(const char* buffer, size_t count, int&) override {
    Bytes.append(buffer, count);
    return true;
  }
  bool Interactive() const override { return false; }

  std::string Bytes;
};

// Output with room for `room` bytes: a write that does not fit takes nothing
// and fails with `code`, and so does every write after it, as on a full disk
// or a closed pipe. `interactive` makes it pose as a terminal; `keepBytes`
// off keeps only the hash, for outputs too large to keep.
struct TOutputLimit {
  size_t room;
  int code;
  bool interactive = false;
  bool keepBytes = true;
};

class TLimitedOutput : public TConsoleOutput {
 public:
  explicit TLimitedOutput(TOutputLimit limit) : limit_(limit), room_(limit.room) {}
  bool Write(const char* buffer, size_t count, int& error) override {
    ++Writes;
    if (count > room_) {
      room_ = 0;
      Full = true;
      error = limit_.code;
      return false;
    }
    room_ -= count;
    if (limit_.keepBytes) Bytes.append(buffer, count);
    for (size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<unsigned char>(buffer[i]);
      Hash = (Hash ^ byte) * 1099511628211u;
      if (!MayShowAsMark(byte)) ScreenHash = (ScreenHash ^ byte) * 1099511628211u;
    }
    return true;
  }
  bool Interactive() const override { return limit_.interactive; }

  std::string Bytes;  // what was taken, when kept
  // FNV-1a of what was taken: the same however the bytes came in writes.
  uint64_t Hash = 14695981039346656037u;
  // The same without '?' and without every byte that a terminal may be
  // given as '?' in a name (TConsole::Name: C0 but TAB, DEL, 0x80 to 0x9F,
  // and the C2 of a C1 control in UTF-8): alike for a terminal and a pipe.
  uint64_t ScreenHash = 14695981039346656037u;
  int Writes = 0;     // calls, failed ones included
  bool Full = false;  // a write has failed

 private:
  static bool MayShowAsMark(unsigned char byte) {
    return byte == '?' || (byte < 0x20 && byte != '\t') || byte == 0x7F ||
           (byte >= 0x80 && byte < 0xA0) || byte == 0xC2;
  }

  TOutputLimit limit_;
  size_t room_;
};
