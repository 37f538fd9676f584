/*
 * Splits paths into folder and name, and makes and recognises the names of temporary files. The
 * path helpers all build on the cut that FolderPart makes. TemporaryName and TemporaryOwner share
 * one layout, so a change to the parts or suffix in one must be matched in the other.
 */
#include "platform/Process.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace {

bool Digits(std::string_view text, const char* allowed, size_t most) {
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of(allowed) == std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only ASCII letters fold; bytes from 0x80 up must be equal even when case is ignored.
    if (x != y && !(ignoreCase && x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string RandomPart() {
  static std::random_device source;
  char random[9];
  std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(source()));
  return random;
}

std::string FolderOrHere(std::string_view path) {
  std::string folder = FolderPart(path);
  return folder.empty() ? std::string(".") : folder;
}

std::string FileNamePart(std::string_view path) {
  return std::string(path.substr(FolderPart(path).size()));
}

std::string FolderName(std::string_view file) {
  std::string folder = FolderPart(file);
  // The folder part ends with its separator, so one character alone is the root and must stay.
  bool root = folder.size() == 1;
#ifdef _WIN32
  root = root || (folder.size() > 1 && folder[folder.size() - 2] == ':');  // "C:\\"
#endif
  if (!folder.empty() && !root) folder.pop_back();
  return folder.empty() ? std::string(".") : folder;
}

std::string TemporaryName(const std::string& path) {
  return path + "." + std::to_string(ProcessId()) + "." + RandomPart() + ".tmp";
}

unsigned long TemporaryOwner(std::string_view entry, std::string_view name, bool ignoreCase) {
  constexpr std::string_view kSuffix = ".tmp";
  // Leaves at least one character between the dot and the suffix, so the lengths below cannot
  // wrap.
  if (entry.size() <= name.size() + 1 + kSuffix.size() ||
      !SameName(entry.substr(0, name.size()), name, ignoreCase) || entry[name.size()] != '.' ||
      !entry.ends_with(kSuffix)) {
    return 0;
  }
  const std::string_view middle =
      entry.substr(name.size() + 1, entry.size() - name.size() - 1 - kSuffix.size());
  // For name "a", entry "a.41.0a1b2c3d.tmp" leaves "41.0a1b2c3d"; without a dot, all of it is the
  // number.
  const size_t dot = middle.find('.');
  const std::string_view number = middle.substr(0, dot);
  // Nine digits fit a 32-bit unsigned long, so stoul below cannot throw.
  if (!Digits(number, "0123456789", 9)) return 0;
  if (dot != std::string_view::npos && !Digits(middle.substr(dot + 1), "0123456789abcdef", 9)) {
    return 0;
  }
  return std::stoul(std::string(number));
}
