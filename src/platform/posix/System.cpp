#include "platform/System.h"

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <ctime>
#include <climits>
#include <unistd.h>

std::string ExecutablePath() {
  std::string path(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return {};
  path.resize(static_cast<size_t>(n));
  return path;
}

int32_t CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

namespace {

// The symbol's first character, as long as the locale's character set makes
// it. Everything but the decimal symbol stays in the C locale.
std::string ReadDecimalSeparator() {
  std::string separator = ".";
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && point[0] != '\0') {
      const size_t size = std::strlen(point);
      std::setlocale(LC_CTYPE, "");
      std::mbstate_t state{};
      const size_t length = std::mbrlen(point, size, &state);
      std::setlocale(LC_CTYPE, "C");
      separator.assign(point, length >= 1 && length <= size ? length : 1);
    }
  }
  std::setlocale(LC_NUMERIC, "C");
  return separator;
}

}  // namespace

const std::string& DecimalSeparator() {
  static const std::string separator = ReadDecimalSeparator();
  return separator;
}

std::string OsErrorText(int error) {
  char buffer[256];
  std::string text = strerror_r(error, buffer, sizeof buffer);
  while (!text.empty() && std::strchr(" \t\r\n.", text.back()) != nullptr) text.pop_back();
  return text;
}

bool SameName(std::string_view a, std::string_view b) { return a == b; }

void WriteErrorReport(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::string FolderPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

// A terminal takes and shows the bytes of the locale's character set, which
// is the code page for texts.
TConsoleCodePages::TConsoleCodePages() = default;
TConsoleCodePages::~TConsoleCodePages() = default;
