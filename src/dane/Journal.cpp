/*
 * Reports on the journals that lie beside a register file, finds one that still waits, and removes
 * one by name. ListJournals and WaitingJournal start alike: Examine loads the register for its
 * identity, the journal's usual name is derived from the resolved path, and JournalFiles gathers
 * the related files around it. OpiszDziennik then reads each opened journal against that identity,
 * and the text helpers turn the result into lines. DiscardJournal needs no register: it checks the
 * name, takes a lock, counts the changes and only then removes the file.
 */
#include "dane/Journal.h"

#include <algorithm>
#include <vector>

#include "dane/Errors.h"
#include "platform/AppendFile.h"
#include "platform/Exception.h"
#include "platform/FileLock.h"
#include "platform/FileStream.h"
#include "platform/Numbers.h"
#include "platform/Process.h"
#include "register/Dziennik.h"
#include "register/PlikDanych.h"

namespace {

using TRodzaj = TNazwaDziennika::TRodzaj;

// Zero takes the plural too: "0 changes", "1 change", "2 changes".
std::string Changes(size_t count) {
  return std::to_string(count) + (count == 1 ? " change" : " changes");
}

std::string FileName(const std::string& path) { return path.substr(FolderPart(path).size()); }

std::string FormText(int form) {
  const auto forma = static_cast<TFormaZatrudnienia>(form);
  // The range is tested on the int itself, before the cast value is looked up, so 256 gives "form
  // 256" whatever the cast makes of it. A number in range that has no name is shown the same way.
  if (form < 0 || form > 255 || NazwaFormy(forma).empty()) return "form " + std::to_string(form);
  return NazwaFormyMalymi(forma);
}

// How the listing shows the names of a register: on a terminal with its
// control characters as '?', as the program's cards show them.
struct TNames {
  // Held by reference: the code page must outlive the TNames.
  const TCodePage& codePage;
  bool terminal;
  std::string operator()(std::string_view name) const {
    // Off a terminal the name goes out byte for byte, still in the code page.
    return terminal ? codePage.Printable(name) : std::string(name);
  }
};

std::string ChangeText(const TZmiana& zmiana, const TNames& names) {
  switch (zmiana.rodzaj) {
    case TZmiana::TRodzaj::kDodany: {
      // An addition must carry its employee with Dane set, as both are dereferenced untested.
      const TPracownik& p = *zmiana.dodany;
      return "added " + names(p.Dane->Imie) + " " + names(p.Dane->Nazwisko) + ", " +
             std::to_string(p.Dane->RokZatrudnienia) + ", " + NumberText(p.IloscGodzin, ".") +
             " h, " + FormText(p.Forma);
    }
    case TZmiana::TRodzaj::kUsuniety:
      // Positions count from 0 in the entry and from 1 in the listing: pozycja 0 prints "removed
      // employee 1". The names come from the entry, so the register's list is not needed here.
      return "removed employee " + std::to_string(zmiana.pozycja + 1) + ": " + names(zmiana.imie) +
             " " + names(zmiana.nazwisko);
    case TZmiana::TRodzaj::kZapisany: break;
  }
  return "saved the register";
}

// The number of the changes that count: additions and removals.
size_t Counted(const TOpisDziennika& opis) {
  // An addition, a removal and a save count as 2, though Describe numbers all three lines.
  return static_cast<size_t>(std::count_if(opis.zmiany.begin(), opis.zmiany.end(), [](auto& z) {
    return z.rodzaj != TZmiana::TRodzaj::kZapisany;
  }));
}

// The register beside which the journals lie, as a start of the program
// finds it: its identity, or none when it does not load (the program then
// does not start at all).
struct TRegister {
  std::string path;
  TTozsamosc tozsamosc;
  bool loads = true;
};

TRegister Examine(const std::string& path, const TCodePage& codePage) {
  // Callers must go on with reg.path, not with their own argument: the journal's name and the
  // trust test both rest on it.
  TRegister reg{TFileStream::Target(path), {}, true};
  try {
    TListaPracownikow lista(codePage);
    WczytajPlikDanych(reg.path, lista);
    reg.tozsamosc = lista.Tozsamosc();
  } catch (const Exception&) {
    // The failure is kept as a flag, not passed on, so that the journals of a damaged register can
    // still be listed. The identity then stays a default one.
    reg.loads = false;
  }
  return reg;
}

// The order of the tests matters. The file's name decides first, since a set-aside or temporary
// file is described alike whoever owns it and whether or not the register loads. Trust comes next,
// then the register, and opis.stan last.
std::string StateText(const TOpisDziennika& opis, const TNazwaDziennika& nazwa,
                      const TRegister& reg, bool trusted) {
  if (nazwa.rodzaj == TRodzaj::kOdlozony) {
    if (nazwa.zastosowane == 0) return "set aside, never applied";
    return "set aside; a start applied its first " + std::to_string(nazwa.zastosowane) +
           (nazwa.zastosowane == 1 ? " entry" : " entries") + ", the rest never";
  }
  if (nazwa.rodzaj == TRodzaj::kTymczasowy) {
    return opis.stan == TOpisDziennika::TStan::kNieczytelny
               ? "left half made by a start or session that was killed; the next start removes it"
               : "left by a start or session that was killed; the next start finishes it";
  }
  if (!trusted) {
    return "never applied: another user's file, or one that others may write, beside a "
           "register that is not theirs";
  }
  // Must precede the switch: without a loaded register opis.stan was worked out against a default
  // identity and says nothing of use.
  if (!reg.loads) return "the register does not load: pracownicy does not start until it is mended";
  switch (opis.stan) {
    case TOpisDziennika::TStan::kOczekuje: return "waits; the next start of pracownicy applies it";
    case TOpisDziennika::TStan::kZakonczony:
      return "done: its save reached the disk; the next start of pracownicy removes it";
    case TOpisDziennika::TStan::kObcy:
      return "names another register; the next start of pracownicy sets it aside";
    case TOpisDziennika::TStan::kNieczytelny: break;
  }
  return "cannot be read; the next start of pracownicy sets it aside";
}

std::string EndText(const TOpisDziennika& opis) {
  switch (opis.koniec) {
    case TOpisDziennika::TKoniec::kUrwany:
      return "  then a write cut short: the next start cuts it off\n";
    case TOpisDziennika::TKoniec::kUszkodzony: return "  then bytes that cannot be read: damaged\n";
    case TOpisDziennika::TKoniec::kCaly: break;
  }
  return {};
}

void Describe(const std::string& journal, TAppendFile& file, const TNazwaDziennika& nazwa,
              const TRegister& reg, const TNames& names, std::ostream& out) {
  const TOpisDziennika opis = OpiszDziennik(file, reg.tozsamosc, names.codePage);
  const bool trusted = file.TrustedBeside(reg.path);
  out << FileName(journal) << ": " << Changes(Counted(opis)) << ", "
      << StateText(opis, nazwa, reg, trusted) << "\n";
  for (size_t i = 0; i < opis.zmiany.size(); ++i) {
    out << "  " << i + 1 << ". " << ChangeText(opis.zmiany[i], names) << "\n";
  }
  out << EndText(opis);
}

// The files of the journal of `journal`, in the order a start meets them:
// the journal, the user's own journals, the temporary ones, then those set
// aside by their numbers.
std::vector<std::pair<std::string, TNazwaDziennika>> JournalFiles(const std::string& journal) {
  std::vector<std::pair<std::string, TNazwaDziennika>> files;
  for (const std::string& path : TAppendFile::Siblings(journal)) {
    // Both names are passed without their folder. Siblings that RozpoznajNazwe does not tie to
    // this journal are dropped.
    const TNazwaDziennika nazwa = RozpoznajNazwe(FileName(path), FileName(journal));
    if (nazwa.rodzaj != TRodzaj::kInna) files.emplace_back(path, nazwa);
  }
  auto rank = [](const TNazwaDziennika& n) {
    return n.rodzaj == TRodzaj::kWlasny ? 0 : n.rodzaj == TRodzaj::kTymczasowy ? 1 : 2;
  };
  std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) {
    if (rank(a.second) != rank(b.second)) return rank(a.second) < rank(b.second);
    if (a.second.numer != b.second.numer) return a.second.numer < b.second.numer;
    // The path breaks ties, since std::sort keeps no order among equals.
    return a.first < b.first;
  });
  return files;
}

// What stands at the journal's usual name when it is no journal file that
// a start could take: a line saying so, else empty.
std::string Blocked(const std::string& journal, TAppendFile::TFound found, const TAppendFile* file,
                    const TRegister& reg) {
  if (found == TAppendFile::TFound::kNothing ||
      (file != nullptr && file->TrustedBeside(reg.path))) {
    return {};
  }
  return FileName(journal) +
         ": not a journal pracownicy may take (a link, a folder, a file of several names, or "
         "another user's file); pracownicy leaves it as it is and journals under " +
         FileName(journal) + kRozszerzenieWlasnego + "* instead\n";
}

bool IsJournalName(const std::string& path) {
  const std::string name = FileName(path);
  // The last occurrence is taken, so a register whose own name contains the extension still works.
  // At position 0 no register name is left before it. What follows the extension is judged by
  // RozpoznajNazwe against the name cut off here.
  const size_t at = name.rfind(kRozszerzenieDziennika);
  if (at == std::string::npos || at == 0) return false;
  const std::string journal = name.substr(0, at + std::string(kRozszerzenieDziennika).size());
  const TRodzaj rodzaj = RozpoznajNazwe(name, journal).rodzaj;
  return rodzaj != TRodzaj::kInna;
}

}  // namespace

void ListJournals(const std::string& path, const TCodePage& codePage, bool terminal,
                  std::ostream& out) {
  const TRegister reg = Examine(path, codePage);
  const std::string journal = SciezkaDziennika(reg.path);
  const TNames names{codePage, terminal};
  TAppendFile::TFound found;
  std::unique_ptr<TAppendFile> usual = TAppendFile::ForReading(journal, found);
  const auto files = JournalFiles(journal);
  const std::string blocked = Blocked(journal, found, usual.get(), reg);
  if (!usual && files.empty() && blocked.empty()) {
    out << "No journal beside " << path << ": no change waits\n";
    return;
  }
  out << blocked;
  if (usual) Describe(journal, *usual, {TRodzaj::kDziennik}, reg, names, out);
  for (const auto& [file, nazwa] : files) {
    TAppendFile::TFound kind;
    if (std::unique_ptr<TAppendFile> opened = TAppendFile::ForReading(file, kind)) {
      Describe(file, *opened, nazwa, reg, names, out);
    } else if (kind == TAppendFile::TFound::kForeign) {
      // A file gone since JournalFiles ran comes back as kNothing and gets no line.
      out << FileName(file) << ": not a journal file (a link, a folder or another user's file)\n";
    }
  }
}

size_t DiscardJournal(const std::string& journal, const TCodePage& codePage) {
  // Checked before the lock, so a wrong argument touches no file.
  if (!IsJournalName(journal)) {
    throw EUsageError("'" + journal + "' is no journal (<register>" + kRozszerzenieDziennika +
                      " or one set aside)");
  }
  // Held until the function returns, so the count and the removal fall under one lock.
  TFileLock lock(journal);
  TAppendFile::TFound found;
  size_t changes = 0;
  if (std::unique_ptr<TAppendFile> file = TAppendFile::ForReading(journal, found)) {
    // The identity is left empty because opis.stan is not looked at, only the changes.
    changes = Counted(OpiszDziennik(*file, {}, codePage));
  } else if (found == TAppendFile::TFound::kNothing) {
    throw EFOpenError(FileErrorMessage("Cannot open", journal, TOsError::NoSuchFile()));
  } else {
    throw EFOpenError(FileErrorMessage("Cannot open", journal, TOsError::NotRegularFile()));
  }
  // `file` lives only to the end of the if chain above, so the journal is no longer held open by
  // it here; Windows may refuse to remove an open file.
  if (!TAppendFile::Remove(journal)) {
    throw EWriteError("Cannot remove file \"" + journal + "\"");
  }
  return changes;
}

std::string WaitingJournal(const std::string& path, const TCodePage& codePage) {
  const TRegister reg = Examine(path, codePage);
  const std::string journal = SciezkaDziennika(reg.path);
  // The usual journal is tried first, then the user's own ones. Temporary and set-aside files are
  // not considered.
  std::vector<std::string> candidates{journal};
  for (const auto& [file, nazwa] : JournalFiles(journal)) {
    if (nazwa.rodzaj == TRodzaj::kWlasny) candidates.push_back(file);
  }
  for (const std::string& candidate : candidates) {
    TAppendFile::TFound found;
    std::unique_ptr<TAppendFile> file = TAppendFile::ForReading(candidate, found);
    if (!file || !file->TrustedBeside(reg.path)) continue;
    const TOpisDziennika opis = OpiszDziennik(*file, reg.tozsamosc, codePage);
    // Every state but done counts as waiting, an unreadable journal or one of another register
    // included. The first such candidate is the only one reported.
    if (opis.stan == TOpisDziennika::TStan::kZakonczony) continue;
    return "Journal: " + Changes(Counted(opis)) +
           " of a session that ended without a save wait in " + candidate +
           " (see 'pracownicy-dane journal')";
  }
  return {};
}
