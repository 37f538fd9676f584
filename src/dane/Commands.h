// The commands of pracownicy-dane, the companion tool of pracownicy: check,
// export and salvage a register file with the program's own reader and
// writer, and list or discard the journals of changes beside it.
//
// RunDane takes the arguments after the program name and returns the exit
// status: 0 done; 1 a damaged or unreadable file (check reports it on `out`,
// the other commands in one line on `err`) or another failure; 2 wrong
// arguments (one line on `err` that points at --help). `defaultFile` is the
// file that check and export read when none is named (empty when it cannot
// be found: a FILE must then be named). The file read is never written, not
// even by salvage --force. Throws nothing.
// `codePage` is the code page for texts of the run, which main hands in:
// the tool reads and writes a register's texts in it, as the program does.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/CodePage.h"

int RunDane(const std::vector<std::string>& args, const std::string& defaultFile,
            const TCodePage& codePage, std::ostream& out, std::ostream& err);
