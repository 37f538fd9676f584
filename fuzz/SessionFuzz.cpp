// Fuzz target: a whole session in-process, through the menu loop.
//
// Input layout: byte 0 picks how the console channels behave (bits 0-6: the
// size of the pieces standard input arrives in, 0 for 4096; bit 7: a clerk
// at a terminal: output flushed line by line, and input that is typed, so
// that every change goes to the journal as it is made); bytes 1-2,
// little-endian, are 0 for no starting data file, else one more than the
// length of the file that follows; the rest is standard input.
//
// The session runs against dane.dat in a private folder (in /dev/shm when
// there is one). Standard output takes 4 MiB and then fails as a full disk
// would, which bounds every session and exercises the failing console.
// Expected: exit status 0 with no report, and a data file that loads again;
// or status 1 with a well-formed report of a load failure (EReadError,
// EOverflow) or of the failing output (EInOutError), and the data file exactly
// as it was. Either way no temporary file is left behind, and no journal but
// after a failing output, whose changes a next start then applies and saves
// (status 0, a file that loads, the journal gone). Run again with the whole
// input at once, the session must end alike: the same output bytes, report
// and data file (unless the output ran out of room, which then strikes at
// another moment); and with buffered output after a terminal, alike but for
// the control characters of names, which the terminal gets as '?'.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "main/Program.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "support/FakeConsole.h"

namespace {

constexpr size_t kOutputRoom = 4 << 20;
constexpr int kDiskFull = 28;  // ENOSPC
constexpr size_t kWholeInput = 4096;

std::string reported;
void Report(std::string_view text) { reported += text; }

const std::string& Folder() {
  static const std::string folder = [] {
    struct stat st;
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    if (const char* tmp = std::getenv("PRACOWNICY_FUZZ_DIR")) base = tmp;
    std::string path = base + "/pracownicy-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(path.data()) != nullptr, "cannot create the session folder");
    return path;
  }();
  return folder;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  FUZZ_CHECK(dir != nullptr, "cannot list the session folder");
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

void Empty(const std::string& folder) {
  for (const std::string& name : Entries(folder)) unlink((folder + "/" + name).c_str());
}

void RemoveFolder() {
  Empty(Folder());
  rmdir(Folder().c_str());
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good(), "cannot write the starting data file");
}

// Splits "Exception <class> in module <module> at <8 hex>.\r\n<message>\r\n\r\n".
void CheckReport(const std::string& report) {
  const std::string head = "Exception ";
  FUZZ_CHECK(report.rfind(head, 0) == 0, "report: " + Printable(report));
  const size_t classEnd = report.find(' ', head.size());
  FUZZ_CHECK(classEnd != std::string::npos, "report: " + Printable(report));
  const std::string klass = report.substr(head.size(), classEnd - head.size());
  const std::string middle = " in module pracownicy at ";
  FUZZ_CHECK(report.compare(classEnd, middle.size(), middle) == 0, "report: " + Printable(report));
  const size_t hex = classEnd + middle.size();
  FUZZ_CHECK(report.size() > hex + 11, "report: " + Printable(report));
  for (size_t i = hex; i < hex + 8; ++i) {
    const char c = report[i];
    FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "report: " + Printable(report));
  }
  FUZZ_CHECK(report.compare(hex + 8, 3, ".\r\n") == 0, "report: " + Printable(report));
  const std::string tail = ".\r\n\r\n";
  FUZZ_CHECK(report.size() >= hex + 11 + tail.size() &&
                 report.compare(report.size() - tail.size(), tail.size(), tail) == 0,
             "report: " + Printable(report));
  const std::string message = report.substr(hex + 11, report.size() - tail.size() - (hex + 11));
  FUZZ_CHECK(klass == "EReadError" || klass == "EOverflow" || klass == "EInOutError",
             "unexpected failure: " + Printable(report));
  FUZZ_CHECK(SpecifiedFailure(klass, message), "unexpected message: " + Printable(report));
  if (klass == "EInOutError") {
    FUZZ_CHECK(message == "I/O error 28", "console failure: " + Printable(report));
  }
}

void CheckLoads(const std::string& bytes) {
  TMemoryStream stream(bytes);
  TListaPracownikow lista(TCodePage::Windows1250());
  try {
    WczytajListe(stream, bytes.size(), bytes.size(), lista);
  } catch (const Exception& e) {
    FUZZ_CHECK(false, "the saved file does not load: " + e.Message);
  }
}

// The next start applies a journal left behind and its save ends it.
void CheckRecovery(const std::string& path) {
  TStringInput in("z");
  TLimitedOutput out({.room = kOutputRoom, .code = kDiskFull, .keepBytes = false});
  reported.clear();
  FUZZ_CHECK(Program(path, in, out, TCodePage::Windows1250(), "pracownicy", Report) == 0,
             "the start after a journal: " + Printable(reported));
  std::string after;
  FUZZ_CHECK(ReadFile(path, after), "no data file after the journal's start");
  CheckLoads(after);
  FUZZ_CHECK(Entries(Folder()).size() == 1, "the journal outlived its save");
}

struct Outcome {
  int status;
  std::string report;
  bool exists;
  std::string after;
  uint64_t output;
  uint64_t screen;  // the output as a terminal and a pipe show it alike
  bool full;
  bool operator==(const Outcome&) const = default;
};

// The same run on a terminal and on a pipe: alike but for the control
// characters of names, which the terminal gets as '?'.
bool AlikeButForNames(const Outcome& terminal, const Outcome& pipe) {
  return terminal.status == pipe.status && terminal.report == pipe.report &&
         terminal.exists == pipe.exists && terminal.after == pipe.after &&
         terminal.screen == pipe.screen;
}

// One run from `start` (no file when !hasFile), with all the checks above.
Outcome Run(bool hasFile, const std::string& start, const std::string& input, size_t chunk,
            bool interactive) {
  const std::string& folder = Folder();
  const std::string path = folder + "/dane.dat";
  Empty(folder);
  if (hasFile) WriteFile(path, start);

  TStringInput in(input, chunk);
  in.SetReady(!interactive);
  TLimitedOutput out(
      {.room = kOutputRoom, .code = kDiskFull, .interactive = interactive, .keepBytes = false});
  reported.clear();
  Outcome outcome{};
  outcome.status = Program(path, in, out, TCodePage::Windows1250(), "pracownicy", Report);
  outcome.report = reported;
  outcome.output = out.Hash;
  outcome.screen = out.ScreenHash;
  outcome.full = out.Full;

  outcome.exists = ReadFile(path, outcome.after);
  if (outcome.status == 0) {
    FUZZ_CHECK(reported.empty(), "a report after a normal end: " + Printable(reported));
    FUZZ_CHECK(outcome.exists, "no data file after a normal end");
    CheckLoads(outcome.after);
  } else {
    FUZZ_CHECK(outcome.status == 1, "exit status " + std::to_string(outcome.status));
    CheckReport(reported);
    FUZZ_CHECK(outcome.exists == hasFile && (!outcome.exists || outcome.after == start),
               "the data file changed on a failed run");
  }
  std::vector<std::string> left = Entries(folder);
  const bool journal = std::erase(left, "dane.dat.dziennik") == 1;
  FUZZ_CHECK(!journal || reported.find("EInOutError") != std::string::npos,
             "a journal left by a run that did not fail on its output");
  FUZZ_CHECK(left.size() == (outcome.exists ? 1u : 0u), "files left behind in the folder");
  if (journal) CheckRecovery(path);
  Empty(folder);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t chunk = (data[0] & 0x7F) == 0 ? kWholeInput : (data[0] & 0x7F);
  const bool interactive = (data[0] & 0x80) != 0;
  const size_t header = data[1] | (size_t{data[2]} << 8);
  const char* rest = reinterpret_cast<const char*>(data + 3);
  const size_t restSize = size - 3;
  const bool hasFile = header != 0;
  const size_t fileSize = hasFile ? std::min(header - 1, restSize) : 0;
  const std::string start(rest, fileSize);
  const std::string input(rest + fileSize, restSize - fileSize);
  static const bool removedAtExit = (Folder(), std::atexit(RemoveFolder) == 0);
  (void)removedAtExit;

  const Outcome first = Run(hasFile, start, input, chunk, interactive);
  // The pieces the input arrives in change nothing, as long as the output
  // had room.
  if (chunk != kWholeInput) {
    const Outcome whole = Run(hasFile, start, input, kWholeInput, interactive);
    if (!first.full && !whole.full) {
      FUZZ_CHECK(first == whole, "the session depends on the pieces its input arrives in");
    }
  }
  if (!interactive) return 0;
  // Nor does the terminal's line-by-line output, but for the control
  // characters of names, which the terminal gets as '?'.
  const Outcome plain = Run(hasFile, start, input, kWholeInput, false);
  if (!first.full && !plain.full) {
    FUZZ_CHECK(AlikeButForNames(first, plain),
               "the session depends on whether its output is a terminal");
  }
  return 0;
}
