// The journals beside a register file, for the companion tool: a journal
// keeps the changes of a session of pracownicy that ended without a save
// (see register/Dziennik.h), and journals that the program set aside. The
// tool lists their changes, throws one away on request, and says when one
// waits beside a register it reads or writes. Texts are in `codePage`.
// Throws EFOpenError and EReadError for a journal that cannot be read.
#pragma once

#include <ostream>
#include <string>

#include "platform/CodePage.h"

// Lists every file of the journal of the register file at `path` that a
// start of the program meets (the journal, the user's own journals, the
// leftovers of killed starts, those set aside), each with its changes and
// what the next start does with it, and says when something at the
// journal's name keeps the program from journaling under it; "No journal
// ..." when there is none. On a `terminal` the names' control characters
// show as '?', as the program's cards show them.
void ListJournals(const std::string& path, const TCodePage& codePage, bool terminal,
                  std::ostream& out);

// Removes the journal file `journal` (a "<register>.dziennik" or one set
// aside), taking the program's lock of its folder first, so that a running
// program's journal is never taken from under it (EFOpenError then).
// Returns how many changes it held. Throws EUsageError (dane/Errors.h) for a
// name that is no journal's, EFOpenError, EReadError, and EWriteError when
// the file cannot be removed.
size_t DiscardJournal(const std::string& journal, const TCodePage& codePage);

// One line that says how many changes wait in a journal beside the register
// file at `path` for the next start of the program; empty when no journal
// of it waits there.
std::string WaitingJournal(const std::string& path, const TCodePage& codePage);
