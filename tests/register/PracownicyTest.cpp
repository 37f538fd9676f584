/*
 * Runs TPracownicy against a real data file in a temporary folder, with a console made of
 * in-memory input and output. Constructing the register loads the file and takes hold of its path;
 * ZapiszPlik writes the list back, and the end of the object's scope lets the path go. Tests
 * therefore close the register's block before they read the result or open the path again. The
 * journal test also rebuilds a list from the data file and the journal.
 */
#include "register/PlikDanych.h"
#include "register/Pracownicy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/CodePage.h"
#include "support/FakeConsole.h"
#include "support/Matchers.h"
#include "support/TempFolder.h"

namespace {

// One employee in 53 bytes: a 5-byte head, a 47-byte entry and the zero that ends the list. The
// length is explicit because the text holds zero bytes, at which a plain literal would stop. The
// year is little-endian, DA 07 being 0x07DA = 2010.
const std::string kJan(
    "TPF0\x01\x01\x06\x0ATPracownik\x01\x05\x00\x00\x00\x00\x00\x00\x00\xA0\x06\x40"
    "\x06\x03Jan\x06\x08Kowalski\x03\xDA\x07\x02\x00\x00\x00\x00",
    53);

class PracownicyTest : public testing::Test {
 protected:
  // console_ is built from input_ and output_, so it must stay declared after them, as path_ must
  // after folder_.
  PracownicyTest() : console_(input_, output_, TCodePage::Windows1250()) {}

  TempFolder folder_;
  std::string path_ = folder_.File("dane.dat");
  TStringInput input_{""};
  TStringOutput output_;
  TConsole console_;
};

TEST_F(PracownicyTest, MissingFileGivesAnEmptyRegister) {
  TPracownicy rejestr(path_, console_);
  EXPECT_EQ(rejestr.NazwaPliku, path_);
  EXPECT_EQ(rejestr.Lista->Count(), 0);
  EXPECT_THROW_MSG(rejestr.Lista->Items(0), EListError, "List index out of bounds (0)");
}

TEST_F(PracownicyTest, LoadsAndSavesTheSameBytes) {
  TempFolder::Write(path_, kJan);
  {
    TPracownicy rejestr(path_, console_);
    ASSERT_EQ(rejestr.Lista->Count(), 1);
    const auto p = rejestr.Lista->Items(0);
    EXPECT_EQ(p->IloscGodzin, 160.0);
    EXPECT_EQ(p->Dane->Imie, "Jan");
    EXPECT_EQ(p->Dane->Nazwisko, "Kowalski");
    EXPECT_EQ(p->Dane->RokZatrudnienia, 2010);
    EXPECT_EQ(p->Forma, fzUmowaOPrace);
    // Empties the file behind the loaded register, so that the final comparison passes only if the
    // bytes were written again from memory.
    TempFolder::Write(path_, "");
    rejestr.ZapiszPlik();
  }
  EXPECT_EQ(TempFolder::Read(path_), kJan);
}

TEST_F(PracownicyTest, LargeRegisterLoadsAndSavesTheSameBytes) {
  // 14 MB: the bytes and the positions take huge pages, and the save starts
  // the writeback of its data a few times on its way.
  TListaPracownikow lista(TCodePage::Windows1250());
  for (int32_t i = 0; i < 250'000; ++i) {
    const std::string n = std::to_string(i);
    // For i = 7 this gives "Jan7", a last name starting with the non-ASCII byte A3, year 1967, 3.5
    // hours and form 1.
    lista.Add(std::make_unique<TPracownik>(
        std::make_unique<TDaneOPracwoniku>("Jan" + n, i % 7 == 0 ? "\xA3uk" + n : "Kowalski",
                                           1960 + i % 70),
        (i % 501) / 2.0, static_cast<TFormaZatrudnienia>(i % 2)));
  }
  ZapiszPlikDanych(path_, lista);
  const std::string bytes = TempFolder::Read(path_);
  ASSERT_GT(bytes.size(), 12u << 20);
  {
    TPracownicy rejestr(path_, console_);
    ASSERT_EQ(rejestr.Lista->Count(), lista.Count());
    EXPECT_EQ(rejestr.Lista->Items(249'999)->Dane->Imie, "Jan249999");
    TempFolder::Write(path_, "");
    rejestr.ZapiszPlik();
  }
  // Compared as a bool, so a mismatch does not print megabytes of bytes.
  EXPECT_TRUE(TempFolder::Read(path_) == bytes);
}

TEST_F(PracownicyTest, HoldsItsFileFromBeforeTheLoadToAfterTheSave) {
  const std::string refused = "Cannot open file \"" + path_ +
                              "\". The process cannot access the file because it is being used "
                              "by another process";
  {
    TPracownicy first(path_, console_);  // no file yet
    EXPECT_THROW_MSG(TPracownicy(path_, console_), EFOpenError, refused);
    first.ZapiszPlik();
    // Saving must not release the hold; only the end of the block does, which lets the next
    // register open.
    EXPECT_THROW_MSG(TPracownicy(path_, console_), EFOpenError, refused);
  }
  TPracownicy next(path_, console_);
  EXPECT_EQ(next.Lista->Count(), 0);
}

TEST_F(PracownicyTest, FailedLoadReachesTheCallerUnchanged) {
  // Two whole employees, then the file ends inside the third.
  std::string damaged =
      kJan.substr(0, 5) + kJan.substr(5, 47) + kJan.substr(5, 47) + kJan.substr(5, 20);
  // The cut entry keeps 20 of its 47 bytes: 13 up to the class name's end, the record's tag, the
  // hours' tag and five of their ten bytes.
  TempFolder::Write(path_, damaged);
  EXPECT_THROW_MSG(TPracownicy(path_, console_), EReadError, "Stream read error");
  EXPECT_EQ(TempFolder::Read(path_), damaged);
}

// Output that looks at the journal on the disk at each write: what it held
// when each piece of the screens left the program.
struct JournalWatchingOutput : TConsoleOutput {
  // Pairs each write with the journal's content at that moment, read before the write returns.
  JournalWatchingOutput(std::string journal, bool terminal)
      : journal_(std::move(journal)), terminal_(terminal) {}
  bool Write(const char* buffer, size_t count, int&) override {
    writes.push_back({std::string(buffer, count), TempFolder::Read(journal_)});
    return true;
  }
  bool Interactive() const override { return terminal_; }
  struct TWrite {
    std::string bytes, journal;
  };
  std::vector<TWrite> writes;

 private:
  std::string journal_;
  bool terminal_;
};

struct TypedInput : TStringInput {
  TypedInput(std::string bytes, bool typed) : TStringInput(std::move(bytes)), typed_(typed) {}
  bool Interactive() const override { return typed_; }
  bool typed_;
};

TEST_F(PracownicyTest, AChangeIsInTheJournalBeforeAnyByteOfItsConfirmationLeaves) {
  // Typed or piped, to a terminal or a file, the answers of the dialogue all
  // waiting at once.
  for (bool typed : {false, true}) {
    for (bool terminal : {false, true}) {
      TypedInput input("d\r\nA\r\nB\r\n2010\r\n1\r\n1\r\n", typed);
      JournalWatchingOutput output(SciezkaDziennika(path_), terminal);
      TConsole console(input, output, TCodePage::Windows1250());
      {
        TPracownicy rejestr(path_, console);
        // Takes the leading d, so that the dialogue's first answer is A.
        console.ReadChar();
        rejestr.DodajPracownika();
        console.Flush();
      }
      // The confirmation begins with its clear screen, a write of its own
      // on a terminal; from there on, the journal holds the new employee.
      size_t at = 0;
      while (at < output.writes.size() &&
             output.writes[at].bytes.find("Nowy pracownik zostal dodany") == std::string::npos) {
        ++at;
      }
      const bool confirmed = at < output.writes.size();
      if (terminal && confirmed) --at;
      for (; at < output.writes.size(); ++at) {
        // A text tag, length 1, then the name. The literal is split because A is a hex digit and
        // would join the escape as 0x1A.
        EXPECT_NE(output.writes[at].journal.find("\x06\x01"
                                                 "A"),
                  std::string::npos)
            << typed << terminal << at;
      }
      EXPECT_TRUE(confirmed);
      TListaPracownikow lista(TCodePage::Windows1250());
      TDziennik dziennik(path_, TCodePage::Windows1250());
      WczytajPlikDanych(path_, lista);
      // The test itself never calls ZapiszPlik, so the employee has to come back through the load
      // followed by the journal's recovery.
      dziennik.Odzyskaj(lista);
      ASSERT_EQ(lista.Count(), 1);
      EXPECT_EQ(lista.Items(0)->Dane->Imie, "A");
      // All four combinations share path_; a journal left behind would carry this employee into
      // the next one.
      std::remove(SciezkaDziennika(path_).c_str());
    }
  }
}

TEST_F(PracownicyTest, ScreenHelpers) {
  TPracownicy rejestr(path_, console_);
  rejestr.CzyscEkran();
  console_.Flush();
  EXPECT_EQ(output_.Bytes, std::string(51 * 2, '\0').replace(0, 102, [] {
    std::string s;
    for (int i = 0; i < 51; ++i) s += "\r\n";
    return s;
  }()));
  output_.Bytes.clear();
  rejestr.BladWyswietlania();
  console_.Flush();
  // Skips the cleared screen's 51 line ends of two bytes each, 102 in all.
  EXPECT_EQ(output_.Bytes.substr(102),
            "\r\n\r\nNie udalo sie wyswietlic informacji o pracowniku !!!\r\n\r\n");
}

}  // namespace
