// The program's answers to its command line: with exactly one argument,
// --help or --version, it shows a text and ends without opening its
// register; with any other command line it runs the menu as it always has.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The lines of the answer to `argumenty` (the arguments after the program's
// name): a short usage for --help, naming the register at `sciezkaDanych`
// (empty when the executable's folder could not be found), or the version
// for --version; nothing when the menu is to run. Throws only std::bad_alloc.
std::optional<std::vector<std::string>> OdpowiedzNaArgumenty(
    const std::vector<std::string>& argumenty, const std::string& sciezkaDanych);
