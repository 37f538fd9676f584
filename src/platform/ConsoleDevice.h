// The byte channels under the console: standard input and output of the
// process, or memory when a session runs inside a test or a fuzzer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The console's own failure codes; every other code is the OS error number of
// the read or write that failed.
inline constexpr int kDiskFullCode = 101;             // a write took nothing
inline constexpr int kInputNotOpenCode = 104;         // no standard input to read
inline constexpr int kOutputNotOpenCode = 105;        // no standard output to write
inline constexpr int kInvalidNumericInputCode = 106;  // a malformed number answer

class TConsoleInput {
 public:
  virtual ~TConsoleInput() = default;
  // Reads up to `count` bytes, waiting for at least one; returns how many, 0
  // at the end of input. On failure returns 0 and sets `error` to the code:
  // kInputNotOpenCode when the input cannot be opened, else the OS error
  // number.
  virtual size_t Read(char* buffer, size_t count, int& error) = 0;
};

class TConsoleOutput {
 public:
  virtual ~TConsoleOutput() = default;
  // Writes all `count` bytes; on failure returns false and sets `error`:
  // kOutputNotOpenCode when the output cannot be opened, else the OS error
  // number.
  virtual bool Write(const char* buffer, size_t count, int& error) = 0;
  // True when every line must reach the device at once (a terminal).
  virtual bool Interactive() const = 0;
};

// Input from a byte string, delivered in pieces of at most `chunk` bytes so
// that tests can exercise reads that end mid-line.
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

 private:
  std::string bytes_;
  size_t chunk_;
  size_t pos_ = 0;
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
