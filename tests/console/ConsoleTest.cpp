/*
 * Checks how TConsole turns a byte stream into characters, text lines, integers and numbers, and
 * how it holds, filters and passes on what is written. The parameterized tests build their console
 * through Over on a byte string cut into pieces of a given size, so one expectation has to hold
 * wherever a read happens to end. The output tests use a sink with limited room and an interactive
 * switch, since a terminal gets each line at once while other outputs hold it back. The last tests
 * attach a wait listener and compare its calls with the bytes or writes that had gone out by then.
 */
#include "console/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "support/FakeConsole.h"
#include "support/Matchers.h"

namespace {

// A console over a byte string, run with input pieces of every size from one
// byte up, so that reads ending mid-line are covered.
class ConsoleTest : public testing::TestWithParam<size_t> {
 protected:
  // Each call replaces the input and the console, so a test can start over with new bytes; a
  // reference from an earlier call is dead after that. output_ is shared by the calls.
  TConsole& Over(std::string bytes) {
    input_ = std::make_unique<TStringInput>(std::move(bytes), GetParam());
    console_ = std::make_unique<TConsole>(*input_, output_, TCodePage::Windows1250());
    return *console_;
  }

  // Members are destroyed in reverse order, so the console goes before the input and output it was
  // built on.
  TStringOutput output_;
  std::unique_ptr<TStringInput> input_;
  std::unique_ptr<TConsole> console_;
};

// Size 1 splits every CR LF pair, 2 and 3 move the splits to other places, and 4096 exceeds every
// input built here, so nothing is split.
INSTANTIATE_TEST_SUITE_P(Pieces, ConsoleTest, testing::Values(1, 2, 3, 4096));

TEST_P(ConsoleTest, CharactersComeOneAtATimeWithTheLineEnd) {
  TConsole& c = Over("d\r\nx");
  EXPECT_EQ(c.ReadChar(), 'd');
  EXPECT_EQ(c.ReadChar(), '\r');
  EXPECT_EQ(c.ReadChar(), '\n');
  EXPECT_EQ(c.ReadChar(), 'x');
  // The end is repeatable: further reads give kEndOfFile again and do not fail.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.ReadChar(), kEndOfFile);
}

TEST_P(ConsoleTest, ByteTwentySixIsTheEndForEveryReadButText) {
  // The literal is broken after \x1a because a hex escape takes all hex digits that follow, and c
  // and d would become part of it.
  TConsole& c = Over(
      "ab\x1a"
      "cd\r\nef\n");
  EXPECT_EQ(c.ReadChar(), 'a');
  EXPECT_EQ(c.ReadChar(), 'b');
  // The 26 is reported as the end but stays unread, so the skip, the integer read and the next
  // ReadChar all stop at it again. The integer read then gives 0, as it does at the real end.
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
  // A lone CR is also left out of the text: "a\rb" is read as "ab", and both CRs of "c\r\rd"
  // vanish.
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
  // The last line counts without a line end. After it an empty string comes back, the same result
  // as for the empty line before, so the text alone does not tell the end from an empty answer.
  EXPECT_EQ(c.ReadTextLine(), "last");
  EXPECT_EQ(c.ReadTextLine(), "");
}

TEST_P(ConsoleTest, PagerAnswerTakesItsLineWhateverTheLineEnd) {
  TConsole& c = Over("\np\n\r\nP\r\n p\nx");
  EXPECT_EQ(c.ReadCharAndSkip(), '\n');  // a bare LF has ended its line
  EXPECT_EQ(c.ReadCharAndSkip(), 'p');
  // An empty CR LF line answers with its CR; the skip then takes the LF, so the next answer starts
  // at 'P'.
  EXPECT_EQ(c.ReadCharAndSkip(), '\r');
  EXPECT_EQ(c.ReadCharAndSkip(), 'P');
  EXPECT_EQ(c.ReadCharAndSkip(), ' ');
  EXPECT_EQ(c.ReadChar(), 'x');
}

TEST_P(ConsoleTest, IntegerAnswers) {
  // The third answer is 32 zeros followed by 1999. Without the cut at 32 characters it would read
  // as 1999 and not 0; the cut-off digits go with the rest of the line.
  TConsole& c = Over("2010\n\r\n   \n\t 2011 and more\n" + std::string(32, '0') + "1999\n$1F\nk");
  EXPECT_EQ(c.ReadIntegerLine(), 2010);
  EXPECT_EQ(c.ReadIntegerLine(), 2011);  // blank lines are no answer
  EXPECT_EQ(c.ReadIntegerLine(), 0);     // the token ends after 32 characters
  // A dollar sign starts a hexadecimal number: $1F is 1 x 16 + 15 = 31.
  EXPECT_EQ(c.ReadIntegerLine(), 31);
  EXPECT_EQ(c.ReadChar(), 'k');
  EXPECT_EQ(c.ReadIntegerLine(), 0);  // end of input
}

TEST_P(ConsoleTest, MalformedAnswersFailAfterTheirLine) {
  // A sign or prefix without digits is malformed, and 2147483648 is 2^31, one more than a signed
  // 32-bit integer holds; it gets the same error.
  for (const char* answer : {"2010abc", "12.5", "1e3", "+", "$", "0x", "2147483648"}) {
    TConsole& c = Over(std::string(answer) + " rest\r\nk");
    EXPECT_THROW_MSG(c.ReadIntegerLine(), EInOutError, "Invalid numeric input") << answer;
    // The rest of the line is taken before the error is raised, so whoever catches it can go on
    // with the next line.
    EXPECT_EQ(c.ReadChar(), 'k') << answer;
  }
  TConsole& c = Over("180,5\nk\n1e400 x\nk\n-1e400\n1e-400\n");
  EXPECT_THROW_MSG(c.ReadNumberLine(), EInOutError, "Invalid numeric input");
  EXPECT_EQ(c.ReadChar(), 'k');
  // Reading 'k' left its LF behind; the skip takes it so that the next read starts at "1e400".
  c.SkipLine();
  EXPECT_THROW_MSG(c.ReadNumberLine(), EOverflow, "Floating point overflow");
  EXPECT_EQ(c.ReadChar(), 'k');
  c.SkipLine();
  EXPECT_THROW_MSG(c.ReadNumberLine(), EOverflow, "Floating point overflow");
  // Too small is no error: 1e-400 becomes 0, while 1e400 overflows with either sign.
  EXPECT_EQ(c.ReadNumberLine(), 0.0);
  EXPECT_EQ(c.ReadNumberLine(), 0.0);  // end of input
}

TEST_P(ConsoleTest, NumberAnswers) {
  TConsole& c = Over("180.5\n.5\n5.\n1e2\n1E+2\n-0\n" + std::string(64, '1') + "9\n");
  for (double expected : {180.5, 0.5, 5.0, 100.0, 100.0}) EXPECT_EQ(c.ReadNumberLine(), expected);
  double negativeZero = c.ReadNumberLine();
  EXPECT_EQ(negativeZero, 0.0);
  // -0.0 and 0.0 compare equal, so only the sign bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(negativeZero));
  EXPECT_DOUBLE_EQ(c.ReadNumberLine(), 1.1111111111111111e63);  // 64 characters, the 9 skipped
}

TEST(ConsoleOutput, LinesEndInCrLfAndWaitForAFlushUnlessInteractive) {
  TStringInput input("");
  TLimitedOutput held({.room = 1000, .code = 0});
  TConsole c(input, held, TCodePage::Windows1250());
  c.WriteLine("abc");
  c.WriteEmptyLine();
  EXPECT_EQ(held.Bytes, "");
  c.Flush();
  EXPECT_EQ(held.Bytes, "abc\r\n\r\n");

  TLimitedOutput terminal({.room = 1000, .code = 0, .interactive = true});
  TConsole t(input, terminal, TCodePage::Windows1250());
  t.WriteLine("abc");
  EXPECT_EQ(terminal.Bytes, "abc\r\n");
  t.WriteLine("d");
  // One write per line: the text and its CR LF leave together.
  EXPECT_EQ(terminal.Writes, 2);
}

TEST(ConsoleOutput, NamesReachATerminalWithoutTheirControlCharacters) {
  // An escape sequence that would set the terminal's title, a bell, a
  // clearing of the screen, DEL and a C1 control; the TAB stays.
  const std::string name =
      "a\x1B]0;x\x07"
      "b\tc\x7F\x1B[2J\r\n";
  const TCodePage latin2("ISO-8859-2");
  // Byte 9B is a control in ISO-8859-2, a printable character in Windows-1250 and a mere
  // continuation byte in the UTF-8 pair C5 9B, so the filter has to judge characters of the code
  // page, not bytes.
  const struct {
    const char* name;
    const TCodePage& codePage;
    std::string c1;     // a C1 control in the code page
    std::string plain;  // a letter of the same bytes or range that stays
  } cases[] = {
      {"Windows-1250", TCodePage::Windows1250(), "\x81", "\x9B\x8C"},
      {"UTF-8", TCodePage::Utf8(), "\xC2\x9B", "\xC5\x9B\xE2\x80\x9B"},
      {"ISO-8859-2", latin2, "\x9B", "\xA3\xB3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = name + c.c1 + c.plain;
    TStringInput input("");
    TLimitedOutput terminal({.room = 1000, .code = 0, .interactive = true});
    TConsole t(input, terminal, c.codePage);
    t.WriteLine({"Imie: ", TConsole::Name(text), " \x1B!"});
    // Each control becomes one question mark. The three marks before the plain letters are CR, LF
    // and the C1 control, which counts once even where UTF-8 spends two bytes on it.
    EXPECT_EQ(terminal.Bytes, "Imie: a?]0;x?b\tc??[2J???" + c.plain + " \x1B!\r\n")
        << "the program's own texts go as they are";
    TLimitedOutput piped({.room = 1000, .code = 0});
    TConsole p(input, piped, c.codePage);
    p.WriteLine({"Imie: ", TConsole::Name(text)});
    p.Flush();
    EXPECT_EQ(piped.Bytes, "Imie: " + text + "\r\n") << "elsewhere every byte as it is";
  }
}

TEST(ConsoleOutput, HeldOutputGoesOutBeforeTheConsoleWaits) {
  TStringInput input("x");
  TLimitedOutput output({.room = 1000, .code = 0});
  TConsole c(input, output, TCodePage::Windows1250());
  c.WriteLine("Podaj imie pracownika:");
  // Nobody calls Flush and the output is not interactive, yet the prompt must be out once the read
  // has had to wait.
  c.ReadChar();
  EXPECT_EQ(output.Bytes, "Podaj imie pracownika:\r\n");
}

TEST(ConsoleOutput, FailedWriteRaisesItsCode) {
  TStringInput input("");
  TLimitedOutput terminal({.room = 3, .code = 32, .interactive = true});
  TConsole c(input, terminal, TCodePage::Windows1250());
  EXPECT_THROW_MSG(c.WriteLine("abcd"), EInOutError, "I/O error 32");
  c.Check();  // the check cleared the pending code
}

TEST(ConsoleInput, FailedReadRaisesItsCodeAndDeliversTheEndResult) {
  struct Case {
    int code;
    const char* message;
  };
  // Some codes have a wording of their own; the others fall back to "I/O error" and the number.
  for (Case k : std::vector<Case>{{2, "File not found"},
                                  {3, "Invalid filename"},
                                  {4, "Too many open files"},
                                  {5, "File access denied"},
                                  {100, "Read beyond end of file"},
                                  {kDiskFullCode, "Disk full"},
                                  {kInputNotOpenCode, "I/O error 104"},
                                  {21, "I/O error 21"}}) {
    SCOPED_TRACE(k.code);
    TFailingInput input("", k.code);
    TStringOutput output;
    TConsole c(input, output, TCodePage::Windows1250());
    EXPECT_THROW_MSG(c.ReadChar(), EInOutError, k.message);
    TFailingInput again("", k.code);  // the same failure, for its code
    TConsole d(again, output, TCodePage::Windows1250());
    EXPECT_THAT([&] { d.ReadChar(); },
                testing::Throws<EInOutError>(testing::Field(&EInOutError::ErrorCode, k.code)));
  }
}

TEST(ConsoleInput, FailedReadInsideAnAnswerEndsItFirst) {
  TFailingInput input("Jan", 5);
  TStringOutput output;
  TConsole c(input, output, TCodePage::Windows1250());
  // The three letters that arrived before the failure are not returned as an answer; the error
  // takes their place.
  EXPECT_THROW_MSG(c.ReadTextLine(), EInOutError, "File access denied");
}

}  // namespace

namespace {

// Notes each call of its work and what the output had taken by then.
struct RecordingListener : TWaitListener {
  explicit RecordingListener(const TStringOutput& output) : output_(output) {}
  bool HasWork() const override { return work; }
  void BeforeOutput() override {
    outputs.push_back(output_.Bytes.size());
    // Work done once is gone, so HasWork keeps the other hook from being called for it again.
    work = false;
  }
  void BeforeWait() override {
    waits.push_back(output_.Bytes.size());
    work = false;
  }
  bool work = true;
  std::vector<size_t> outputs, waits;
  const TStringOutput& output_;
};

TEST(ConsoleWaitTest, TheListenerWorksBeforeAWaitAndBeforeTheHeldOutputGoesOut) {
  for (bool ready : {false, true}) {
    TStringInput input("a\r\n");
    // Without ready input the read waits: BeforeWait sees 0 bytes written, so it runs ahead of the
    // held prompt, and no BeforeOutput follows because the work is done.
    input.SetReady(ready);
    TStringOutput output;
    TConsole console(input, output, TCodePage::Windows1250());
    RecordingListener listener(output);
    console.SetWaitListener(&listener);
    console.WriteLine("prompt");
    EXPECT_EQ(console.ReadChar(), 'a');
    // Bytes that wait make no wait: the work is left for the output.
    EXPECT_EQ(listener.waits, ready ? std::vector<size_t>{} : std::vector<size_t>{0});
    EXPECT_EQ(listener.outputs, ready ? std::vector<size_t>{0} : std::vector<size_t>{});
    EXPECT_EQ(output.Bytes, "prompt\r\n");
  }
}

TEST(ConsoleWaitTest, TheListenerWorksBeforeEveryByteThatLeaves) {
  // Lines held in the buffer, a piece too large for it, and a line passed
  // on at once to a terminal: the work comes before each write.
  for (bool interactive : {false, true}) {
    TStringInput input("");
    TLimitedOutput output({1 << 30, 0, interactive});
    TConsole console(input, output, TCodePage::Windows1250());
    struct Counting : TWaitListener {
      explicit Counting(const TLimitedOutput& output) : output_(output) {}
      // Work is pending at all times, so no call is left out for lack of it.
      bool HasWork() const override { return true; }
      void BeforeOutput() override { writesBefore.push_back(output_.Writes); }
      void BeforeWait() override {}
      std::vector<int> writesBefore;
      const TLimitedOutput& output_;
    } listener(output);
    console.SetWaitListener(&listener);
    console.WriteLine("one");
    console.WriteLine(std::string(100 * 1024, 'x'));
    console.Flush();
    // For N writes the listener must have noted 0, 1, ... N-1: one call before each write, none
    // missing and none extra. N is taken from the output, since it depends on how the console cuts
    // the data.
    std::vector<int> expected;
    for (int i = 0; i < output.Writes; ++i) expected.push_back(i);
    EXPECT_EQ(listener.writesBefore, expected) << interactive;
    // Without this, a run that wrote nothing would pass by comparing two empty lists.
    EXPECT_GE(output.Writes, 2);
  }
}

TEST(ConsoleWaitTest, TellsWhetherEitherSideIsATerminal) {
  struct TypedInput : TStringInput {
    using TStringInput::TStringInput;
    bool Interactive() const override { return true; }
  } typed("");
  TStringInput piped("");
  TStringOutput file;
  TLimitedOutput terminal({1024, 0, true});
  EXPECT_TRUE(TConsole(typed, file, TCodePage::Windows1250()).InputInteractive());
  EXPECT_FALSE(TConsole(piped, file, TCodePage::Windows1250()).InputInteractive());
  EXPECT_FALSE(TConsole(piped, file, TCodePage::Windows1250()).OutputInteractive());
  EXPECT_TRUE(TConsole(piped, terminal, TCodePage::Windows1250()).OutputInteractive());
}

}  // namespace
