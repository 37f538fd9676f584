// The texts of the operating system's failures, built alike on every system:
// the OS message of an error code and the message of a failed file operation.
#pragma once

#include <string>

// The file failures that the program words itself, as error codes beside the
// system's own (negative, so that no system code is taken):
// "Not a regular file": a device, pipe, socket or the like where a data file
// belongs.
inline constexpr int kNotRegularFileError = -1;
// "The process cannot access the file because it is being used by another
// process": another copy of the program holds the file. On Windows this is
// the system's own ERROR_SHARING_VIOLATION, worded by the system.
extern const int kSharingViolationError;
// The executable's own path cannot be found: the system's code for a file
// that does not exist.
extern const int kNoSuchFileError;
// A file of more than one name (hard link), which a save by a new file would
// split: the system's code for too many links.
extern const int kTooManyLinksError;

// The OS message for an error code (errno on POSIX, a system error code on
// Windows, or one of the codes above), without trailing blanks, line ends and
// full stops.
std::string OsErrorText(int error);

// `<action> file "<path>". <OS message>`, as in
// Cannot open file "/opt/kadry/dane.dat". No such file or directory
std::string FileErrorMessage(const char* action, const std::string& path, int error);

// The OS message for an error code as the system words it; each side's
// ErrorText.cpp supplies it, with the codes above.
std::string SystemErrorText(int error);
