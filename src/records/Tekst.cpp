/*
 * Handles the storage of a text: choosing between inline bytes and an owned block, filling it, and
 * replacing it. Fresh alone lays out new storage and frees nothing, so callers release the old
 * block first or build a separate text and move it in.
 */
#include "records/Tekst.h"

#include <memory>
#include <new>
#include <ostream>

char* TTekst::Allocate(size_t count) {
  // A larger size would spill into the mark byte.
  if (count > kSizeMask) throw std::bad_alloc();
  return std::allocator<char>().allocate(count);
}

void TTekst::Free(char* block, size_t count) noexcept {
  std::allocator<char>().deallocate(block, count);
}

char* TTekst::Fresh(size_t count) {
  if (count <= kInline) {
    SetInlineSize(count);
    return reinterpret_cast<char*>(bytes_);
  }
  char* const block = Allocate(count);
  std::memcpy(bytes_, &block, sizeof block);
  // For 20 bytes the word is 0x8000000000000014; little-endian order puts the mark in byte 15.
  const uint64_t word = static_cast<uint64_t>(count) | (uint64_t{kLongMark} << 56);
  std::memcpy(bytes_ + 8, &word, sizeof word);
  return block;
}

void TTekst::Init(std::string_view text) {
  SetInlineSize(0);  // a failed allocation leaves an empty text to destroy
  char* const out = Fresh(text.size());
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
}

TTekst& TTekst::AssignOutOfLine(std::string_view text) {
  if (text.size() <= kInline) {
    // A long text made short: through a copy, since the text may lie in the
    // block about to be freed.
    uint8_t copy[kInline];
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    Release();
    std::memcpy(Fresh(text.size()), copy, text.size());
    return *this;
  }
  TTekst fresh(text);  // before anything is freed
  return *this = std::move(fresh);
}

TTekst& TTekst::assign(size_t count, char c) {
  if (count > kInline) {
    TTekst fresh;
    std::memset(fresh.Fresh(count), c, count);
    return *this = std::move(fresh);
  }
  // Nothing can throw from here: a short count needs no allocation.
  Release();
  std::memset(Fresh(count), c, count);
  return *this;
}

TTekst& TTekst::operator=(TTekst&& other) noexcept {
  // Moving onto itself would free the block and then keep its address.
  if (this != &other) {
    Release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetInlineSize(0);
  }
  return *this;
}

std::ostream& operator<<(std::ostream& out, const TTekst& text) { return out << text.View(); }
