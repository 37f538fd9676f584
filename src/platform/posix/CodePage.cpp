#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <memory>

// On POSIX a character set other than Windows-1250 and UTF-8 is converted by
// the C library's iconv, one descriptor for each direction, opened once.

struct TCodePage::TConverter {
  TConverter(iconv_t to, iconv_t from) : toUtf8(to), fromUtf8(from) {}
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  ~TConverter() {
    iconv_close(toUtf8);
    iconv_close(fromUtf8);
  }

  iconv_t toUtf8;
  iconv_t fromUtf8;
};

namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);

// What iconv_open gives when it cannot convert.
iconv_t NoDescriptor() { return reinterpret_cast<iconv_t>(-1); }

// The text through `descriptor`, from its initial state. On a sequence it
// cannot convert, at `input` with `left` bytes to go, `unconverted` appends a
// replacement and returns how many bytes it stands for.
template <typename Unconverted>
std::string Convert(iconv_t descriptor, std::string_view text, Unconverted unconverted) {
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  std::string result(text.size() * 2 + 16, '\0');
  size_t used = 0;
  char* input = const_cast<char*>(text.data());
  size_t left = text.size();
  for (;;) {
    char* output = result.data() + used;
    size_t room = result.size() - used;
    // Once the input is taken, a call without input puts a stateful set back
    // in its initial shift state.
    const bool ending = left == 0;
    const size_t n = ending ? iconv(descriptor, nullptr, nullptr, &output, &room)
                            : iconv(descriptor, &input, &left, &output, &room);
    used = static_cast<size_t>(output - result.data());
    if (n != kFailed) {
      if (ending) break;
      continue;
    }
    if (errno == E2BIG) {
      result.resize(result.size() * 2);
      continue;
    }
    if (ending) break;
    // EILSEQ, or EINVAL for a sequence cut short by the end: replaced.
    result.resize(used);
    const size_t taken = unconverted(input, left, result);
    input += taken;
    left -= taken;
    used = result.size();
    result.resize(used + left * 2 + 16);
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  result.resize(used);
  return result;
}

// The locale that LC_CTYPE takes from the environment: LC_ALL, LC_CTYPE or
// LANG, the first one set and not empty.
std::string_view LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// The character set of the locale's LC_CTYPE; empty in the C or POSIX locale.
// A locale that cannot be set (named but not installed: the C library would
// fall back to the C locale) gives the set that its name states. LC_CTYPE goes
// back to "C" afterwards.
std::string LocaleCharset() {
  std::string charset;
  const char* name = std::setlocale(LC_CTYPE, "");
  if (name == nullptr) {
    charset = TCodePage::CharsetOfLocaleName(LocaleName());
  } else if (std::string_view(name) != "C" && std::string_view(name) != "POSIX") {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr) charset = codeset;
  }
  std::setlocale(LC_CTYPE, "C");
  return charset;
}

// Plain ASCII tells nothing of the bytes above it: the C locale's set.
bool Unknown(std::string_view charset) {
  return charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII" ||
         charset == "US-ASCII";
}

}  // namespace

void TCodePage::TConverterDeleter::operator()(TConverter* converter) const {
  std::default_delete<TConverter>()(converter);
}

TCodePage::TConverterPtr TCodePage::OpenCharset(std::string_view charset) {
  const std::string name(charset);
  const iconv_t toUtf8 = iconv_open("UTF-8", name.c_str());
  if (toUtf8 == NoDescriptor()) return nullptr;
  const iconv_t fromUtf8 = iconv_open(name.c_str(), "UTF-8");
  if (fromUtf8 == NoDescriptor()) {
    iconv_close(toUtf8);
    return nullptr;
  }
  return TConverterPtr(std::make_unique<TConverter>(toUtf8, fromUtf8).release());
}

std::string TCodePage::CharsetToUtf8(std::string_view text) const {
  return Convert(converter_->toUtf8, text, [](const char* at, size_t, std::string& out) {
    out += Windows1250().ToUtf8(std::string_view(at, 1));
    return size_t{1};
  });
}

std::string TCodePage::CharsetFromUtf8(std::string_view utf8) const {
  // Malformed bytes become '?' first, so that the set is only ever refused a
  // whole character, which then becomes one '?'.
  const std::string mended = Utf8().FromUtf8(utf8);
  return Convert(converter_->fromUtf8, mended, [](const char* at, size_t left, std::string& out) {
    out += '?';
    size_t length = 1;
    while (length < left && (static_cast<unsigned char>(at[length]) & 0xC0) == 0x80) ++length;
    return length;
  });
}

const TCodePage& TCodePage::System() {
  static const TCodePage codePage = [] {
    const std::string charset = LocaleCharset();
    return Unknown(charset) ? TCodePage(TKind::kWindows1250) : TCodePage(charset);
  }();
  return codePage;
}
