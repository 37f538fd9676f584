// What the program asks of the operating system besides files and the
// console: its own path, the date, the locale's decimal symbol, the
// comparison of names and the channel of the failure report (the texts of
// error codes: ErrorText.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Sets the process up before anything else runs: a closed output pipe must
// be a console failure like any other, never a signal that ends the process.
void PrepareProcess();

// The full path of the running executable, as the system reports it; empty
// when the system offers no way to find it.
std::string ExecutablePath();

// The calendar year of today's local date.
int32_t CurrentYear();

// The first character of the locale's decimal symbol ('.' when it cannot be
// read). Read once, on the first call; main calls it at start-up.
char DecimalSeparator();

// Whether two texts are the same name over their whole length, so case,
// accents and blanks all count: byte for byte on POSIX, the user locale's
// comparison without options on Windows.
bool SameName(std::string_view a, std::string_view b);

// Writes the failure report to standard error, converted to the code page of
// the console window where the system has a separate one; ignores failures.
void WriteErrorReport(std::string_view text);

// The folder part of a path: everything up to and including its last
// separator; empty when there is none.
std::string FolderPart(std::string_view path);
