// Writes the tagged values of a register file (the grammar is described in
// Reader.h) to a stream it does not own. Bytes collect in a buffer that goes
// to the stream when full and on FlushBuffer; the destructor writes nothing,
// so the owner calls FlushBuffer before it trusts the stream.
// Texts are taken in the code page given. Each value's form is encoded by one
// function of its kind, into room of the buffer.
// Throws EWriteError "Stream write error" when the stream takes fewer bytes
// than given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Stream.h"
#include "register/Tags.h"

class TWriter {
 public:
  // Neither the stream nor the code page is owned.
  TWriter(TStream& stream, const TCodePage& codePage);
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  void WriteSignature();
  void WriteListBegin() { WriteByte(tags::kListBegin); }
  void WriteListEnd() { WriteByte(tags::kListEnd); }
  // 0x06 or 0x0C for texts whose bytes are all below 0x80, else 0x14 and the
  // UTF-8 of the code-page text (TCodePage::ToUtf8).
  void WriteString(std::string_view text);
  // A text given as the characters the file holds, in UTF-8 (a name's stored
  // form, TDaneOPracwoniku): 0x14 and its bytes as they stand, or 0x06 or
  // 0x0C when they are all below 0x80.
  void WriteUtf8String(std::string_view utf8);
  // A name: WriteString of `text`, or WriteUtf8String of its stored form
  // where it has one (`stored` not empty).
  void WriteName(std::string_view text, std::string_view stored);
  // The smallest of 0x02, 0x03 and 0x04 that holds the value.
  void WriteInteger(int32_t value);
  // 0x05 and the value as an 80-bit extended float.
  void WriteFloat(double value);
  // Bytes as they stand: an entry that another writer encoded.
  void WriteBytes(const void* bytes, size_t count);
  // Sends the buffered bytes to the stream.
  void FlushBuffer();

  // Whether WriteString can write `text` of `codePage`: its form in the file
  // states its length in 31 bits, so it holds at most 2^31 - 1 bytes (the
  // UTF-8 of a text with bytes from 0x80 up takes up to 3 bytes for each).
  static bool Fits(std::string_view text, const TCodePage& codePage);

 private:
  // Room for `count` bytes (at most the buffer's size) at the end of the
  // buffer, flushing it first when they do not fit; the caller fills them
  // and gives back what it did not use (Used).
  char* Room(size_t count) {
    if (buffer_.size() - used_ < count) FlushBuffer();
    char* out = buffer_.data() + used_;
    used_ += count;
    return out;
  }
  // Gives back the room after `end`, the end of what was written into it.
  void Used(const char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }
  void WriteByte(uint8_t byte) { *Room(1) = static_cast<char>(byte); }
  // A text of at most kRoomyText bytes into room of the buffer (as much as
  // MostText asks): the end of what was written, or null when it needs more
  // of the code page.
  char* PutText(char* out, std::string_view text) const;
  // A text's head (tag and length) and its bytes, however long.
  void WriteTagged(uint8_t tag, std::string_view bytes);
  // A text that PutText does not write: converted first, then WriteTagged.
  void WriteConverted(std::string_view text);

  TStream& stream_;
  const TCodePage& codePage_;
  std::string buffer_;  // kFilerBufferSize bytes; [0, used_) wait for the stream
  size_t used_ = 0;
};
