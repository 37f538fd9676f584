// The companion tool's remove: the employee at a position of the register
// taken out and the register saved as the program saves it, under the
// program's lock (TMagazyn), for the one of two employees of the same name
// that the program cannot remove. What it reports and refuses is stated
// once, in kRemoveHelp.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/CodePage.h"

inline constexpr const char* kRemoveHelp =
    "Usage: pracownicy-dane remove N IMIE NAZWISKO [FILE]\n"
    "Removes from the register file FILE the employee at position N, counted\n"
    "from 1 as the cards of pracownicy ([N/...]) and the rows of 'export' count\n"
    "them, when that employee's first and last names are IMIE and NAZWISKO as\n"
    "the program's search compares them: the way to remove one of two employees\n"
    "of the same name, which pracownicy cannot. Reports the employee removed on\n"
    "standard output, exit status 0:\n"
    "  N. IMIE NAZWISKO, YEAR, HOURS    ('2. Anna Nowak, 2010, 160'; the hours\n"
    "                                   as the card shows them, with a '.')\n"
    "FILE is saved as pracownicy saves it: a new file put in its place, with its\n"
    "owner, group and mode, every other employee kept as it was.\n"
    "\n"
    "Refused, FILE unchanged, exit status 1: while pracownicy runs on that\n"
    "register; while a journal of changes not yet saved lies beside FILE (start\n"
    "pracownicy and quit with Z first); a position outside the register; names\n"
    "that are not those of the employee at N (who is there is said). An N that\n"
    "is no whole number: exit status 2. A name that begins with '-' goes after\n"
    "'--'.\n"
    "\n"
    "FILE defaults to dane.dat beside this executable.\n";

// Removes as kRemoveHelp states. `operands` are the words after the command
// (N IMIE NAZWISKO [FILE]), `defaultFile` the FILE when none is named (empty
// when there is none: a FILE must then be named), `codePage` the code page
// of the run, in which the names are given and compared. Writes the line of
// the employee removed to `out` and returns 0. Throws EUsageError for wrong
// operands and ECommandError for a refusal (dane/Errors.h), EFOpenError when
// the program's lock is held, and what TMagazyn's load and save throw.
int Remove(const std::vector<std::string>& operands, const std::string& defaultFile,
           const TCodePage& codePage, std::ostream& out);
