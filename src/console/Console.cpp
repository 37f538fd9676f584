#include "console/Console.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Exception.h"
#include "platform/Numbers.h"

namespace {

constexpr size_t kInputChunk = 64 * 1024;
constexpr size_t kOutputChunk = 64 * 1024;
constexpr size_t kOutputBuffer = kOutputChunk + 4 * 1024;
constexpr size_t kIntegerToken = 32;
constexpr size_t kNumberToken = 64;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string ConsoleMessage(int code) {
  for (const TConsoleMessage& known : kConsoleMessages) {
    if (known.code == code) return known.message;
  }
  return "I/O error " + std::to_string(code);
}

TConsole::TConsole(TConsoleInput& input, TConsoleOutput& output, const TCodePage& codePage)
    : input_(input),
      output_(output),
      codePage_(codePage),
      interactive_(output.Interactive()),
      out_(std::make_unique<char[]>(kOutputBuffer)) {}

void TConsole::Record(int code) {
  if (pending_ == 0) pending_ = code;
}

void TConsole::RaisePending() {
  int code = pending_;
  pending_ = 0;
  throw EInOutError(code, ConsoleMessage(code));
}

// Every byte leaves the program through here: what the listener must do
// before anybody can see it comes first.
void TConsole::Emit(const char* bytes, size_t count) {
  if (listener_ != nullptr && listener_->HasWork()) listener_->BeforeOutput();
  int error = 0;
  if (!output_.Write(bytes, count, error)) Record(error);
}

void TConsole::Flush() {
  if (used_ == 0) return;
  Emit(out_.get(), used_);
  used_ = 0;
}

// Adds bytes to the held output; a piece larger than the room left goes out
// at once after what is held.
void TConsole::Put(std::string_view bytes) {
  if (bytes.size() > kOutputBuffer - used_) {
    Flush();
    if (bytes.size() > kOutputBuffer) {
      Emit(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(out_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

// Ends the line; passes whole lines on at once to a terminal, else when a
// chunk is full; then the console check.
void TConsole::EndLine() {
  if (kOutputBuffer - used_ < 2) Flush();
  out_[used_++] = '\r';
  out_[used_++] = '\n';
  if (interactive_ || used_ >= kOutputChunk) Flush();
  Check();
}

void TConsole::WriteLine(std::string_view text) {
  Put(text);
  EndLine();
}

void TConsole::WriteLine(std::initializer_list<TPiece> pieces) {
  for (const TPiece& piece : pieces) {
    if (piece.name_ && interactive_ && codePage_.HasControls(piece.text_)) {
      Put(codePage_.Printable(piece.text_));
    } else {
      Put(piece.text_);
    }
  }
  EndLine();
}

void TConsole::WriteEmptyLine() { EndLine(); }

void TConsole::WriteEmptyLines(int count) {
  static constexpr std::string_view kLineEnds =
      "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  constexpr int kPerPiece = static_cast<int>(kLineEnds.size() / 2);
  for (; count > 1; count -= kPerPiece) {
    Put(kLineEnds.substr(0, 2 * static_cast<size_t>(std::min(count - 1, kPerPiece))));
  }
  EndLine();
}

// Gets more input; with `keepUnread` the unread bytes stay in front of the
// new ones. When the read would wait, the listener does its work first; then
// held output goes out, so that a prompt is visible before the wait and
// follows that work. Returns false when nothing more came.
bool TConsole::Fill(bool keepUnread) {
  if (ended_) return false;
  if (listener_ != nullptr && listener_->HasWork() && !input_.Ready()) listener_->BeforeWait();
  Flush();
  if (keepUnread) {
    in_.erase(0, pos_);
  } else {
    in_.clear();
  }
  pos_ = 0;
  size_t kept = in_.size();
  in_.resize(kept + kInputChunk);
  int error = 0;
  size_t n = input_.Read(in_.data() + kept, kInputChunk, error);
  in_.resize(kept + n);
  if (n > 0) return true;
  if (error != 0) {
    Record(error);
  } else {
    ended_ = true;
  }
  return false;
}

bool TConsole::AtEnd() {
  if (pos_ == in_.size() && !Fill(false)) return true;
  return in_[pos_] == kEndOfFile;
}

char TConsole::RawReadChar() {
  if (AtEnd()) return kEndOfFile;
  return in_[pos_++];
}

void TConsole::RawSkipLine() {
  while (!AtEnd()) {
    if (in_[pos_++] == '\n') return;
  }
}

std::string TConsole::RawReadText() {
  std::string text;
  for (;;) {
    if (pos_ == in_.size() && !Fill(false)) return text;
    char c = in_[pos_];
    if (c == '\n') return text;
    if (c == kEndOfFile) {
      ++pos_;
      return text;
    }
    if (c == '\r') {
      if (pos_ + 1 == in_.size()) Fill(true);
      if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\n') return text;
      ++pos_;  // a CR that ends no line is dropped
      continue;
    }
    text.push_back(c);
    ++pos_;
  }
}

// Skips blanks and control characters across lines, then takes up to `limit`
// characters that are not. Empty at the end of input.
std::string TConsole::RawReadToken(size_t limit) {
  while (!AtEnd() && IsBlank(in_[pos_])) ++pos_;
  std::string token;
  while (token.size() < limit && !AtEnd() && !IsBlank(in_[pos_])) {
    token.push_back(in_[pos_++]);
  }
  return token;
}

char TConsole::ReadChar() {
  char c = RawReadChar();
  Check();
  return c;
}

char TConsole::ReadCharAndSkip() {
  char c = RawReadChar();
  if (c != '\n') RawSkipLine();
  Check();
  return c;
}

void TConsole::SkipLine() {
  RawSkipLine();
  Check();
}

// An answer longer than memory holds is dropped: the rest of its line is
// skipped as after any answer, then EOutOfMemory.
std::string TConsole::ReadTextLine() {
  std::string text;
  bool tooLong = false;
  try {
    text = RawReadText();
  } catch (const std::bad_alloc&) {
    tooLong = true;
  }
  RawSkipLine();
  Check();
  if (tooLong) throw EOutOfMemory(kOutOfMemoryMessage);
  return text;
}

int32_t TConsole::ReadIntegerLine() {
  std::string token = RawReadToken(kIntegerToken);
  int32_t value = 0;
  if (!token.empty() && !ParseInteger(token, value)) {
    value = 0;
    Record(kInvalidNumericInputCode);
  }
  RawSkipLine();
  Check();
  return value;
}

double TConsole::ReadNumberLine() {
  std::string token = RawReadToken(kNumberToken);
  double value = 0.0;
  TNumberParse result = token.empty() ? TNumberParse::kOk : ParseNumber(token, value);
  if (result == TNumberParse::kInvalid) Record(kInvalidNumericInputCode);
  RawSkipLine();
  Check();
  if (result == TNumberParse::kOverflow) throw EOverflow(kOverflowMessage);
  return value;
}
