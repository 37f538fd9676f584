/*
 * Runs the program's top level in process, with strings in place of the console and a temporary
 * folder for the data file. Program loads the register, runs the menu and saves; PokazLinie only
 * prints given lines; both return 0 or 1 and hand the text of an escaped exception to a callback.
 * Here that callback collects into one string shared by the tests, so a test must clear it before
 * the call whose reports it examines. The report text and the answers to command-line arguments
 * are also checked on their own.
 */
#include "main/Program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/Argumenty.h"
#include "support/FakeConsole.h"
#include "support/TempFolder.h"

namespace {

std::string reported;
// Appends rather than replaces, so an unexpected second report would also show up in the
// comparison.
void Capture(std::string_view text) { reported += text; }

// The address is padded to eight capital hex digits. A full stop is added to the message unless it
// already ends in one or is empty, and the whole report is cut at 1024 characters.
TEST(Program, ReportText) {
  EXPECT_EQ(TekstRaportu("EListError", "List index out of bounds (5)", 0x1A2B3, "x.exe"),
            "Exception EListError in module x.exe at 0001A2B3.\r\n"
            "List index out of bounds (5).\r\n");
  EXPECT_EQ(TekstRaportu("Exception", "Koniec.", 0xFFFFFFFF, "p"),
            "Exception Exception in module p at FFFFFFFF.\r\nKoniec.\r\n");
  EXPECT_EQ(TekstRaportu("Exception", "", 0, "p"),
            "Exception Exception in module p at 00000000.\r\n\r\n");
  std::string cut = TekstRaportu("EFOpenError", std::string(2000, 'x'), 0, "p");
  EXPECT_EQ(cut.size(), 1024u);
}

// The data file does not exist yet, and the session must still start and end with 0. The input
// adds one worker through d and leaves through z; the file size then shows that the register was
// saved on the way out.
TEST(Program, WholeSessionInProcess) {
  TempFolder folder;
  std::string path = folder.File("dane.dat");
  TStringInput input("d\r\nJan\r\nKowalski\r\n2010\r\n160\r\n1\r\n\r\nz\r\n");
  TStringOutput output;
  reported.clear();
  EXPECT_EQ(Program(path, input, output, TCodePage::Windows1250(), "pracownicy", Capture), 0);
  EXPECT_EQ(reported, "");
  EXPECT_EQ(TempFolder::Read(path).size(), 53u);
  EXPECT_NE(output.Bytes.find("Nowy pracownik zostal dodany do listy\r\n"), std::string::npos);
}

TEST(Program, WithoutTheExecutablesFolderTheLoadFailsNamingTheFileAlone) {
  TStringInput input("d\r\nJan\r\nKowalski\r\n2010\r\n160\r\n1\r\n\r\nz\r\n");
  TStringOutput output;
  reported.clear();
  // Remembers whether the working folder already has such a file, so the test holds in either case
  // and only notices one being created.
  const bool before = std::filesystem::exists("dane.dat");
  EXPECT_EQ(Program("", input, output, TCodePage::Windows1250(), "pracownicy", Capture), 1);
  EXPECT_EQ(output.Bytes, "");
  // The search starts at the full stop ending the report's first line, which leaves out the
  // address that varies between builds.
  EXPECT_NE(reported.find(".\r\nCannot open file \"dane.dat\". No such file or directory.\r\n"),
            std::string::npos);
  EXPECT_EQ(std::filesystem::exists("dane.dat"), before);  // none made in the working folder
}

TEST(Program, EscapingFailureSkipsTheSave) {
  TempFolder folder;
  std::string path = folder.File("dane.dat");
  TStringInput input("d\r\nJan\r\nKowalski\r\n2010\r\n160\r\n1\r\n\r\nz\r\n");
  // A terminal that fails for good inside the add dialogue's screens.
  TLimitedOutput output({.room = 2000, .code = 32, .interactive = true});
  reported.clear();
  EXPECT_EQ(Program(path, input, output, TCodePage::Windows1250(), "pracownicy", Capture), 1);
  EXPECT_EQ(TempFolder::Read(path), "<none>");
  EXPECT_NE(reported.find("Exception EInOutError in module pracownicy at "), std::string::npos);
  // TekstRaportu ends its text with one line break, so the second one here is an empty line after
  // the report.
  EXPECT_NE(reported.find(".\r\nI/O error 32.\r\n\r\n"), std::string::npos);
}

// An answer comes only when the sole argument matches exactly, including its case. No value means
// that the caller should go on to the menu, which is different from an answer without lines.
TEST(Program, AnswersHelpAndVersionAloneAndNothingElse) {
  const std::string sciezka = "/home/jan/kadry/dane.dat";
  const auto wersja = OdpowiedzNaArgumenty({"--version"}, sciezka);
  ASSERT_TRUE(wersja.has_value());
  EXPECT_EQ(*wersja, std::vector<std::string>{"pracownicy " PRACOWNICY_VERSION});
  const auto pomoc = OdpowiedzNaArgumenty({"--help"}, sciezka);
  ASSERT_TRUE(pomoc.has_value());
  EXPECT_EQ(pomoc->front(), "Uzycie: pracownicy [--help | --version]");
  EXPECT_NE(std::find(pomoc->begin(), pomoc->end(), "  " + sciezka), pomoc->end());
  for (const std::string& linia : *pomoc) {
    // Help must fit an 80-column screen and use printable ASCII, which reads the same in the code
    // pages used here. The data path is one of the lines, so the sample path has to be short
    // enough too.
    EXPECT_LE(linia.size(), 80u) << linia;
    for (char c : linia) EXPECT_TRUE(c >= ' ' && c <= '~') << linia;
  }
  // The menu runs for every other command line, as it always has.
  const std::vector<std::vector<std::string>> menu = {
      {},
      {"--help", "--version"},
      {"--version", "x"},
      {"-h"},
      {"help"},
      {"--HELP"},
      {"--help="},
      {""},
      {"-v"},
  };
  for (const auto& argumenty : menu) {
    EXPECT_EQ(OdpowiedzNaArgumenty(argumenty, sciezka), std::nullopt) << argumenty.size();
  }
}

// An empty path stands for an unknown folder, and help then explains this instead of showing a
// blank path. The search compares complete lines, so rewrapping the text would fail here.
TEST(Program, HelpWithoutTheExecutablesFolderSaysSo) {
  const auto pomoc = OdpowiedzNaArgumenty({"--help"}, "");
  ASSERT_TRUE(pomoc.has_value());
  EXPECT_NE(std::find(pomoc->begin(), pomoc->end(),
                      "Nie mozna ustalic folderu tego programu, w ktorym lezy jego"),
            pomoc->end());
}

TEST(Program, LinesShownAsScreenLinesAndAFailingOutputReported) {
  TStringInput input("z\r\n");
  TStringOutput output;
  reported.clear();
  EXPECT_EQ(PokazLinie({"pracownicy 1.1.0", "", "x"}, input, output, TCodePage::Windows1250(),
                       "pracownicy", Capture),
            0);
  EXPECT_EQ(output.Bytes, "pracownicy 1.1.0\r\n\r\nx\r\n");
  EXPECT_EQ(reported, "");
  // With no room at all the first write fails. reported needs no clearing before this call, since
  // the check above has just shown it to be empty.
  TLimitedOutput full({.room = 0, .code = 28, .interactive = false});
  EXPECT_EQ(PokazLinie({"pracownicy 1.1.0"}, input, full, TCodePage::Windows1250(), "pracownicy",
                       Capture),
            1);
  EXPECT_NE(reported.find("Exception EInOutError in module pracownicy at "), std::string::npos);
  EXPECT_NE(reported.find(".\r\nI/O error 28.\r\n\r\n"), std::string::npos);
}

}  // namespace
