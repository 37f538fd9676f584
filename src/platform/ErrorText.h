// The texts of the operating system's failures, built alike on every system:
// the OS message of an error code and the message of a failed file operation.
#pragma once

#include <string>

// The OS message for an error code (errno on POSIX, a system error code on
// Windows), without trailing blanks, line ends and full stops.
std::string OsErrorText(int error);

// `<action> file "<path>". <OS message>`, as in
// Cannot open file "/opt/kadry/dane.dat". No such file or directory
std::string FileErrorMessage(const char* action, const std::string& path, int error);

// The OS message for an error code as the system words it; each side's
// System.cpp supplies it.
std::string SystemErrorText(int error);
