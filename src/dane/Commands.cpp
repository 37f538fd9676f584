#include "dane/Commands.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

#include "dane/Errors.h"
#include "dane/Export.h"
#include "dane/Journal.h"
#include "platform/Exception.h"
#include "platform/FileLock.h"
#include "platform/FileStream.h"
#include "platform/Process.h"
#include "register/Dziennik.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"

namespace {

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
    "  export [--format csv|json] [--polish] [--exact] [FILE]\n"
    "                                     write the register to standard output\n"
    "                                     for a spreadsheet or the accounts\n"
    "  salvage [--force] FILE OUT         write the employees read before the\n"
    "                                     damage to a new register file OUT\n"
    "  journal [FILE]                     list the changes that wait in the journal\n"
    "                                     beside FILE, and the journals set aside\n"
    "  discard JOURNAL                    throw a journal and its changes away\n"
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
    "FILE defaults to dane.dat beside this executable.\n";

// What the export writes: its one statement, which Export.h and the README
// point to.
constexpr const char* kExportHelp =
    "Usage: pracownicy-dane export [--format csv|json] [--polish] [--exact] [FILE]\n"
    "Writes the register in FILE to standard output, one row (CSV, the default)\n"
    "or object (JSON) per employee in list order, with these columns:\n"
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
    "CSV: RFC 4180, a header row, CRLF line ends, fields holding a comma, quote,\n"
    "CR or LF quoted with their quotes doubled. --polish: the same with ';'\n"
    "between fields and in place of the comma among the characters that make a\n"
    "field quoted, ',' as the decimal symbol of every figure, and a UTF-8\n"
    "byte-order mark (EF BB BF) before the header. In both, a text whose first\n"
    "character is =, +, -, @, tab or CR gets a ' before it, so that no\n"
    "spreadsheet runs it as a formula. JSON: an array of objects, one per line,\n"
    "with control characters escaped as \\u00xx; its texts stay as they are.\n"
    "\n"
    "A damaged or unreadable file writes nothing and exits 1; 'check' tells more.\n"
    "FILE defaults to dane.dat beside this executable.\n";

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
  TExportFormat format = TExportFormat::kCsv;
  TExportFigures figures = TExportFigures::kRounded;
};

// What a command works with: its arguments, the FILE it reads (the first
// file named, else the default one), the code page of the texts, and the
// channels.
struct TJob {
  const TArguments& arguments;
  const std::string& file;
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
  bool takesFormat;  // --format, --polish and --exact
  bool takesForce;
  int (*run)(const TJob& job);
};

// "1 employee", "N employees".
std::string Employees(int32_t count) {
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
  } else if (command.takesFormat && option == "--format") {
    if (++i == args.size()) throw EUsageError("--format needs a value (csv or json)");
    parsed.format = ParseFormat(args[i]);
  } else if (command.takesFormat && option.starts_with("--format=")) {
    parsed.format = ParseFormat(option.substr(9));
  } else if (command.takesFormat && option == "--polish") {
    parsed.polish = true;
  } else if (command.takesFormat && option == "--exact") {
    parsed.figures = TExportFigures::kExact;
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

// ---- The commands ----

int CheckRegister(const std::string& path, const TCodePage& codePage, std::ostream& out) {
  TReading odczyt;
  try {
    odczyt = ReadRegister(path, codePage);
  } catch (const ECommandError& e) {
    out << e.Message << "\n";
    return 1;
  } catch (const EFOpenError& e) {
    out << "Unreadable: " << Described(e) << "\n";
    return 1;
  }
  if (!odczyt.damage) {
    out << "OK: " << Employees(odczyt.lista->Count()) << " in " << path << "\n";
    return 0;
  }
  WriteDamage(out, *odczyt.damage);
  out << "Complete employees: " << odczyt.lista->Count() << "\n";
  return 1;
}

// The register, then the journal that waits beside it, if one does.
int Check(const TJob& job) {
  const int status = CheckRegister(job.file, job.codePage, job.out);
  const std::string journal = WaitingJournal(job.file, job.codePage);
  if (!journal.empty()) job.out << journal << "\n";
  return status;
}

// A FILE named like a format, which is no file, was meant as one most likely.
void RefuseFormatAsFile(const std::string& path) {
  if ((path == "csv" || path == "json") && !TFileStream::FileExists(path)) {
    throw ECommandError("No file: " + path + " (did you mean --format " + path + "?)");
  }
}

int Export(const TJob& job) {
  RefuseFormatAsFile(job.file);
  // Each text's own characters, whatever the locale: the UTF-8 and UTF-16
  // texts as UTF-8, the plain ones as the locale's code page reads them.
  TReading odczyt = ReadRegister(job.file, job.codePage);
  if (odczyt.damage) {
    throw ECommandError(job.file + " is damaged at offset " +
                        std::to_string(odczyt.damage->offset) + " (" + odczyt.damage->failure +
                        "); see 'pracownicy-dane check'");
  }
  job.out << ExportRegister(*odczyt.lista, job.arguments.format, job.codePage,
                            job.arguments.figures);
  // The export is the register as saved: the changes of a journal are not in it.
  const std::string journal = WaitingJournal(job.file, job.codePage);
  if (!journal.empty()) {
    job.err << kProgram << ": " << journal << "; they are not in this export\n";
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

constexpr TCommand kCommands[] = {
    {"check", kCheckHelp, "FILE", 0, 1, false, false, Check},
    {"export", kExportHelp, "FILE", 0, 1, true, false, Export},
    {"salvage", kSalvageHelp, "FILE and OUT", 2, 2, false, true, Salvage},
    {"journal", kJournalHelp, "FILE", 0, 1, false, false, Journal},
    {"discard", kDiscardHelp, "JOURNAL", 1, 1, false, false, Discard},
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
  return command.run(
      {arguments, arguments.files.empty() ? defaultFile : arguments.files[0], codePage, out, err});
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
