// Fuzz target: the start's recovery from damaged journals. A register file of
// two employees lies in a private folder; the input becomes the journal beside
// it, in one of five ways chosen by its first byte:
//   0: the input is the whole journal;
//   1: a header naming the register, then the input as the entries' bytes;
//   2: a header naming the register, then the input cut into entry bodies
//      (a length byte, then that many bytes each), framed with right checks,
//      so that the bodies themselves are tried;
//   3: the journal of 2 left under the temporary name of a start that was
//      killed while it made the journal;
//   4: the journal of 2, and beside it, under a temporary name, what a start
//      that was killed while it set that journal aside had made of it;
//   5: what such a start left once it had set the journal aside: the
//      journal under its set-aside name, and the journal of the entries
//      applied under the temporary name.
// The recovery must never crash and never apply garbage: the list it leaves
// is what a plain reference gives (each whole entry with right checks applied
// in order while it reads exactly and applies; a torn end ends it; anything
// else sets the journal aside), the journal file is left as the reference
// says (whole, cut back, replaced by the applied entries, or gone), a journal
// set aside is kept byte for byte under a name that says how many of its
// entries were applied, and no temporary file is left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/AppendFile.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Hash.h"
#include "register/Dziennik.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "support/PlainEmployee.h"
#include "support/TempFolder.h"

namespace {

constexpr size_t kHeader = 26;  // signature, version, base, size, hash, crc
constexpr size_t kFrame = 16;   // length, crc, head's crc
constexpr int kModes = 6;
constexpr uint64_t kFromJournal = uint64_t{1} << 55;
// A process number that no process has (above every pid_max).
constexpr const char* kDeadProcess = "999999999";

void Put(std::string& out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

uint64_t Get(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

std::string Framed(std::string_view body) {
  std::string entry;
  Put(entry, body.size(), 8);
  Put(entry, Crc32c(body), 4);
  Put(entry, Crc32c(entry), 4);
  return entry + std::string(body);
}

struct Employee {
  TPlainEmployee plain;
  uint64_t origin;
  bool operator==(const Employee&) const = default;
};

// The folder, the register file of two employees, and its journal's header.
struct Setup {
  Setup() {
    TListaPracownikow lista(TCodePage::Windows1250());
    for (const char* name : {"Jan", "Anna"}) {
      lista.Add(std::make_unique<TPracownik>(
          std::make_unique<TDaneOPracwoniku>(name, "Kowalski", 2010), 160, fzUmowaOPrace));
    }
    ZapiszPlikDanych(path, lista);
    registerBytes = TempFolder::Read(path);
    header = std::string("TPFJ\x02\x01", 6);
    Put(header, registerBytes.size(), 8);
    Put(header, THash::Of(registerBytes), 8);
    Put(header, Crc32c(header), 4);
    // Each record follows its entry's class name.
    const std::string name = "\x06\x0ATPracownik";
    const auto plain = PlainEmployees(lista);
    size_t at = 0;
    for (const TPlainEmployee& employee : plain) {
      at = registerBytes.find(name, at) + name.size();
      loaded.push_back({employee, at});
    }
  }
  TempFolder folder;
  std::string path = folder.File("dane.dat");
  std::string journal = SciezkaDziennika(path);
  std::string leftover = journal + "." + kDeadProcess + ".0badf00d.tmp";
  std::string registerBytes;
  std::string header;
  std::vector<Employee> loaded;
};

Setup& TheSetup() {
  static Setup setup;  // its folder goes when the process ends
  return setup;
}

// Whether the values of a body read exactly, by the program's reader.
template <class Read>
bool ReadsExactly(std::string_view values, Read read) {
  const std::string bytes = std::string(values) + '\0';
  TReader reader(bytes, TCodePage::Windows1250());
  try {
    read(reader);
    reader.ReadListEnd();
    return reader.Offset() == values.size();
  } catch (const Exception&) {
    return false;
  }
}

// Whether a body reads as a change, as the program reads one.
bool Reads(std::string_view body) {
  std::string_view values = body.substr(1);
  switch (body[0]) {
    case 'Z': return values.size() == 16;
    case 'D': {
      TPracownik p;
      return ReadsExactly(values, [&](TReader& r) { p.Wczytaj(r); });
    }
    case 'U':
      return values.size() >= 8 && ReadsExactly(values.substr(8), [&](TReader& r) {
               r.ReadInteger();
               r.ReadString();
               r.ReadString();
             });
    default: return false;
  }
}

// Applies the body of entry number `entry` to `list`; false when it does
// not apply.
bool Apply(std::string_view body, uint64_t entry, std::vector<Employee>& list) {
  std::string_view values = body.substr(1);
  if (body[0] == 'Z') return body.size() == 17;
  if (body[0] == 'D') {
    TPracownik p;
    if (!ReadsExactly(values, [&](TReader& r) { p.Wczytaj(r); })) return false;
    TListaPracownikow one(TCodePage::Windows1250());
    one.Add(std::make_unique<TPracownik>(std::move(p.Dane), p.IloscGodzin, p.Forma));
    list.push_back({PlainEmployees(one)[0], kFromJournal | entry});
    return true;
  }
  if (body[0] != 'U' || values.size() < 8) return false;
  const uint64_t origin = Get(values, 0, 8);
  values.remove_prefix(8);
  int32_t position = 0;
  if (!ReadsExactly(values, [&](TReader& r) {
        position = r.ReadInteger();
        r.ReadString();
        r.ReadString();
      })) {
    return false;
  }
  if (position < 0 || static_cast<size_t>(position) >= list.size() ||
      list[static_cast<size_t>(position)].origin != origin) {
    return false;
  }
  list.erase(list.begin() + position);
  return true;
}

enum class End { kWhole, kCut, kAside, kDone };

struct Expected {
  std::vector<Employee> list;
  End end = End::kWhole;
  size_t kept = 0;     // the bytes of the journal that stay its own
  size_t applied = 0;  // its entries applied
};

bool Zeros(std::string_view bytes) { return bytes.find_first_not_of('\0') == bytes.npos; }

// The entry at `at`: whole (its body's length in `length`), torn, or damaged.
enum class Entry { kEnd, kTorn, kDamaged, kWhole };
Entry ReadEntry(std::string_view journal, size_t at, uint64_t& length) {
  if (at == journal.size()) return Entry::kEnd;
  if (journal.size() - at < kFrame) return Entry::kTorn;
  length = Get(journal, at, 8);
  if (Get(journal, at + 12, 4) != Crc32c(journal.substr(at, 12)) || length == 0) {
    return Zeros(journal.substr(at)) ? Entry::kTorn : Entry::kDamaged;
  }
  if (length > journal.size() - at - kFrame) return Entry::kTorn;
  const std::string_view body = journal.substr(at + kFrame, length);
  return Get(journal, at + 8, 4) == Crc32c(body) ? Entry::kWhole : Entry::kDamaged;
}

bool SoundHeader(std::string_view journal) {
  return journal.size() >= kHeader && journal.substr(0, 4) == "TPFJ" && journal[4] == 2 &&
         static_cast<uint8_t>(journal[5]) <= 1 &&
         Get(journal, 22, 4) == Crc32c(journal.substr(0, 22));
}

// Another register's journal: done when a whole entry says that its save
// wrote this one.
bool Done(std::string_view journal) {
  const Setup& setup = TheSetup();
  uint64_t length = 0;
  for (size_t at = kHeader; ReadEntry(journal, at, length) == Entry::kWhole;
       at += kFrame + length) {
    const std::string_view body = journal.substr(at + kFrame, length);
    if (!Reads(body)) break;
    if (body[0] == 'Z' && body.size() == 17 && Get(body, 1, 8) == setup.registerBytes.size() &&
        Get(body, 9, 8) == THash::Of(setup.registerBytes)) {
      return true;
    }
  }
  return false;
}

Expected Reference(std::string_view journal) {
  const Setup& setup = TheSetup();
  Expected expected{setup.loaded};
  if (!SoundHeader(journal)) {
    expected.end = End::kAside;
    return expected;
  }
  if (journal.substr(0, kHeader) != setup.header) {
    expected.end = Done(journal) ? End::kDone : End::kAside;
    return expected;
  }
  size_t at = kHeader;
  for (;;) {
    uint64_t length = 0;
    const Entry entry = ReadEntry(journal, at, length);
    if (entry == Entry::kEnd) break;
    if (entry == Entry::kTorn) {
      expected.end = End::kCut;
      break;
    }
    if (entry == Entry::kDamaged ||
        !Apply(journal.substr(at + kFrame, length), expected.applied, expected.list)) {
      expected.end = End::kAside;
      break;
    }
    ++expected.applied;
    at += kFrame + length;
  }
  expected.kept = at;
  return expected;
}

std::string JournalOf(const uint8_t* data, size_t size) {
  const Setup& setup = TheSetup();
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % kModes) {
    case 0: return input;
    case 1: return setup.header + input;
    default: {
      std::string journal = setup.header;  // the entries framed
      for (size_t at = 0; at < input.size();) {
        const size_t length = static_cast<unsigned char>(input[at++]);
        journal += Framed(input.substr(at, length));
        at += length;
      }
      return journal;
    }
  }
}

std::vector<Employee> Listed(const TListaPracownikow& lista) {
  const std::vector<TPlainEmployee> plain = PlainEmployees(lista);
  std::vector<Employee> list;
  for (size_t i = 0; i < plain.size(); ++i) {
    list.push_back({plain[i], lista.Zrodlo(static_cast<int32_t>(i))});
  }
  return list;
}

// The files beside the register other than the register itself.
std::vector<std::string> Beside() {
  std::vector<std::string> names;
  for (const std::string& path : TAppendFile::Siblings(TheSetup().path)) names.push_back(path);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Setup& setup = TheSetup();
  for (const std::string& path : Beside()) std::remove(path.c_str());
  const int mode = data[0] % kModes;
  const std::string journal = JournalOf(data, size);
  const Expected expected = Reference(journal);
  std::string asideName = setup.journal + ".odlozony.1";
  if (expected.applied > 0) asideName += ".zastosowano." + std::to_string(expected.applied);
  // What a set-aside of the journal makes of it, or the journal itself.
  const bool setAside = expected.end == End::kAside && expected.applied > 0;
  const std::string kept = setAside ? journal.substr(0, expected.kept) : journal;
  if (mode == 3) {
    TempFolder::Write(setup.leftover, journal);
  } else if (mode == 5 && setAside) {
    TempFolder::Write(asideName, journal);
    TempFolder::Write(setup.leftover, kept);
  } else {
    TempFolder::Write(setup.journal, journal);
  }
  // Killed after the journal of the applied entries was made whole, before
  // the journal was set aside; or, with nothing to set aside, a leftover of
  // its making that the journal holds whole.
  if (mode == 4 || (mode == 5 && !setAside)) TempFolder::Write(setup.leftover, kept);

  TListaPracownikow lista(TCodePage::Windows1250());
  TDziennik dziennik(setup.path, TCodePage::Windows1250());
  WczytajPlikDanych(setup.path, lista);
  dziennik.Odzyskaj(lista);
  for (int32_t i = 0; i < lista.Count(); ++i) {
    FUZZ_CHECK(lista.Items(i)->Dane != nullptr, "an employee without personal data");
  }

  FUZZ_CHECK(Listed(lista) == expected.list,
             "the list after the recovery (" + std::to_string(lista.Count()) + " employees, " +
                 std::to_string(expected.list.size()) + " expected): " + Printable(journal));
  std::vector<std::string> files = Beside();
  const std::string left = TempFolder::Read(setup.journal);
  const std::string aside = TempFolder::Read(asideName);
  size_t count = 0;
  switch (expected.end) {
    case End::kWhole:
      FUZZ_CHECK(left == journal, "a whole journal changed");
      count = 1;
      break;
    case End::kCut:
      FUZZ_CHECK(left == journal.substr(0, expected.kept), "a journal cut elsewhere");
      count = 1;
      break;
    case End::kDone: FUZZ_CHECK(left == "<none>", "a done journal kept"); break;
    case End::kAside:
      FUZZ_CHECK(aside == journal, "a journal set aside not kept whole under " + asideName);
      FUZZ_CHECK(
          left == (expected.applied > 0 ? journal.substr(0, expected.kept) : std::string("<none>")),
          "the new journal after a set-aside");
      count = expected.applied > 0 ? 2 : 1;
      break;
  }
  FUZZ_CHECK(files.size() == count,
             "files left beside the register: " + std::to_string(files.size()) + ", expected " +
                 std::to_string(count));
  return 0;
}
