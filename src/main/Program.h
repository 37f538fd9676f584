// The main program: the menu screen and loop, and the top-level failure
// report. Everything runs over the console channels given, so a whole session
// can run inside a test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "platform/ConsoleDevice.h"
#include "platform/Exception.h"
#include "register/Pracownicy.h"

void PokazMenu(TConsole& konsola);

// Shows the menu and runs the chosen commands until Z, z or the end of input;
// true for Z or z. Throws whatever escapes a command.
bool PetlaMenu(TPracownicy& rejestr, TConsole& konsola);

// Creates the register from the data file, runs the menu loop, saves after
// it; frees the register on every path. A save that fails after Z typed at
// a terminal, while the journal does not hold every change, shows its
// screen and the menu again. Throws any other failure that escapes. An
// empty path (the executable's folder could not be found) fails the load with
// EFOpenError naming "dane.dat" alone, and no file is touched.
void UruchomProgram(const std::string& sciezkaDanych, TConsole& konsola);

// The text of the top-level failure report, without the final CR LF.
std::string TekstRaportu(const char* klasa, const std::string& komunikat, uint32_t miejsce,
                         std::string_view modul);

// Runs the whole program, its texts in `codePage` (the code page for texts
// of the run, which main hands in), and turns an escaping failure into the
// report on `raport`; returns the exit status (0, or 1 after a report).
int Program(const std::string& sciezkaDanych, TConsoleInput& wejscie, TConsoleOutput& wyjscie,
            const TCodePage& codePage, std::string_view modul, void (*raport)(std::string_view));

// Writes `linie` as screen lines and nothing else: no register, no file.
// Returns the exit status as Program does (0, or 1 after a report on
// `raport` when the output fails).
int PokazLinie(const std::vector<std::string>& linie, TConsoleInput& wejscie,
               TConsoleOutput& wyjscie, const TCodePage& codePage, std::string_view modul,
               void (*raport)(std::string_view));
