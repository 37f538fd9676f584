#include "platform/Exception.h"

namespace {

// FNV-1a over the raising file's name and line: the same place always gives
// the same tag, which is all the failure report needs of a code location.
uint32_t PlaceTag(const TSourceLocation& where) {
  uint32_t hash = 2166136261u;
  for (const char* p = where.file_name(); *p != '\0'; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  }
  return (hash ^ where.line()) * 16777619u;
}

}  // namespace

Exception::Exception(std::string message, TSourceLocation where)
    : Message(std::move(message)), location_(PlaceTag(where)) {}

std::string AsSentence(std::string_view message) {
  std::string sentence(message);
  if (!sentence.empty() && sentence.back() != '.') sentence += '.';
  return sentence;
}
