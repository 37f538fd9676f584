// Fuzz target: the start's recovery from damaged journals. A register file of
// two employees lies in a private folder; the input becomes the journal beside
// it, in one of three ways chosen by its first byte:
//   0: the input is the whole journal;
//   1: a header naming the register, then the input as the entries' bytes;
//   2: a header naming the register, then the input cut into entry bodies
//      (a length byte, then that many bytes each), framed with right checks,
//      so that the bodies themselves are tried.
// The recovery must never crash and never apply garbage: the list it leaves
// is what a plain reference gives (each whole entry with a right check
// applied in order while it reads exactly and applies; a cut entry ends it;
// anything else sets the journal aside), the journal file is left as the
// reference says (whole, cut back, replaced by the applied entries, or gone),
// and a journal set aside is kept byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Hash.h"
#include "platform/MemoryStream.h"
#include "register/Dziennik.h"
#include "register/Reader.h"
#include "support/PlainEmployee.h"
#include "support/TempFolder.h"

namespace {

constexpr size_t kHeader = 26;  // signature, version, base, size, hash, check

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
  Put(entry, static_cast<uint32_t>(THash::Of(body)), 4);
  return entry + std::string(body);
}

// The folder, the register file of two employees, and its journal's header.
struct Setup {
  Setup() {
    TListaPracownikow lista;
    for (const char* name : {"Jan", "Anna"}) {
      lista.Add(std::make_unique<TPracownik>(
          std::make_unique<TDaneOPracwoniku>(name, "Kowalski", 2010), 160, fzUmowaOPrace));
    }
    ZapiszPlikDanych(path, lista, TCodePage::Windows1250());
    registerBytes = TempFolder::Read(path);
    header = "TPFJ\x01\x01";
    Put(header, registerBytes.size(), 8);
    Put(header, THash::Of(registerBytes), 8);
    Put(header, static_cast<uint32_t>(THash::Of(header)), 4);
  }
  TempFolder folder;
  std::string path = folder.File("dane.dat");
  std::string journal = SciezkaDziennika(path);
  std::string aside = journal + ".odlozony.1";
  std::string registerBytes;
  std::string header;
};

Setup& TheSetup() {
  static Setup setup;  // its folder goes when the process ends
  return setup;
}

// Whether the values of a body read exactly, by the program's reader.
template <class Read>
bool ReadsExactly(std::string_view values, Read read) {
  TMemoryStream stream{std::string(values) + '\0'};
  TReader reader(stream, TCodePage::Windows1250());
  try {
    read(reader);
    reader.ReadListEnd();
    return reader.Offset() == values.size();
  } catch (const Exception&) {
    return false;
  }
}

// Applies a body to `list`; false when it does not apply.
bool Apply(std::string_view body, std::vector<TPlainEmployee>& list) {
  const std::string_view values = body.substr(1);
  if (body[0] == 'Z') return body.size() == 17;
  if (body[0] == 'D') {
    TPracownik p;
    if (!ReadsExactly(values, [&](TReader& r) { p.Wczytaj(r); })) return false;
    TListaPracownikow one;
    one.Add(std::make_unique<TPracownik>(std::move(p.Dane), p.IloscGodzin, p.Forma));
    list.push_back(PlainEmployees(one)[0]);
    return true;
  }
  if (body[0] != 'U') return false;
  int32_t position = 0;
  std::string first, last;
  if (!ReadsExactly(values, [&](TReader& r) {
        position = r.ReadInteger();
        first = r.ReadString();
        last = r.ReadString();
      })) {
    return false;
  }
  if (position < 0 || static_cast<size_t>(position) >= list.size() ||
      list[static_cast<size_t>(position)].first != first ||
      list[static_cast<size_t>(position)].last != last) {
    return false;
  }
  list.erase(list.begin() + position);
  return true;
}

enum class End { kWhole, kCut, kAside, kDone };

struct Expected {
  std::vector<TPlainEmployee> list;
  End end = End::kWhole;
  size_t kept = 0;  // the bytes of the journal that stay its own
};

Expected Reference(std::string_view journal, const std::vector<TPlainEmployee>& loaded) {
  Expected expected{loaded};
  const Setup& setup = TheSetup();
  if (journal.size() < kHeader || journal.substr(0, 4) != "TPFJ" || journal[4] != 1 ||
      static_cast<uint8_t>(journal[5]) > 1 ||
      Get(journal, 22, 4) != static_cast<uint32_t>(THash::Of(journal.substr(0, 22)))) {
    expected.end = End::kAside;
    return expected;
  }
  if (journal.substr(0, kHeader) != setup.header) {
    // Another register: done when a whole entry says that save wrote this one.
    expected.end = End::kAside;
    for (size_t at = kHeader; journal.size() - at >= 12;) {
      const uint64_t length = Get(journal, at, 8);
      if (length == 0 || length > journal.size() - at - 12) break;
      const std::string_view body = journal.substr(at + 12, length);
      if (Get(journal, at + 8, 4) != static_cast<uint32_t>(THash::Of(body))) break;
      if (body[0] == 'Z' && body.size() == 17 && Get(body, 1, 8) == setup.registerBytes.size() &&
          Get(body, 9, 8) == THash::Of(setup.registerBytes)) {
        expected.end = End::kDone;
      }
      at += 12 + length;
    }
    return expected;
  }
  size_t at = kHeader;
  while (at < journal.size()) {
    if (journal.size() - at < 12 || Get(journal, at, 8) > journal.size() - at - 12) {
      expected.end = End::kCut;
      break;
    }
    const std::string_view body = journal.substr(at + 12, Get(journal, at, 8));
    if (body.empty() || Get(journal, at + 8, 4) != static_cast<uint32_t>(THash::Of(body)) ||
        !Apply(body, expected.list)) {
      expected.end = End::kAside;
      break;
    }
    at += 12 + body.size();
  }
  expected.kept = at;
  return expected;
}

std::string JournalOf(const uint8_t* data, size_t size) {
  const Setup& setup = TheSetup();
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: return input;
    case 1: return setup.header + input;
    default: {
      std::string journal = setup.header;
      for (size_t at = 0; at < input.size();) {
        const size_t length = static_cast<unsigned char>(input[at++]);
        journal += Framed(input.substr(at, length));
        at += length;
      }
      return journal;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Setup& setup = TheSetup();
  const std::string journal = JournalOf(data, size);
  TempFolder::Write(setup.journal, journal);
  std::remove(setup.aside.c_str());

  TListaPracownikow lista;
  {
    TFileStream plik(setup.path, TFileMode::fmOpenRead);
    TReader reader(plik, TCodePage::Windows1250());
    WczytajListe(reader, lista);
  }
  const Expected expected = Reference(journal, PlainEmployees(lista));
  TDziennik dziennik(setup.path, TCodePage::Windows1250());
  dziennik.Odzyskaj(lista);
  for (int32_t i = 0; i < lista.Count(); ++i) {
    FUZZ_CHECK(lista.Items(i)->Dane != nullptr, "an employee without personal data");
  }

  FUZZ_CHECK(PlainEmployees(lista) == expected.list,
             "the list after the recovery (" + std::to_string(lista.Count()) + " employees, " +
                 std::to_string(expected.list.size()) + " expected): " + Printable(journal));
  const std::string left = TempFolder::Read(setup.journal);
  const std::string aside = TempFolder::Read(setup.aside);
  switch (expected.end) {
    case End::kWhole:
      FUZZ_CHECK(left == journal && aside == "<none>", "a whole journal changed");
      break;
    case End::kCut:
      FUZZ_CHECK(left == journal.substr(0, expected.kept) && aside == "<none>",
                 "a journal cut elsewhere");
      break;
    case End::kDone:
      FUZZ_CHECK(left == "<none>" && aside == "<none>", "a done journal kept");
      break;
    case End::kAside:
      FUZZ_CHECK(aside == journal, "a journal set aside not kept whole");
      FUZZ_CHECK(left == (expected.kept > kHeader ? journal.substr(0, expected.kept)
                                                  : std::string("<none>")),
                 "the new journal after a set-aside");
      break;
  }
  TFileStream::Remove(setup.journal);
  return 0;
}
