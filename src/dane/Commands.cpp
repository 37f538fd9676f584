#include "dane/Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

#include "dane/Errors.h"
#include "dane/Export.h"
#include "dane/Journal.h"
#include "dane/Remove.h"
#include "platform/AppendFile.h"
#include "platform/Exception.h"
#include "platform/FileLock.h"
#include "platform/FileStream.h"
#include "platform/Process.h"
#include "register/Dziennik.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"

namespace {

// Starts each line that goes to the error channel, so that a message in a script's log shows where
// it came from.
constexpr const char* kProgram = "pracownicy-dane";
// The version of the project, which CMake gives.
constexpr const char* kVersion = "pracownicy-dane " PRACOWNICY_VERSION;

constexpr const char* kHelp =
    "Usage: pracownicy-dane COMMAND [OPTION]... [FILE]...\n"
    "Checks, exports and salvages the register file of pracownicy (dane.dat),\n"
    "with the program's own reader and writer.\n"
    "\n"
    "Commands:\n"
    "  check [FILE]                       read FILE as pracownicy does; report OK\n"
    "                                     or where the damage starts\n"
    "  export [--format csv|json] [--polish] [--exact] [--saved] [FILE]\n"
    "                                     write the register, with the changes of\n"
    "                                     its journal, to standard output for a\n"
    "                                     spreadsheet or the accounts\n"
    "  salvage [--force] FILE OUT         write the employees read before the\n"
    "                                     damage to a new register file OUT\n"
    "  journal [FILE]                     list the changes that wait in the journal\n"
    "                                     beside FILE, and the journals set aside\n"
    "  discard JOURNAL                    throw a journal and its changes away\n"
    "  remove N IMIE NAZWISKO [FILE]      remove the employee at position N, who\n"
    "                                     carries those names, and save FILE\n"
    "\n"
    "FILE defaults to dane.dat beside this executable, where pracownicy keeps it.\n"
    "'pracownicy-dane COMMAND --help' describes a command and its output.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 a damaged or unreadable file, or another failure;\n"
    "2 wrong arguments.\n";

constexpr const char* kCheckHelp =
    "Usage: pracownicy-dane check [FILE]\n"
    "Reads FILE with the reader of pracownicy and reports on standard output.\n"
    "\n"
    "A file that loads whole: 'OK: N employees in FILE' ('OK: 1 employee in FILE'),\n"
    "exit status 0.\n"
    "A damaged file, exit status 1:\n"
    "  Damaged: CLASS: MESSAGE           the failure pracownicy reports on it\n"
    "  Offset: N                         byte offset (from 0) of the value where\n"
    "                                    reading stopped\n"
    "  Expected: WHAT                    what stands there in a sound file:\n"
    "                                    signature, list begin, list end, text,\n"
    "                                    integer or float\n"
    "  Complete employees: N             employees read whole before it\n"
    "Bytes after the end of the register, which pracownicy never reads and its\n"
    "next save drops, are damage too: 'Damaged: N bytes after the end of the\n"
    "register.', the offset where they start, 'Expected: end of file' and every\n"
    "employee as complete.\n"
    "A file that cannot be opened: 'Unreadable: CLASS: MESSAGE'; no file at all:\n"
    "'No file: FILE' (pracownicy would start with an empty register); both exit 1.\n"
    "\n"
    "Only FILE is checked. A line starting 'Journal:' follows when a journal of\n"
    "changes waits beside it: how many changes the next start of pracownicy\n"
    "applies from it, or that the start would not apply it whole.\n"
    "FILE defaults to dane.dat beside this executable.\n";

// What the export writes: its one statement, which Export.h and the README
// point to.
constexpr const char* kExportHelp =
    "Usage: pracownicy-dane export [--format csv|json] [--polish] [--exact] [--saved] [FILE]\n"
    "Writes the register in FILE to standard output as the next start of\n"
    "pracownicy will have it, one row (CSV, the default) or object (JSON) per\n"
    "employee in list order, with these columns:\n"
    "  Imie             first name\n"
    "  Nazwisko         last name\n"
    "  RokZatrudnienia  year of employment, an integer\n"
    "  IloscGodzin      hours worked in the month, as on the employee card\n"
    "  Forma            'umowa o prace', 'dzialalnosc gospodarcza', or the\n"
    "                   stored number for any other value\n"
    "  PlacaZasadnicza  base pay of the employee card, to the grosz\n"
    "  Premia           overtime bonus of the employee card, to the grosz\n"
    "  Wynagrodzenie    total pay of the employee card, to the grosz\n"
    "\n"
    "Which to use:\n"
    "  --polish         for a spreadsheet set to Polish (Excel, LibreOffice Calc)\n"
    "                   that is to open the file with a double click:\n"
    "                   pracownicy-dane export --polish > kadry.csv\n"
    "  (the default)    for scripts, databases and spreadsheets in English,\n"
    "                   which read CSV as RFC 4180 has it\n"
    "  --format json    for programs\n"
    "\n"
    "Texts are UTF-8. Numbers use '.', with --polish ','. The pay is rounded to\n"
    "the grosz from its exact value, halves away from zero, and has two decimals\n"
    "and all its digits however large: '4.00', '2554.00', '-1.88'; a negative\n"
    "amount below half a grosz is '0.00'. The hours have at most 15 significant\n"
    "digits, as on the card: '170.1', '1.5E-7', '1E300'.\n"
    "--exact writes all four figures instead with the fewest digits that read\n"
    "back as the same value: '170.1', '3.9999999999997726', '1e+300'.\n"
    "A figure the card cannot show (an overflow, not a number) is an empty CSV\n"
    "field or a JSON null.\n"
    "CSV: RFC 4180, a header row, CRLF line ends, fields holding a comma, a\n"
    "semicolon, a tab, a quote, CR or LF quoted with their quotes doubled, so\n"
    "that a spreadsheet's import splits the fields right whichever of these it\n"
    "takes for separators. --polish: the same with ';' between fields, ',' as\n"
    "the decimal symbol of every figure (so that a figure with decimals is\n"
    "quoted: \"2550,00\"), and a UTF-8 byte-order mark (EF BB BF) before the\n"
    "header. In both, a text whose first character is =, +, -, @, tab or CR\n"
    "gets a ' before it, so that no spreadsheet runs it as a formula. JSON: an\n"
    "array of objects, one per line, with control characters escaped as\n"
    "\\u00xx; its texts stay as they are.\n"
    "\n"
    "The register is FILE with the changes that wait in its journal\n"
    "(FILE.dziennik) applied, as the next start of pracownicy applies them:\n"
    "what the clerk has, also while pracownicy runs or after it was killed.\n"
    "Standard error then says 'N changes from the journal JOURNAL are in the\n"
    "export'. A journal that the next start would not apply whole (damaged,\n"
    "another register's, one it does not trust, a killed start's leftover)\n"
    "writes nothing and exits 1, naming it; see 'pracownicy-dane journal'.\n"
    "--saved writes FILE alone, as it was last saved, and says on standard\n"
    "error when a journal waits beside it. No file is ever changed.\n"
    "\n"
    "A damaged or unreadable file writes nothing and exits 1; 'check' tells more.\n"
    "FILE defaults to dane.dat beside this executable.\n";

// The report described here is put together in Salvage, with the damage lines coming from
// WriteDamage. The two refusals of OUT and their different statuses come from RefuseOut.
constexpr const char* kSalvageHelp =
    "Usage: pracownicy-dane salvage [--force] FILE OUT\n"
    "Reads FILE as far as it can be read and writes to OUT a sound register file\n"
    "with every employee whose record was complete before the damage, in list\n"
    "order. Reports on standard output:\n"
    "  Recovered: N employees          ('Recovered: 1 employee')\n"
    "followed by the damage as 'check' reports it (Damaged, Offset, Expected),\n"
    "or by 'Not damaged: the whole file was read'. Exit status 0.\n"
    "\n"
    "FILE is never written. An existing OUT is refused (exit status 1) unless\n"
    "--force is given; OUT naming FILE itself is always refused (exit status 2).\n"
    "OUT is replaced safely: written to a new file and only then put in place.\n"
    "A FILE that is missing or cannot be opened writes nothing and exits 1.\n";

constexpr const char* kJournalHelp =
    "Usage: pracownicy-dane journal [FILE]\n"
    "Lists the journal beside the register file FILE (FILE.dziennik), the\n"
    "user's own journals (FILE.dziennik.wlasny.*), what a killed start left half\n"
    "made, and the journals set aside (FILE.dziennik.odlozony.N, with\n"
    "'.zastosowano.K' when a start applied their first K entries), each with its\n"
    "changes in order. A journal keeps the changes of a session of pracownicy\n"
    "that ended without a save (a kill, a crash, a failure, a save that\n"
    "failed); the next start of pracownicy applies the changes of the journal\n"
    "that names the register, and sets aside, never applied, one that does not.\n"
    "The changes that are not wanted go with 'pracownicy-dane discard JOURNAL'.\n"
    "\n"
    "FILE defaults to dane.dat beside this executable.\n";

constexpr const char* kDiscardHelp =
    "Usage: pracownicy-dane discard JOURNAL\n"
    "Removes the journal JOURNAL (FILE.dziennik, or a journal set aside), and\n"
    "with it its changes: the register stays as it was last saved. Refused\n"
    "while pracownicy runs on that register. Reports 'Discarded: JOURNAL (N\n"
    "changes)'.\n";

// What a command is given: the files named, and the options.
struct TArguments {
  std::vector<std::string> files;
  bool help = false;
  bool force = false;
  bool polish = false;
  bool saved = false;
  TExportFormat format = TExportFormat::kCsv;
  TExportFigures figures = TExportFigures::kRounded;
};

// What a command works with: its arguments, the FILE it reads (the first
// file named, else the default one), the code page of the texts, and the
// channels.
struct TJob {
  const TArguments& arguments;
  const std::string& file;
  const std::string& defaultFile;  // FILE when none is named; empty when none is known
  const TCodePage& codePage;
  std::ostream& out;
  std::ostream& err;
};

// One command of the tool, a row of kCommands: its name, its help, what its
// files are as a failure names them, how many it takes, the options it
// takes besides --help, and what does its work, returning the exit status.
struct TCommand {
  const char* name;
  const char* help;
  const char* operands;
  size_t minFiles;
  size_t maxFiles;
  bool exportOptions;  // --format, --polish, --exact and --saved
  bool takesForce;
  int (*run)(const TJob& job);
};

// "1 employee", "N employees".
std::string Employees(int32_t count) {
  // Only exactly 1 takes the singular, so an empty register reads "0 employees".
  return std::to_string(count) + (count == 1 ? " employee" : " employees");
}

// "1 byte", "N bytes".
std::string Bytes(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The failure as the report of pracownicy names it.
std::string Described(const Exception& e) {
  return std::string(e.ClassName()) + ": " + AsSentence(e.Message);
}

TExportFormat ParseFormat(const std::string& name) {
  if (name == "csv") return TExportFormat::kCsv;
  if (name == "json") return TExportFormat::kJson;
  throw EUsageError("unknown export format '" + name + "' (csv or json)");
}

// Takes the option at args[i] (and its value, moving i past it).
void ParseOption(const TCommand& command, const std::vector<std::string>& args, size_t& i,
                 TArguments& parsed) {
  const std::string& option = args[i];
  if (option == "--help" || option == "-h") {
    parsed.help = true;
  } else if (command.takesForce && option == "--force") {
    parsed.force = true;
  } else if (command.exportOptions && option == "--format") {
    if (++i == args.size()) throw EUsageError("--format needs a value (csv or json)");
    parsed.format = ParseFormat(args[i]);
  } else if (command.exportOptions && option.starts_with("--format=")) {
    parsed.format = ParseFormat(option.substr(9));
  } else if (command.exportOptions && option == "--polish") {
    parsed.polish = true;
  } else if (command.exportOptions && option == "--exact") {
    parsed.figures = TExportFigures::kExact;
  } else if (command.exportOptions && option == "--saved") {
    parsed.saved = true;
  } else {
    throw EUsageError(std::string("unknown option '") + option + "' for " + command.name);
  }
}

TArguments Parse(const TCommand& command, const std::vector<std::string>& args) {
  TArguments parsed;
  bool options = true;
  for (size_t i = 1; i < args.size(); ++i) {
    if (options && args[i] == "--") {
      options = false;
    } else if (options && args[i].size() > 1 && args[i][0] == '-') {
      ParseOption(command, args, i, parsed);
    } else {
      parsed.files.push_back(args[i]);
    }
  }
  if (parsed.help) return parsed;
  if (parsed.polish) {
    if (parsed.format == TExportFormat::kJson) {
      throw EUsageError("--polish is a form of CSV: it does not go with --format json");
    }
    parsed.format = TExportFormat::kPolishCsv;
  }
  if (parsed.files.size() < command.minFiles) {
    throw EUsageError(std::string(command.name) + " needs " + command.operands);
  }
  if (parsed.files.size() > command.maxFiles) {
    throw EUsageError(std::string("too many arguments for ") + command.name + ": '" +
                      parsed.files[command.maxFiles] + "'");
  }
  return parsed;
}

// ---- Reading a register file ----

// Where and how a register file is damaged.
struct TDamage {
  // For bytes left after the register there is no exception and so no class: the text is then like
  // "3 bytes after the end of the register."
  std::string failure;  // "CLASS: MESSAGE."
  uint64_t offset;
  std::string expected;
};

// A register file as far as it could be read: the employees read whole
// before the damage, and the damage, if any.
struct TReading {
  std::unique_ptr<TListaPracownikow> lista;
  std::optional<TDamage> damage;
};

// Reads the register as the program loads it, keeping the employees read
// before a failure; its texts in `codePage`. Throws ECommandError for a
// missing file and EFOpenError for one that cannot be opened.
TReading ReadRegister(const std::string& path, const TCodePage& codePage) {
  if (!TFileStream::FileExists(path)) throw ECommandError("No file: " + path);
  TReading result{std::make_unique<TListaPracownikow>(codePage), std::nullopt};
  TFileStream plik(path, TFileMode::fmOpenRead);
  TMiejsceOdczytu where;
  try {
    // Bytes after the register's end (two registers run together, say) are
    // read by no load, and the next save drops them.
    uint64_t rest = 0;
    WczytajListe(plik, plik.Size(), plik.StoredBytes(), *result.lista, &where, &rest);
    if (rest > 0) {
      result.damage =
          TDamage{Bytes(rest) + " after the end of the register.", where.offset, where.expected};
    }
  } catch (const Exception& e) {
    result.damage = TDamage{Described(e), where.offset, where.expected};
  }
  return result;
}

void WriteDamage(std::ostream& out, const TDamage& damage) {
  out << "Damaged: " << damage.failure << "\n"
      << "Offset: " << damage.offset << "\n"
      << "Expected: " << damage.expected << "\n";
}

// ---- The journal, as the next start of pracownicy applies it ----

// "1 change", "N changes".
std::string Changes(int32_t count) {
  return std::to_string(count) + (count == 1 ? " change" : " changes");
}

// What the next start of pracownicy makes of the journals beside a register
// file: the changes it applies, and the journal they come from; or the
// journal that it would not apply whole.
struct TPreview {
  int32_t changes = 0;
  std::string journal;
  std::string refused;
};

// The register file at `path` read as a start of pracownicy reads it, the
// journals beside it opened in `dziennik` first, so that a save that
// completes in between counts once either way. Throws what ReadRegister
// throws, and EFOpenError for a journal of the user's own that cannot be
// opened.
TReading ReadAsTheNextStart(const std::string& path, TDziennik& dziennik,
                            const TCodePage& codePage) {
  if (!TFileStream::FileExists(path)) throw ECommandError("No file: " + path);
  dziennik.Podglad();
  return ReadRegister(path, codePage);
}

// Applies to the register read whole what the next start would apply from
// the journals opened in `dziennik`.
TPreview ApplyAsTheNextStart(TDziennik& dziennik, TListaPracownikow& lista) {
  TPreview preview;
  preview.changes = dziennik.ZastosujPodglad(lista, preview.refused, &preview.journal);
  return preview;
}

// ---- The commands ----

// The report of `check` on the register file read in `odczyt`.
int CheckReport(const std::string& path, const TReading& odczyt, std::ostream& out) {
  if (!odczyt.damage) {
    out << "OK: " << Employees(odczyt.lista->Count()) << " in " << path << "\n";
    return 0;
  }
  WriteDamage(out, *odczyt.damage);
  out << "Complete employees: " << odczyt.lista->Count() << "\n";
  return 1;
}

// The register file alone, then what waits beside it in a journal: for a
// file that loads, what the next start would apply; else (the start would
// not get that far) the journal that waits.
int Check(const TJob& job) {
  TDziennik dziennik(TFileStream::Target(job.file), job.codePage);
  TReading odczyt;
  try {
    odczyt = ReadAsTheNextStart(job.file, dziennik, job.codePage);
  } catch (const ECommandError& e) {
    job.out << e.Message << "\n";
  } catch (const EFOpenError& e) {
    job.out << "Unreadable: " << Described(e) << "\n";
  }
  const int status = odczyt.lista ? CheckReport(job.file, odczyt, job.out) : 1;
  if (!odczyt.lista || odczyt.damage) {
    const std::string journal = WaitingJournal(job.file, job.codePage);
    if (!journal.empty()) job.out << journal << "\n";
    return status;
  }
  const TPreview preview = ApplyAsTheNextStart(dziennik, *odczyt.lista);
  if (!preview.refused.empty()) {
    job.out << "Journal: " << preview.refused
            << " waits beside it, which the next start of pracownicy would not apply whole "
               "(see 'pracownicy-dane journal')\n";
  } else if (preview.changes > 0) {
    job.out << "Journal: " << Changes(preview.changes)
            << " of a session that ended without a save wait in " << preview.journal
            << " (see 'pracownicy-dane journal')\n";
  }
  return status;
}

// A FILE named like a format, which is no file, was meant as one most likely.
void RefuseFormatAsFile(const std::string& path) {
  if ((path == "csv" || path == "json") && !TFileStream::FileExists(path)) {
    throw EUsageError("No file: " + path + " (did you mean --format " + path + "?)");
  }
}

// Writes all of `text` to the standard output; a closed pipe there ends the
// export without a word (EOutputClosed).
void WriteOutput(std::ostream& out, const std::string& text) {
  errno = 0;
  out << text;
  out.flush();
  if (!out && ClosedPipeError(errno)) throw EOutputClosed("the standard output was closed");
}

int Export(const TJob& job) {
  RefuseFormatAsFile(job.file);
  // Each text's own characters, whatever the locale: the UTF-8 and UTF-16
  // texts as UTF-8, the plain ones as the locale's code page reads them.
  TDziennik dziennik(TFileStream::Target(job.file), job.codePage);
  TReading odczyt = job.arguments.saved ? ReadRegister(job.file, job.codePage)
                                        : ReadAsTheNextStart(job.file, dziennik, job.codePage);
  if (odczyt.damage) {
    throw ECommandError(job.file + " is damaged at offset " +
                        std::to_string(odczyt.damage->offset) + " (" + odczyt.damage->failure +
                        "); see 'pracownicy-dane check'");
  }
  TPreview preview;
  if (!job.arguments.saved) {
    preview = ApplyAsTheNextStart(dziennik, *odczyt.lista);
  }
  if (!preview.refused.empty()) {
    throw ECommandError("the next start of pracownicy would not apply the journal " +
                        preview.refused +
                        " whole, so it is not exported (see 'pracownicy-dane journal'); "
                        "--saved exports " +
                        job.file + " alone");
  }
  WriteOutput(job.out, ExportRegister(*odczyt.lista, job.arguments.format, job.codePage,
                                      job.arguments.figures));
  if (job.arguments.saved) {
    // The register as saved: the changes of a journal are not in it.
    const std::string journal = WaitingJournal(job.file, job.codePage);
    if (!journal.empty()) {
      job.err << kProgram << ": " << journal << "; they are not in this export\n";
    }
  } else if (preview.changes > 0) {
    job.err << kProgram << ": " << Changes(preview.changes) << " from the journal "
            << preview.journal << (preview.changes == 1 ? " is" : " are") << " in the export\n";
  }
  return 0;
}

// Refuses an OUT where a name stands (a link that leads nowhere included)
// unless forced, and always one that is FILE itself: the same file, through
// a link, another name or another spelling of its path.
void RefuseOut(const std::string& file, const std::string& out, bool force) {
  switch (NameAt(out, file)) {
    case TNameAt::kNothing: return;
    case TNameAt::kSameFile:
      throw EUsageError("OUT '" + out + "' is FILE itself; salvage never writes to FILE");
    case TNameAt::kOther: break;
  }
  if (!force) throw ECommandError(out + " exists; give --force to replace it");
}

int Salvage(const TJob& job) {
  const std::string& target = job.arguments.files[1];
  RefuseOut(job.file, target, job.arguments.force);
  TReading odczyt = ReadRegister(job.file, job.codePage);
  // OUT may be the register of a running program: it is written only under
  // the program's lock, as the program writes it.
  TFileLock lock(target, TFileStream::Target(target));
  ZapiszPlikDanych(target, *odczyt.lista);
  job.out << "Recovered: " << Employees(odczyt.lista->Count()) << "\n";
  if (odczyt.damage) {
    WriteDamage(job.out, *odczyt.damage);
  } else {
    job.out << "Not damaged: the whole file was read\n";
  }
  const std::string journal = WaitingJournal(job.file, job.codePage);
  if (!journal.empty()) job.out << journal << "; they are not in OUT\n";
  if (TFileStream::FileExists(SciezkaDziennika(TFileStream::Target(target)))) {
    job.out << "Warning: a journal waits beside OUT, written for the register that OUT "
               "replaced; the next start of pracownicy there sets it aside\n";
  }
  return 0;
}

int Journal(const TJob& job) {
  ListJournals(job.file, job.codePage, &job.out == &std::cout && StandardOutputIsTerminal(),
               job.out);
  return 0;
}

// FILE is the JOURNAL here.
int Discard(const TJob& job) {
  const size_t changes = DiscardJournal(job.file, job.codePage);
  job.out << "Discarded: " << job.file << " (" << changes << (changes == 1 ? " change" : " changes")
          << ")\n";
  return 0;
}

// The position's employee removed (Remove.h), the FILE named after the names.
int RemoveEmployee(const TJob& job) {
  return Remove(job.arguments.files, job.defaultFile, job.codePage, job.out);
}

constexpr TCommand kCommands[] = {
    {"check", kCheckHelp, "FILE", 0, 1, false, false, Check},
    {"export", kExportHelp, "FILE", 0, 1, true, false, Export},
    {"salvage", kSalvageHelp, "FILE and OUT", 2, 2, false, true, Salvage},
    {"journal", kJournalHelp, "FILE", 0, 1, false, false, Journal},
    {"discard", kDiscardHelp, "JOURNAL", 1, 1, false, false, Discard},
    {"remove", kRemoveHelp, "N, IMIE and NAZWISKO", 3, 4, false, false, RemoveEmployee},
};

const TCommand& FindCommand(const std::string& name) {
  for (const TCommand& command : kCommands) {
    if (name == command.name) return command;
  }
  if (name.starts_with("-")) throw EUsageError("unknown option '" + name + "'");
  throw EUsageError("unknown command '" + name + "'");
}

int Dispatch(const std::vector<std::string>& args, const std::string& defaultFile,
             const TCodePage& codePage, std::ostream& out, std::ostream& err) {
  if (args.empty()) throw EUsageError("no command given");
  if (args[0] == "--version" && args.size() > 1) {
    throw EUsageError("too many arguments for --version: '" + args[1] + "'");
  }
  if (args[0] == "--help" || args[0] == "-h") {
    out << kHelp;
    return 0;
  }
  if (args[0] == "--version") {
    out << kVersion << "\n";
    return 0;
  }
  const TCommand& command = FindCommand(args[0]);
  const TArguments arguments = Parse(command, args);
  if (arguments.help) {
    out << command.help;
    return 0;
  }
  // The command's FILE: the first one named, else the default one, which
  // there is not when the executable's folder is unknown.
  if (arguments.files.empty() && defaultFile.empty()) {
    throw ECommandError(
        "cannot find the folder of this executable, where dane.dat lies; name FILE");
  }
  return command.run({arguments, arguments.files.empty() ? defaultFile : arguments.files[0],
                      defaultFile, codePage, out, err});
}

}  // namespace

int RunDane(const std::vector<std::string>& args, const std::string& defaultFile,
            const TCodePage& codePage, std::ostream& out, std::ostream& err) {
  int status;
  try {
    status = Dispatch(args, defaultFile, codePage, out, err);
  } catch (const EUsageError& e) {
    err << kProgram << ": " << e.Message << " (see '" << kProgram << " --help')\n";
    return 2;
  } catch (const ECommandError& e) {
    err << kProgram << ": " << e.Message << "\n";
    return 1;
  } catch (const EOutputClosed&) {
    EndAsAClosedPipeEnds();  // where it returns, the exit status is 1
    return 1;
  } catch (const Exception& e) {
    err << kProgram << ": " << Described(e) << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << kProgram << ": out of memory\n";
    return 1;
  }
  out.flush();
  if (!out) {
    err << kProgram << ": cannot write the standard output\n";
    return 1;
  }
  return status;
}
