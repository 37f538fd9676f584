/*
 * Turns a register's journals into text for the user and throws one away on request. Listing
 * derives the journal's path from the register's, searches the same folder for journals set aside,
 * and describes each through one routine that reads it and prints a heading, its numbered changes
 * and a note on unreadable bytes. Discarding checks the name, takes the lock, counts and only then
 * removes. The listing, the discard and the one-line notice share one count, which leaves out save
 * entries. Nothing is kept between calls.
 */
#include "dane/Journal.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "console/Numbers.h"
#include "platform/Exception.h"
#include "platform/FileLock.h"
#include "platform/FileStream.h"
#include "platform/Process.h"
#include "register/Dziennik.h"

namespace {

std::string Changes(size_t count) {
  return std::to_string(count) + (count == 1 ? " change" : " changes");
}

std::string FileName(const std::string& path) { return path.substr(FolderPart(path).size()); }

std::string FormText(int form) {
  if (form == fzUmowaOPrace) return "umowa o prace";
  if (form == fzDzialalnoscGospodarcza) return "dzialalnosc gospodarcza";
  return "form " + std::to_string(form);
}

std::string ChangeText(const TZmiana& zmiana) {
  switch (zmiana.rodzaj) {
    case TZmiana::TRodzaj::kDodany: {
      // Dereferenced for an addition alone; the other kinds are described without touching dodany.
      const TPracownik& p = *zmiana.dodany;
      return "added " + p.Dane->Imie + " " + p.Dane->Nazwisko + ", " +
             std::to_string(p.Dane->RokZatrudnienia) + ", " + NumberText(p.IloscGodzin, ".") +
             " h, " + FormText(p.Forma);
    }
    case TZmiana::TRodzaj::kUsuniety:
      // Positions count from 0 and people count from 1, so pozycja 0 reads "removed employee 1".
      return "removed employee " + std::to_string(zmiana.pozycja + 1) + ": " + zmiana.imie + " " +
             zmiana.nazwisko;
    case TZmiana::TRodzaj::kZapisany: break;
  }
  return "saved the register";
}

// Being set aside outranks the state read from the file: such a journal gets the same words
// whatever opis.stan says.
std::string StateText(const TOpisDziennika& opis, bool setAside) {
  if (setAside) return "set aside, never applied";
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

// The number of the changes that count: additions and removals.
size_t Counted(const TOpisDziennika& opis) {
  // Save entries are still listed, so a heading may say "1 change" above two numbered lines.
  return static_cast<size_t>(std::count_if(opis.zmiany.begin(), opis.zmiany.end(), [](auto& z) {
    return z.rodzaj != TZmiana::TRodzaj::kZapisany;
  }));
}

void Describe(const std::string& journal, const std::string& path, bool setAside,
              const TCodePage& codePage, std::ostream& out) {
  const TOpisDziennika opis = OpiszDziennik(journal, path, codePage);
  out << FileName(journal) << ": " << Changes(Counted(opis)) << ", " << StateText(opis, setAside)
      << "\n";
  for (size_t i = 0; i < opis.zmiany.size(); ++i) {
    out << "  " << i + 1 << ". " << ChangeText(opis.zmiany[i]) << "\n";
  }
  if (opis.reszta) out << "  then bytes that cannot be read: cut short or damaged\n";
}

// The journals set aside beside `journal`, in the order of their numbers.
std::vector<std::string> SetAside(const std::string& journal) {
  const std::string prefix = FileName(journal) + kRozszerzenieOdlozonego;
  std::vector<std::pair<unsigned long, std::string>> found;
  std::error_code error;
  // A bare file name has no folder part, and an empty path cannot be iterated, so the current
  // folder is named as ".". The paths returned keep the journal's own folder part, without that
  // dot.
  const std::string folder = FolderPart(journal).empty() ? "." : FolderPart(journal);
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The min keeps substr from throwing on a name shorter than the prefix; the number is then
    // empty and the entry is skipped.
    const std::string number = name.substr(std::min(prefix.size(), name.size()));
    // At most nine digits pass, so stoul cannot overflow even a 32-bit unsigned long: 999999999 is
    // below 4294967295.
    if (!name.starts_with(prefix) || number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    found.emplace_back(std::stoul(number), FolderPart(journal) + name);
  }
  // Pairs compare by number first, so 9 comes before 10, which sorting by name would reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [number, name] : found) paths.push_back(name);
  return paths;
}

// Accepts the journal suffix at the end, or followed by the set-aside suffix and digits only.
// Something must stand before the suffix in both forms, so a bare ".dziennik" is refused.
bool IsJournalName(const std::string& name) {
  const std::string suffix = kRozszerzenieDziennika;
  if (name.ends_with(suffix) && name.size() > suffix.size()) return true;
  // The last occurrence is taken, since a register's own name may contain the same suffixes
  // earlier.
  const size_t at = name.rfind(suffix + kRozszerzenieOdlozonego);
  if (at == std::string::npos || at == 0) return false;
  const std::string number =
      name.substr(at + suffix.size() + std::string(kRozszerzenieOdlozonego).size());
  return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

void ListJournals(const std::string& path, const TCodePage& codePage, std::ostream& out) {
  const std::string journal = SciezkaDziennika(TFileStream::Target(path));
  const bool waiting = TFileStream::FileExists(journal);
  const std::vector<std::string> aside = SetAside(journal);
  if (!waiting && aside.empty()) {
    out << "No journal beside " << path << ": no change waits\n";
    return;
  }
  if (waiting) Describe(journal, path, false, codePage, out);
  for (const std::string& file : aside) Describe(file, path, true, codePage, out);
}

size_t DiscardJournal(const std::string& journal, const TCodePage& codePage) {
  if (!IsJournalName(FileName(journal))) {
    throw std::invalid_argument("'" + journal + "' is no journal (<register>" +
                                kRozszerzenieDziennika + " or one set aside)");
  }
  // Taken after the name check, so a wrong name locks nothing, and held until the return, so it
  // covers both the reading and the removal.
  TFileLock lock(journal);
  // Counted before the removal, because the entries can be read only while the file exists. No
  // register path is given here, as only the changes are of interest.
  const size_t changes = Counted(OpiszDziennik(journal, {}, codePage));
  if (!TFileStream::Remove(journal)) {
    throw EWriteError("Cannot remove file \"" + journal + "\"");
  }
  return changes;
}

std::string WaitingJournal(const std::string& path, const TCodePage& codePage) {
  const std::string journal = SciezkaDziennika(TFileStream::Target(path));
  if (!TFileStream::FileExists(journal)) return {};
  const TOpisDziennika opis = OpiszDziennik(journal, path, codePage);
  return "Journal: " + Changes(Counted(opis)) + " of a session that ended without a save wait in " +
         journal + " (see 'pracownicy-dane journal')";
}
