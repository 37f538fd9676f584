#include "console/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "support/Matchers.h"

namespace {

// Input that fails with a given code once its bytes are used up.
class FailingInput : public TConsoleInput {
 public:
  FailingInput(std::string bytes, int code) : bytes_(std::move(bytes)), code_(code) {}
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

// Output that takes `room` bytes and then fails with a code; it may pose as a
// terminal to show when each line is passed on.
class LimitedOutput : public TConsoleOutput {
 public:
  LimitedOutput(size_t room, int code, bool interactive = false)
      : room_(room), code_(code), interactive_(interactive) {}
  bool Write(const char* buffer, size_t count, int& error) override {
    ++writes;
    if (count > room_) {
      error = code_;
      return false;
    }
    room_ -= count;
    bytes.append(buffer, count);
    return true;
  }
  bool Interactive() const override { return interactive_; }

  std::string bytes;
  int writes = 0;

 private:
  size_t room_;
  int code_;
  bool interactive_;
};

// A console over a byte string, run with input pieces of every size from one
// byte up, so that reads ending mid-line are covered.
class ConsoleTest : public testing::TestWithParam<size_t> {
 protected:
  TConsole& Over(std::string bytes) {
    input_ = std::make_unique<TStringInput>(std::move(bytes), GetParam());
    console_ = std::make_unique<TConsole>(*input_, output_);
    return *console_;
  }

  TStringOutput output_;
  std::unique_ptr<TStringInput> input_;
  std::unique_ptr<TConsole> console_;
};

INSTANTIATE_TEST_SUITE_P(Pieces, ConsoleTest, testing::Values(1, 2, 3, 4096));

TEST_P(ConsoleTest, CharactersComeOneAtATimeWithTheLineEnd) {
  TConsole& c = Over("d\r\nx");
  EXPECT_EQ(c.ReadChar(), 'd');
  EXPECT_EQ(c.ReadChar(), '\r');
  EXPECT_EQ(c.ReadChar(), '\n');
  EXPECT_EQ(c.ReadChar(), 'x');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.ReadChar(), kEndOfFile);
}

TEST_P(ConsoleTest, ByteTwentySixIsTheEndForEveryReadButText) {
  TConsole& c = Over("ab\x1a" "cd\r\nef\n");
  EXPECT_EQ(c.ReadChar(), 'a');
  EXPECT_EQ(c.ReadChar(), 'b');
  EXPECT_EQ(c.ReadChar(), kEndOfFile);
  c.SkipLine();
  EXPECT_EQ(c.ReadIntegerLine(), 0);
  EXPECT_EQ(c.ReadChar(), kEndOfFile);
  // A text answer consumes the 26; its skip then takes the rest of the line.
  EXPECT_EQ(c.ReadTextLine(), "");
  EXPECT_EQ(c.ReadChar(), 'e');
}

TEST_P(ConsoleTest, SkipTakesTheRestOfTheLineOrTheWholeNextLine) {
  TConsole& c = Over("abc\r\ndef\nx\ny\n");
  EXPECT_EQ(c.ReadChar(), 'a');
  c.SkipLine();  // "bc\r\n"
  EXPECT_EQ(c.ReadChar(), 'd');
  c.SkipLine();  // "ef\n"
  EXPECT_EQ(c.ReadChar(), 'x');
  EXPECT_EQ(c.ReadChar(), '\n');
  c.SkipLine();  // nothing left of the line: the whole "y\n"
  EXPECT_EQ(c.ReadChar(), kEndOfFile);
  c.SkipLine();  // at the end it returns at once
}

TEST_P(ConsoleTest, CarriageReturnWithoutLineFeedEndsNoLine) {
  TConsole& c = Over("a\rb\r\nc\r\rd\ne");
  EXPECT_EQ(c.ReadTextLine(), "ab");
  EXPECT_EQ(c.ReadTextLine(), "cd");
  EXPECT_EQ(c.ReadChar(), 'e');
}

TEST_P(ConsoleTest, TextAnswersKeepEveryByte) {
  std::string longLine(300, 'x');
  TConsole& c = Over("  Jan \r\n\t\xb3\xa5 \n" + longLine + "\r\n\r\nlast");
  EXPECT_EQ(c.ReadTextLine(), "  Jan ");
  EXPECT_EQ(c.ReadTextLine(), "\t\xb3\xa5 ");
  EXPECT_EQ(c.ReadTextLine(), longLine);
  EXPECT_EQ(c.ReadTextLine(), "");
  EXPECT_EQ(c.ReadTextLine(), "last");
  EXPECT_EQ(c.ReadTextLine(), "");
}

TEST_P(ConsoleTest, PagerAnswerTakesItsLineWhateverTheLineEnd) {
  TConsole& c = Over("\np\n\r\nP\r\n p\nx");
  EXPECT_EQ(c.ReadCharAndSkip(), '\n');  // a bare LF has ended its line
  EXPECT_EQ(c.ReadCharAndSkip(), 'p');
  EXPECT_EQ(c.ReadCharAndSkip(), '\r');
  EXPECT_EQ(c.ReadCharAndSkip(), 'P');
  EXPECT_EQ(c.ReadCharAndSkip(), ' ');
  EXPECT_EQ(c.ReadChar(), 'x');
}

TEST_P(ConsoleTest, IntegerAnswers) {
  TConsole& c = Over("2010\n\r\n   \n\t 2011 and more\n" + std::string(32, '0') + "1999\n$1F\nk");
  EXPECT_EQ(c.ReadIntegerLine(), 2010);
  EXPECT_EQ(c.ReadIntegerLine(), 2011);  // blank lines are no answer
  EXPECT_EQ(c.ReadIntegerLine(), 0);     // the token ends after 32 characters
  EXPECT_EQ(c.ReadIntegerLine(), 31);
  EXPECT_EQ(c.ReadChar(), 'k');
  EXPECT_EQ(c.ReadIntegerLine(), 0);     // end of input
}

TEST_P(ConsoleTest, MalformedAnswersFailAfterTheirLine) {
  for (const char* answer : {"2010abc", "12.5", "1e3", "+", "$", "0x", "2147483648"}) {
    TConsole& c = Over(std::string(answer) + " rest\r\nk");
    EXPECT_THROW_MSG(c.ReadIntegerLine(), EInOutError, "Invalid numeric input") << answer;
    EXPECT_EQ(c.ReadChar(), 'k') << answer;
  }
  TConsole& c = Over("180,5\nk\n1e400 x\nk\n-1e400\n1e-400\n");
  EXPECT_THROW_MSG(c.ReadNumberLine(), EInOutError, "Invalid numeric input");
  EXPECT_EQ(c.ReadChar(), 'k');
  c.SkipLine();
  EXPECT_THROW_MSG(c.ReadNumberLine(), EOverflow, "Floating point overflow");
  EXPECT_EQ(c.ReadChar(), 'k');
  c.SkipLine();
  EXPECT_THROW_MSG(c.ReadNumberLine(), EOverflow, "Floating point overflow");
  EXPECT_EQ(c.ReadNumberLine(), 0.0);
  EXPECT_EQ(c.ReadNumberLine(), 0.0);  // end of input
}

TEST_P(ConsoleTest, NumberAnswers) {
  TConsole& c = Over("180.5\n.5\n5.\n1e2\n1E+2\n-0\n" + std::string(64, '1') + "9\n");
  for (double expected : {180.5, 0.5, 5.0, 100.0, 100.0}) EXPECT_EQ(c.ReadNumberLine(), expected);
  double negativeZero = c.ReadNumberLine();
  EXPECT_EQ(negativeZero, 0.0);
  EXPECT_TRUE(std::signbit(negativeZero));
  EXPECT_DOUBLE_EQ(c.ReadNumberLine(), 1.1111111111111111e63);  // 64 characters, the 9 skipped
}

TEST(ConsoleOutput, LinesEndInCrLfAndWaitForAFlushUnlessInteractive) {
  TStringInput input("");
  LimitedOutput held(1000, 0);
  TConsole c(input, held);
  c.WriteLine("abc");
  c.WriteEmptyLine();
  EXPECT_EQ(held.bytes, "");
  c.Flush();
  EXPECT_EQ(held.bytes, "abc\r\n\r\n");

  LimitedOutput terminal(1000, 0, true);
  TConsole t(input, terminal);
  t.WriteLine("abc");
  EXPECT_EQ(terminal.bytes, "abc\r\n");
  t.WriteLine("d");
  EXPECT_EQ(terminal.writes, 2);
}

TEST(ConsoleOutput, HeldOutputGoesOutBeforeTheConsoleWaits) {
  TStringInput input("x");
  LimitedOutput output(1000, 0);
  TConsole c(input, output);
  c.WriteLine("Podaj imie pracownika:");
  c.ReadChar();
  EXPECT_EQ(output.bytes, "Podaj imie pracownika:\r\n");
}

TEST(ConsoleOutput, FailedWriteRaisesItsCode) {
  TStringInput input("");
  LimitedOutput terminal(3, 32, true);
  TConsole c(input, terminal);
  EXPECT_THROW_MSG(c.WriteLine("abcd"), EInOutError, "I/O error 32");
  c.Check();  // the check cleared the pending code
}

TEST(ConsoleInput, FailedReadRaisesItsCodeAndDeliversTheEndResult) {
  struct Case {
    int code;
    const char* message;
  };
  for (Case k : std::vector<Case>{{2, "File not found"}, {3, "Invalid filename"},
                                   {4, "Too many open files"}, {5, "File access denied"},
                                   {100, "Read beyond end of file"}, {kDiskFullCode, "Disk full"},
                                   {kInputNotOpenCode, "I/O error 104"}, {21, "I/O error 21"}}) {
    FailingInput input("", k.code);
    TStringOutput output;
    TConsole c(input, output);
    try {
      c.ReadChar();
      ADD_FAILURE() << k.code;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, k.code);
      EXPECT_EQ(e.Message, k.message);
    }
  }
}

TEST(ConsoleInput, FailedReadInsideAnAnswerEndsItFirst) {
  FailingInput input("Jan", 5);
  TStringOutput output;
  TConsole c(input, output);
  EXPECT_THROW_MSG(c.ReadTextLine(), EInOutError, "File access denied");
}

}  // namespace
