/*
 * Ends the process on a finding and judges whether a failure's class and message belong together.
 * SpecifiedFailure picks a rule by class: fixed texts must match whole, while texts with a varying
 * part are matched by their ends, a number or a separator. A class without a rule is refused.
 */
#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

#include "console/Console.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool AllDigits(std::string_view text, bool sign) {
  if (sign && !text.empty() && text[0] == '-') text.remove_prefix(1);
  // Tested after the sign is dropped, so a lone "-" fails as an empty text does.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsConsoleMessage(std::string_view message) {
  for (const TConsoleMessage& known : kConsoleMessages) {
    if (message == known.message) return true;
  }
  return StartsWith(message, "I/O error ") && AllDigits(message.substr(10), true);
}

bool FileMessage(std::string_view message, std::string_view what) {
  // Only the opening words and the quote, full stop and space after the path are checked; the path
  // and the system's text may be anything.
  return StartsWith(message, what) && message.find("\". ") != std::string_view::npos;
}

}  // namespace

void FuzzFail(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

bool SpecifiedFailure(std::string_view klass, std::string_view message) {
  if (klass == "EReadError") {
    return message == "Stream read error" || message == "Invalid property value" ||
           message == "Invalid stream format";
  }
  if (klass == "EOverflow") return message == "Floating point overflow";
  if (klass == "EInvalidOp") return message == "Invalid floating point operation";
  if (klass == "EWriteError") return message == "Stream write error";
  if (klass == "EInOutError") return IsConsoleMessage(message);
  if (klass == "EFOpenError") return FileMessage(message, "Cannot open file \"");
  if (klass == "EFCreateError") return FileMessage(message, "Cannot create file \"");
  if (klass == "EListError") {
    // The prefix is 26 characters, and 27 leaves out the closing bracket too: "List index out of
    // bounds (-1)" has 29, so "-1" is tested.
    return StartsWith(message, "List index out of bounds (") && EndsWith(message, ")") &&
           AllDigits(message.substr(26, message.size() - 27), true);
  }
  if (klass == "EConvertError") {
    return StartsWith(message, "'") && EndsWith(message, "' is not a valid integer value");
  }
  return false;
}

std::string Printable(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    // The backslash is escaped as well, so one in the output always begins an escape: byte 0xB3
    // gives \xB3.
    if (c >= 32 && c < 127 && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}
