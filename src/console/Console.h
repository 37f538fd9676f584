// The console dialogue: answers read line by line from a TConsoleInput and
// screens written as CR LF lines to a TConsoleOutput (neither owned).
//
// Input: a line ends at LF, with or without a CR before it. The input ends
// when the channel delivers nothing more or at a byte 26, which no read but a
// text answer consumes; reading a character then gives 26 (kEndOfFile).
// A failed operation records a pending code instead of throwing; every public
// statement below ends with the console check, which throws EInOutError for
// that code. Output is held in a buffer unless the channel is interactive,
// and is always written out before the console waits for input.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/ConsoleDevice.h"

inline constexpr char kEndOfFile = 26;

// The messages of the console check for the codes that have their own; any
// other code gives "I/O error <code>".
struct TConsoleMessage {
  TConsoleCode code;
  const char* message;
};
inline constexpr TConsoleMessage kConsoleMessages[] = {
    {kFileNotFoundCode, "File not found"},
    {kInvalidFilenameCode, "Invalid filename"},
    {kTooManyOpenFilesCode, "Too many open files"},
    {kAccessDeniedCode, "File access denied"},
    {kReadBeyondEndCode, "Read beyond end of file"},
    {kDiskFullCode, "Disk full"},
    {kInvalidNumericInputCode, "Invalid numeric input"},
};

// The message of the console check for a code.
std::string ConsoleMessage(int code);

// What must be done before output goes out of the program and before the
// console waits for input: asked before every write to the output channel
// (BeforeOutput) and every read of the input that no bytes wait for
// (BeforeWait), when it has work.
class TWaitListener {
 public:
  virtual ~TWaitListener() = default;
  virtual bool HasWork() const = 0;
  virtual void BeforeOutput() = 0;
  virtual void BeforeWait() = 0;
};

class TConsole {
 public:
  // A piece of a line: a text of the program's own, or a name (Name).
  class TPiece {
   public:
    // Implicit, so that a line is written as a list of its texts.
    TPiece(const char* text) : text_(text) {}
    TPiece(std::string_view text) : text_(text) {}
    TPiece(const std::string& text) : text_(text) {}

   private:
    friend class TConsole;
    std::string_view text_;
    bool name_ = false;
  };

  // `codePage` is that of the texts, which tells the control characters of
  // a name (not owned).
  TConsole(TConsoleInput& input, TConsoleOutput& output, const TCodePage& codePage);
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // A name, stored or typed, as a piece of a line. On a terminal (an
  // interactive output) each of its control characters but TAB is written
  // as '?' (TCodePage::Printable), so that a name from a register received
  // from elsewhere cannot set the terminal's title, write its clipboard or
  // clear its screen; elsewhere its bytes go as they are.
  static TPiece Name(std::string_view text) {
    TPiece piece(text);
    piece.name_ = true;
    return piece;
  }

  // Write a line: the text, then CR LF.
  void WriteLine(std::string_view text);
  // Write a line made of several pieces, without joining them first.
  void WriteLine(std::initializer_list<TPiece> pieces);
  void WriteEmptyLine();
  // Write `count` (one or more) empty lines at once.
  void WriteEmptyLines(int count);
  // Clear the screen: 51 empty lines (there is no cursor control).
  void ClearScreen() { WriteEmptyLines(kScreenLines); }

  static constexpr int kScreenLines = 51;

  // Read a character (26 at the end of input).
  char ReadChar();
  // Read a character, then skip the rest of its line; a bare LF read as the
  // character has ended the line already, so nothing more is skipped.
  char ReadCharAndSkip();
  // Skip the rest of the line; right after a whole line it waits for the
  // next one (the pause).
  void SkipLine();
  // A text answer (everything up to the line end, blanks kept), then skip;
  // EOutOfMemory "Out of memory" after the skip for one that memory cannot
  // hold.
  std::string ReadTextLine();
  // An integer answer, then skip; "Invalid numeric input" after the skip.
  int32_t ReadIntegerLine();
  // A number answer, then skip; EOverflow "Floating point overflow" after the
  // skip for a value beyond the range of a double.
  double ReadNumberLine();

  // Whether the input comes from a terminal (typed, typed ahead or pasted),
  // and whether the output goes to one.
  bool InputInteractive() const { return input_.Interactive(); }
  bool OutputInteractive() const { return interactive_; }
  // The code page of the texts that the console shows and reads.
  const TCodePage& CodePage() const { return codePage_; }
  // Whether the screens reach nobody any more: the run is ending.
  bool OutputGone() const { return output_.Discarding(); }
  // `listener` (not owned; null for none) is asked before each wait.
  void SetWaitListener(TWaitListener* listener) { listener_ = listener; }

  // Writes out held output; a failure becomes the pending code.
  void Flush();
  // The console check: throws EInOutError for a pending code and clears it.
  void Check() {
    if (pending_ != 0) RaisePending();
  }

 private:
  bool AtEnd();
  bool Fill(bool keepUnread);
  char RawReadChar();
  void RawSkipLine();
  std::string RawReadText();
  std::string RawReadToken(size_t limit);
  void Record(int code);
  [[noreturn]] void RaisePending();
  void Put(std::string_view bytes);
  void Emit(const char* bytes, size_t count);
  void EndLine();

  TConsoleInput& input_;
  TConsoleOutput& output_;
  const TCodePage& codePage_;
  const bool interactive_;
  int pending_ = 0;
  bool ended_ = false;  // the channel has delivered its last byte
  std::string in_;
  size_t pos_ = 0;
  std::unique_ptr<char[]> out_;  // held output
  size_t used_ = 0;
  TWaitListener* listener_ = nullptr;
};
