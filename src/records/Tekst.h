// A text of any bytes and any length in 16 bytes: up to kInline bytes lie in
// the text itself, a longer one in a block of its own that the text owns and
// frees. A name of a register is nearly always short, so it costs no
// allocation and no more than these 16 bytes. The bytes are not followed by
// a terminating zero. Copying and assigning copy the bytes (and may throw
// std::bad_alloc, leaving the target as it was); moving takes them over and
// leaves the source empty.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

class TTekst {
 public:
  static constexpr size_t kInline = 15;

  TTekst() noexcept { SetInlineSize(0); }
  TTekst(std::string_view text) { Init(text); }    // NOLINT: a text stands for a name
  TTekst(const char* text) { Init(text); }         // NOLINT
  TTekst(const std::string& text) { Init(text); }  // NOLINT
  TTekst(const TTekst& other) { Init(other.View()); }
  TTekst(TTekst&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetInlineSize(0);
  }
  TTekst& operator=(const TTekst& other) { return assign(other.View()); }
  TTekst& operator=(TTekst&& other) noexcept;
  TTekst& operator=(std::string_view text) { return assign(text); }
  TTekst& operator=(const char* text) { return assign(text); }
  TTekst& operator=(const std::string& text) { return assign(text); }
  ~TTekst() { Release(); }

  size_t size() const noexcept { return IsLong() ? LongSize() : bytes_[kInline]; }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept {
    return IsLong() ? LongData() : reinterpret_cast<const char*>(bytes_);
  }
  std::string_view View() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return View(); }  // NOLINT
  std::string Str() const { return std::string(View()); }

  void clear() noexcept {
    Release();
    SetInlineSize(0);
  }
  // `text` may lie in this text itself.
  TTekst& assign(std::string_view text) {
    if (text.size() > kInline || IsLong()) return AssignOutOfLine(text);
    if (!text.empty()) std::memmove(bytes_, text.data(), text.size());  // may overlap
    SetInlineSize(text.size());
    return *this;
  }
  TTekst& assign(size_t count, char c);

  // Whether the bytes lie out of the text (for the tests of the layout).
  bool IsLong() const noexcept { return bytes_[kInline] == kLongMark; }

  friend bool operator==(const TTekst& a, const TTekst& b) noexcept { return a.View() == b.View(); }
  friend bool operator==(const TTekst& a, std::string_view b) noexcept { return a.View() == b; }
  friend bool operator==(const TTekst& a, const char* b) noexcept {
    return a.View() == std::string_view(b);
  }
  friend bool operator==(const TTekst& a, const std::string& b) noexcept {
    return a.View() == std::string_view(b);
  }
  friend std::string operator+(std::string a, const TTekst& b) { return a.append(b.View()); }
  friend std::string operator+(const TTekst& a, std::string_view b) {
    return std::string(a.View()).append(b);
  }
  friend std::string operator+(const TTekst& a, const char* b) {
    return std::string(a.View()).append(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const TTekst& text);

 private:
  static_assert(std::endian::native == std::endian::little);
  // Byte kInline: the size of an inline text, or kLongMark. A long text has
  // its block's address in bytes 0-7 and its size in bytes 8-14 (the low
  // seven bytes of the word at 8; the mark is its top byte).
  static constexpr uint8_t kLongMark = 0x80;
  static constexpr uint64_t kSizeMask = (uint64_t{1} << 56) - 1;

  void SetInlineSize(size_t size) noexcept { bytes_[kInline] = static_cast<uint8_t>(size); }
  size_t LongSize() const noexcept {
    uint64_t word;
    std::memcpy(&word, bytes_ + 8, sizeof word);
    return static_cast<size_t>(word & kSizeMask);
  }
  char* LongData() const noexcept {
    char* block;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
  }
  void Init(std::string_view text);
  // assign where this text or `text` is longer than kInline.
  TTekst& AssignOutOfLine(std::string_view text);
  // Makes this text `count` bytes long in fresh storage and returns where
  // they go; frees nothing (the caller has released the old storage).
  char* Fresh(size_t count);
  void Release() noexcept {
    if (IsLong()) Free(LongData(), LongSize());
  }
  static char* Allocate(size_t count);
  static void Free(char* block, size_t count) noexcept;

  alignas(8) uint8_t bytes_[16];
};

static_assert(sizeof(TTekst) == 16);
