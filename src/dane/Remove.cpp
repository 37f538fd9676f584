#include "dane/Remove.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>

#include "dane/Errors.h"
#include "platform/AppendFile.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Numbers.h"
#include "platform/Process.h"
#include "register/Dziennik.h"
#include "register/ListaPracownikow.h"
#include "register/Magazyn.h"

namespace {

// The position the clerk gave: decimal digits alone, leading zeros dropped
// from its text; a value beyond every register's count stays beyond it.
struct TPosition {
  std::string text;
  int64_t value = 0;
};

TPosition ParsePosition(const std::string& word) {
  if (word.empty() ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw EUsageError("N must be a whole number, the employee's position from 1: '" + word + "'");
  }
  TPosition position;
  position.text = word.substr(std::min(word.find_first_not_of('0'), word.size() - 1));
  constexpr int64_t kBeyond = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (const char c : position.text) {
    position.value = std::min(kBeyond, position.value * 10 + (c - '0'));
  }
  return position;
}

// The journal file beside the register file `target` that a start of the
// program would look at (whatever stands at the journal's name, the
// clerk's own journals, what a killed start or session left half made);
// empty when there is none.
std::string JournalBeside(const std::string& target) {
  const std::string journal = SciezkaDziennika(target);
  if (NameAt(journal, target) != TNameAt::kNothing) return journal;
  std::vector<std::string> found;
  for (const std::string& path : TAppendFile::Siblings(journal)) {
    const TNazwaDziennika::TRodzaj rodzaj =
        RozpoznajNazwe(FileNamePart(path), FileNamePart(journal)).rodzaj;
    if (rodzaj == TNazwaDziennika::TRodzaj::kWlasny ||
        rodzaj == TNazwaDziennika::TRodzaj::kTymczasowy) {
      found.push_back(path);
    }
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

// Whether the employee at `index` carries both names, as the program's
// search finds them: each as given, or as the register file would hold it.
bool Carries(const TListaPracownikow& lista, int32_t index, const std::string& imie,
             const std::string& nazwisko, const TCodePage& codePage) {
  TListaPracownikow::TSzukane szukane{{imie}, {nazwisko}};
  std::string zapisane;
  if (const std::string imieZapisane = codePage.AsStored(imie, zapisane); imieZapisane != imie) {
    szukane.imiona.push_back(imieZapisane);
  }
  if (const std::string nazwiskoZapisane = codePage.AsStored(nazwisko, zapisane);
      nazwiskoZapisane != nazwisko) {
    szukane.nazwiska.push_back(nazwiskoZapisane);
  }
  const std::vector<int32_t> found = lista.Znajdz(szukane);
  return std::binary_search(found.begin(), found.end(), index);
}

std::string Holds(int32_t count) {
  if (count == 0) return "the register is empty";
  if (count == 1) return "the register holds 1 employee";
  return "the register holds employees 1 to " + std::to_string(count);
}

std::string Described(const Exception& e) {
  return std::string(e.ClassName()) + ": " + AsSentence(e.Message);
}

}  // namespace

int Remove(const std::vector<std::string>& operands, const std::string& defaultFile,
           const TCodePage& codePage, std::ostream& out) {
  if (operands.size() < 3) throw EUsageError("remove needs N, IMIE and NAZWISKO");
  if (operands.size() > 4) {
    throw EUsageError("too many arguments for remove: '" + operands[4] + "'");
  }
  const TPosition position = ParsePosition(operands[0]);
  const std::string& imie = operands[1];
  const std::string& nazwisko = operands[2];
  const std::string file = operands.size() == 4 ? operands[3] : defaultFile;
  if (file.empty()) {
    throw ECommandError(
        "cannot find the folder of this executable, where dane.dat lies; name FILE");
  }
  if (!TFileStream::FileExists(file)) throw ECommandError("No file: " + file);

  // The program's lock from here to after the save, and no register that
  // no save could replace.
  TMagazyn magazyn(file, codePage, false);
  // A journal's changes apply to the register as it stands: a save now
  // would leave them to apply to another.
  if (const std::string journal = JournalBeside(TFileStream::Target(file)); !journal.empty()) {
    throw ECommandError("a journal of changes not yet saved lies beside " + file + " (" +
                        FileNamePart(journal) +
                        "); start pracownicy and quit with Z first, then remove");
  }
  TListaPracownikow lista(codePage);
  const auto damaged = [&file](const Exception& e) {
    return ECommandError(file + " is damaged (" + Described(e) + "); see 'pracownicy-dane check'");
  };
  try {
    magazyn.Wczytaj(lista);
  } catch (const EReadError& e) {
    throw damaged(e);
  } catch (const EOverflow& e) {
    throw damaged(e);
  }

  const int32_t count = lista.Count();
  if (position.value < 1 || position.value > count) {
    throw ECommandError("no employee " + position.text + " in " + file + ": " + Holds(count));
  }
  const auto index = static_cast<int32_t>(position.value - 1);
  std::string removed;
  {
    const TListaPracownikow::TPracownikNaChwile p = lista.Items(index);
    const std::string shownImie = p->Dane ? p->Dane->Imie : std::string();
    const std::string shownNazwisko = p->Dane ? p->Dane->Nazwisko : std::string();
    if (!p->Dane || !Carries(lista, index, imie, nazwisko, codePage)) {
      throw ECommandError("employee " + position.text + " in " + file + " is " +
                          codePage.Printable(shownImie) + " " + codePage.Printable(shownNazwisko) +
                          ", not " + codePage.Printable(imie) + " " + codePage.Printable(nazwisko) +
                          "; nothing removed");
    }
    // On a terminal the names' control characters show as '?', as on the
    // program's cards.
    const bool terminal = &out == &std::cout && StandardOutputIsTerminal();
    removed = position.text + ". " + (terminal ? codePage.Printable(shownImie) : shownImie) + " " +
              (terminal ? codePage.Printable(shownNazwisko) : shownNazwisko) + ", " +
              IntegerText(p->Dane->RokZatrudnienia) + ", " + NumberText(p->IloscGodzin, ".");
  }
  lista.Delete(index);
  magazyn.Zapisz(lista);
  out << removed << "\n";
  return 0;
}
