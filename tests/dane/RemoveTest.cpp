/*
 * Runs the remove command on small register files built byte by byte, and compares exit status,
 * output, message and the bytes left on disk. Entry and Register build the contents, Without
 * builds what a removal should leave, and Removed calls Remove and folds a return or an exception
 * into one TRemoveRun that the tests compare whole. The tests work in temporary folders, whose
 * listing also shows a file left behind or created by mistake. They cover removals that succeed,
 * refusals that must leave the bytes alone, and what a save keeps of the file's owner, group and
 * mode.
 */
#include "dane/Remove.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#endif

#include "dane/Errors.h"
#include "platform/Exception.h"
#include "platform/FileLock.h"
#include "support/TaggedBytes.h"
#include "support/TempFolder.h"

namespace {

// An employee's entry as the writer writes it, or with its year in a wider
// form than the writer's, which a save writes anew.
std::string Entry(double godziny, const std::string& imie, const std::string& nazwisko, int16_t rok,
                  int8_t forma, bool szerokiRok = false) {
  // The year is the part that varies: Int16 gives the writer's width and Int32 the wider one, for
  // the same value. The two closing zero bytes need a counted std::string, since a plain literal
  // of them would be taken as empty text.
  return "\x01" + Short("TPracownik") + "\x01" + Ext(godziny) + imie + nazwisko +
         (szerokiRok ? Int32(rok) : Int16(rok)) + Int8(forma) + std::string(2, '\0');
}

// Puts the entries between a fixed head and one zero byte that ends the list. With no entries the
// result is still a readable register: the tests use it as the empty file and as what remains once
// the only employee is gone.
std::string Register(const std::vector<std::string>& entries) {
  std::string bytes = "TPF0\x01";
  for (const std::string& entry : entries) bytes += entry;
  return bytes + std::string(1, '\0');
}

// Two Anna Nowak, and a Polish first name (UTF-8 in the file).
const std::vector<std::string> kPeople = {
    Entry(160, Short("Anna"), Short("Nowak"), 2010, 0),
    Entry(160, Short("Jan"), Short("Kowalski"), 2010, 0),
    Entry(170.5, Short("Anna"), Short("Nowak"), 2012, 1),
    Entry(12.25, Utf8("\xC5\x81ukasz"), Short("Lis"), 1999, 1),
};

// Takes the vector by value, so the erase works on a copy and kPeople stays whole for the next
// case. The index counts from 0 while the command's N counts from 1: removing N = 3 must leave
// Without(kPeople, 2). The index must be below the size, as erasing the end position is undefined.
std::string Without(std::vector<std::string> entries, size_t index) {
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  return Register(entries);
}

// What RunDane makes of the outcome: the exit status, standard output and
// the message of the line on standard error.
struct TRemoveRun {
  int status;
  std::string out;
  std::string err;
  // Compares status, output and message together, so one EXPECT_EQ checks all three.
  bool operator==(const TRemoveRun&) const = default;
};

// GoogleTest uses this operator to print both sides of a failed comparison in readable form.
std::ostream& operator<<(std::ostream& os, const TRemoveRun& run) {
  return os << "{" << run.status << ", \"" << run.out << "\", \"" << run.err << "\"}";
}

// The default FILE is passed on as given, so a test decides whether Remove has one to fall back
// on.
TRemoveRun Removed(const std::vector<std::string>& operands, const TCodePage& codePage,
                   const std::string& defaultFile = {}) {
  std::ostringstream out;
  try {
    const int status = Remove(operands, defaultFile, codePage, out);
    return {status, out.str(), ""};
  } catch (const EUsageError& e) {
    // The output is kept on failure too, so an expected empty `out` also proves that nothing was
    // printed before the refusal.
    return {2, out.str(), e.Message};
  } catch (const ECommandError& e) {
    return {1, out.str(), e.Message};
  } catch (const Exception& e) {
    // This handler stands last, for exceptions that neither handler above takes. Here alone the
    // class name goes in front of the message, as in "EFOpenError: Cannot open file ...".
    return {1, out.str(), std::string(e.ClassName()) + ": " + e.Message};
  }
}

TEST(DaneRemoveTest, RemovesTheEmployeeAtNWhenItCarriesTheNames) {
  // Jan's year takes four bytes here. Removing N = 3 must drop the last entry and also bring Jan's
  // year back to two bytes, while odd[1] keeps its bytes as they are.
  const std::vector<std::string> odd = {
      Entry(160, Short("Jan"), Short("Kowalski"), 2010, 0, true),
      Entry(160, Short("Anna"), Short("Nowak"), 2010, 0),
      Entry(180, Short("Anna"), Short("Nowak"), 1999, 1),
  };
  // The printed line is in the terminal's code page, the file in UTF-8. So the two cases that type
  // \xA3ukasz print \xA3 under Windows-1250 and \xC5\x81 under UTF-8, yet leave the same bytes on
  // disk. N is printed as a number: "002" gives "2.".
  const struct {
    const char* what;
    std::vector<std::string> entries;
    std::vector<std::string> operands;  // FILE follows unless `beside`
    const TCodePage& codePage;
    std::string out;
    std::string saved;
    bool beside = false;  // FILE left to the default
  } cases[] = {
      {"the second of two",
       kPeople,
       {"3", "Anna", "Nowak"},
       TCodePage::Utf8(),
       "3. Anna Nowak, 2012, 170.5\n",
       Without(kPeople, 2)},
      {"the first of two",
       kPeople,
       {"1", "Anna", "Nowak"},
       TCodePage::Utf8(),
       "1. Anna Nowak, 2010, 160\n",
       Without(kPeople, 0)},
      {"leading zeros",
       kPeople,
       {"002", "Jan", "Kowalski"},
       TCodePage::Utf8(),
       "2. Jan Kowalski, 2010, 160\n",
       Without(kPeople, 1)},
      {"a Polish name in UTF-8",
       kPeople,
       {"4", "\xC5\x81ukasz", "Lis"},
       TCodePage::Utf8(),
       "4. \xC5\x81ukasz Lis, 1999, 12.25\n",
       Without(kPeople, 3)},
      {"a Polish name in Windows-1250",
       kPeople,
       {"4", "\xA3ukasz", "Lis"},
       TCodePage::Windows1250(),
       "4. \xA3ukasz Lis, 1999, 12.25\n",
       Without(kPeople, 3)},
      // Typed in Windows-1250 on a UTF-8 terminal: the program's search finds
      // it as the file would hold it.
      {"Windows-1250 bytes typed in UTF-8",
       kPeople,
       {"4", "\xA3ukasz", "Lis"},
       TCodePage::Utf8(),
       "4. \xC5\x81ukasz Lis, 1999, 12.25\n",
       Without(kPeople, 3)},
      {"the default FILE",
       kPeople,
       {"3", "Anna", "Nowak"},
       TCodePage::Utf8(),
       "3. Anna Nowak, 2012, 170.5\n",
       Without(kPeople, 2),
       true},
      // An entry that is not as the writer writes it is written anew, as
      // the program's save writes it.
      {"a record the writer writes otherwise",
       odd,
       {"3", "Anna", "Nowak"},
       TCodePage::Utf8(),
       "3. Anna Nowak, 1999, 180\n",
       Register({Entry(160, Short("Jan"), Short("Kowalski"), 2010, 0), odd[1]})},
      {"the only employee",
       {kPeople[1]},
       {"1", "Jan", "Kowalski"},
       TCodePage::Utf8(),
       "1. Jan Kowalski, 2010, 160\n",
       Register({})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string path = folder.File("dane.dat");
    TempFolder::Write(path, Register(c.entries));
    std::vector<std::string> operands = c.operands;
    if (!c.beside) operands.push_back(path);
    // When FILE is among the operands, the default names a file the test does not create, so a run
    // that wrongly took the default would miss the expected result.
    EXPECT_EQ(Removed(operands, c.codePage, c.beside ? path : "elsewhere/dane.dat"),
              (TRemoveRun{0, c.out, ""}));
    EXPECT_EQ(TempFolder::Read(path), c.saved);
    // The register must be alone in its folder afterwards; a temporary file left by the save would
    // fail here.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"dane.dat"}));
  }
}

TEST(DaneRemoveTest, RefusesAndChangesNothing) {
  TempFolder folder;
  const std::string path = folder.File("dane.dat");
  const std::string one = folder.File("one.dat");
  const std::string empty = folder.File("empty.dat");
  const std::string damaged = folder.File("damaged.dat");
  const std::string missing = folder.File("missing.dat");
  const std::string bytes = Register(kPeople);
  TempFolder::Write(path, bytes);
  TempFolder::Write(one, Register({kPeople[1]}));
  TempFolder::Write(empty, Register({}));
  // Cuts off the zero byte that ends the list, so the entries are whole but reading runs past the
  // end of the file and raises EReadError.
  TempFolder::Write(damaged, bytes.substr(0, bytes.size() - 1));
  // Status 2 stands for a command line that cannot be understood, status 1 for a well-formed one
  // that cannot be carried out.
  const auto usage = [](const std::string& problem) { return TRemoveRun{2, "", problem}; };
  const auto refused = [](const std::string& problem) { return TRemoveRun{1, "", problem}; };
  // The operand is quoted as typed, so " 1" keeps its space in the message.
  const auto notN = [&](const std::string& n) {
    return usage("N must be a whole number, the employee's position from 1: '" + n + "'");
  };
  // A number of any length is still a number: four zeros and twenty nines exceed 64 bits, yet the
  // answer is "no employee" with the zeros dropped, not a complaint about N. Names must match
  // exactly, in case, spaces and order. With N left out, "Anna" is taken as N, so the message is
  // about N rather than about a missing operand.
  const struct {
    std::vector<std::string> operands;
    TRemoveRun run;
    std::string defaultFile = {};
  } cases[] = {
      {{"0", "Anna", "Nowak", path},
       refused("no employee 0 in " + path + ": the register holds employees 1 to 4")},
      {{"5", "Anna", "Nowak", path},
       refused("no employee 5 in " + path + ": the register holds employees 1 to 4")},
      {{"000099999999999999999999", "Anna", "Nowak", path},
       refused("no employee 99999999999999999999 in " + path +
               ": the register holds employees 1 to 4")},
      {{"2", "Jan", "Kowalski", one},
       refused("no employee 2 in " + one + ": the register holds 1 employee")},
      {{"1", "Jan", "Kowalski", empty},
       refused("no employee 1 in " + empty + ": the register is empty")},
      {{"2", "Anna", "Nowak", path},
       refused("employee 2 in " + path + " is Jan Kowalski, not Anna Nowak; nothing removed")},
      {{"3", "anna", "Nowak", path},
       refused("employee 3 in " + path + " is Anna Nowak, not anna Nowak; nothing removed")},
      {{"3", "Anna", "Nowak ", path},
       refused("employee 3 in " + path + " is Anna Nowak, not Anna Nowak ; nothing removed")},
      {{"3", "Nowak", "Anna", path},
       refused("employee 3 in " + path + " is Anna Nowak, not Nowak Anna; nothing removed")},
      {{"3", "Anna", "Kowalski", path},
       refused("employee 3 in " + path + " is Anna Nowak, not Anna Kowalski; nothing removed")},
      // The names are said with their control characters as '?'.
      {{"3", "Anna\x1b[2J", "Nowak", path},
       refused("employee 3 in " + path + " is Anna Nowak, not Anna?[2J Nowak; nothing removed")},
      {{"1", "A", "B", missing}, refused("No file: " + missing)},
      {{"1", "A", "B"},
       refused("cannot find the folder of this executable, where dane.dat lies; name FILE")},
      {{"1", "Anna", "Nowak", damaged},
       refused(damaged +
               " is damaged (EReadError: Stream read error.); see 'pracownicy-dane check'")},
      {{"x", "Anna", "Nowak", path}, notN("x")},
      {{"", "Anna", "Nowak", path}, notN("")},
      {{"-1", "Anna", "Nowak", path}, notN("-1")},
      {{"+1", "Anna", "Nowak", path}, notN("+1")},
      {{" 1", "Anna", "Nowak", path}, notN(" 1")},
      {{"1.0", "Anna", "Nowak", path}, notN("1.0")},
      {{"0x1", "Anna", "Nowak", path}, notN("0x1")},
      {{"Anna", "Nowak", path}, notN("Anna")},
      {{"1", "Anna"}, usage("remove needs N, IMIE and NAZWISKO")},
      {{}, usage("remove needs N, IMIE and NAZWISKO")},
      {{"1", "Anna", "Nowak", path, "x"}, usage("too many arguments for remove: 'x'")},
  };
  // The cases share files that are not written again in between, so the comparisons after the loop
  // cover all refusals at once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run.err);
    EXPECT_EQ(Removed(c.operands, TCodePage::Utf8(), c.defaultFile), c.run);
  }
  EXPECT_EQ(TempFolder::Read(path), bytes);
  EXPECT_EQ(TempFolder::Read(one), Register({kPeople[1]}));
  EXPECT_EQ(TempFolder::Read(empty), Register({}));
  EXPECT_EQ(TempFolder::Read(damaged), bytes.substr(0, bytes.size() - 1));
  // missing.dat is not in the list, since naming a file that does not exist must not create it.
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"damaged.dat", "dane.dat", "empty.dat", "one.dat"}));
}

// Whatever a start of the program would look at beside the register keeps
// it as it is; a journal set aside, which no start applies, does not.
TEST(DaneRemoveTest, RefusedWhileAJournalWaitsOrTheProgramRuns) {
  const struct {
    std::string name;
    bool folder = false;
  } journals[] = {
      {"dane.dat.dziennik"},
      {"dane.dat.dziennik.wlasny.1f"},
      {"dane.dat.dziennik.4242.0123abcd.tmp"},
      {"dane.dat.dziennik", true},
  };
  const std::string anna = "3. Anna Nowak, 2012, 170.5\n";
  for (const auto& j : journals) {
    SCOPED_TRACE(j.name);
    TempFolder folder;
    const std::string path = folder.File("dane.dat");
    const std::string journal = folder.File(j.name);
    TempFolder::Write(path, Register(kPeople));
#ifndef _WIN32
    // A folder under the journal's name must hold the removal back just as a file does.
    if (j.folder) {
      std::filesystem::create_directory(journal);
    } else {
      TempFolder::Write(journal, "TPFJ");
    }
#else
    if (j.folder) continue;
    TempFolder::Write(journal, "TPFJ");
#endif
    EXPECT_EQ(Removed({"3", "Anna", "Nowak", path}, TCodePage::Utf8()),
              (TRemoveRun{1, "",
                          "a journal of changes not yet saved lies beside " + path + " (" + j.name +
                              "); start pracownicy and quit with Z first, then remove"}));
    EXPECT_EQ(TempFolder::Read(path), Register(kPeople));
    // A folder has no bytes to compare, so its case checks the register alone.
    if (!j.folder) {
      EXPECT_EQ(TempFolder::Read(journal), "TPFJ");
    }
  }
  TempFolder folder;
  const std::string path = folder.File("dane.dat");
  TempFolder::Write(path, Register(kPeople));
  // Neither this file nor the next may block the removal at the end of the test. The second
  // belongs to a register called dane.datx, so matching on the beginning "dane.dat" alone would
  // wrongly count it.
  TempFolder::Write(folder.File("dane.dat.dziennik.odlozony.1"), "TPFJ");
  TempFolder::Write(folder.File("dane.datx.dziennik"), "TPFJ");
  {
    // Holds the lock as a running program would. The inner block ends its life before the last
    // removal, which has to succeed.
    TFileLock program(path);
    const TRemoveRun locked = Removed({"3", "Anna", "Nowak", path}, TCodePage::Utf8());
    EXPECT_EQ((std::pair{locked.status, locked.out}), (std::pair{1, std::string()}));
    // Just the beginning of the message is compared, as the rest is left open here.
    EXPECT_TRUE(locked.err.starts_with("EFOpenError: Cannot open file \"" + path + "\". "))
        << locked.err;
    EXPECT_EQ(TempFolder::Read(path), Register(kPeople));
  }
  EXPECT_EQ(Removed({"3", "Anna", "Nowak", path}, TCodePage::Utf8()), (TRemoveRun{0, anna, ""}));
  EXPECT_EQ(TempFolder::Read(path), Without(kPeople, 2));
}

#ifndef _WIN32
TEST(DaneRemoveTest, TheSaveKeepsOwnerGroupAndMode) {
  TempFolder folder;
  const std::string path = folder.File("dane.dat");
  TempFolder::Write(path, Register(kPeople));
  // Set explicitly, because the mode of a newly written file depends on the umask of whoever runs
  // the test.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // Root gives the file to another owner and group, which the save keeps.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  // Taken after chmod and chown, so it holds the values the save has to carry over.
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_EQ(Removed({"3", "Anna", "Nowak", path}, TCodePage::Utf8()).status, 0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file put in place
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Without root, a new file would normally belong to the same user anyway; the run as root is the
  // one that tells a kept owner from a fresh one.
  EXPECT_EQ((std::pair{after.st_uid, after.st_gid}), (std::pair{before.st_uid, before.st_gid}));
  EXPECT_EQ(TempFolder::Read(path), Without(kPeople, 2));
}
#endif

}  // namespace
