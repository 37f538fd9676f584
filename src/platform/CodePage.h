// A code page for texts: how the bytes of a name stand for characters, and
// the conversions of a name to and from the UTF-8 and UTF-16 of the register
// file. Three kinds:
//   - Windows-1250, built in; its five unassigned bytes stand for the C1
//     controls of the same number, so every byte string converts to UTF-8
//     and back unchanged;
//   - UTF-8, built in: texts are UTF-8 themselves;
//   - a character set the system converts (POSIX: an iconv name such as
//     "ISO-8859-2"; Windows: "CP" and a code page number, such as "CP1252").
// The system's code page for texts is read once from the locale. A code page
// is not thread-safe: a character set's converters keep state between calls.
// Nothing here throws but std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TCodePage {
 public:
  enum class TKind { kWindows1250, kUtf8, kCharset };

  // The character set `charset`, converted by the system; Windows-1250 when
  // the system cannot convert it or the set does not keep ASCII as it is
  // (KeepsAscii), and the built-in kinds for the names of Windows-1250 and
  // UTF-8.
  explicit TCodePage(std::string_view charset);

  static const TCodePage& Windows1250();
  static const TCodePage& Utf8();
  // The code page of the user's texts. POSIX: the character set of the
  // locale's LC_CTYPE (UTF-8, or another set such as ISO-8859-2), and
  // Windows-1250 in the C or POSIX locale or when the set cannot be told;
  // Windows: the ANSI code page. Read on the first call (main calls it at
  // start-up); LC_CTYPE itself stays "C". A POSIX locale that is named but
  // cannot be loaded (not installed) still gives the character set its name
  // states (CharsetOfLocaleName), so that a UTF-8 terminal is read as UTF-8.
  static const TCodePage& System();

  // The character set that a locale name states: the part after its dot, up
  // to any '@' ("UTF-8" of "en_US.UTF-8@euro"); empty when it states none.
  static std::string_view CharsetOfLocaleName(std::string_view name);

  TKind Kind() const { return kind_; }

  // The same code page with converters of its own, for another thread; none
  // when the system cannot open them again.
  std::optional<TCodePage> Copy() const;

  // The text's characters as UTF-8. Windows-1250: each byte's character.
  // UTF-8: each well-formed sequence as it stands, and each byte that is not
  // part of one as the UTF-8 of its Windows-1250 character, so that nothing
  // is lost. A character set: its characters, and each byte it cannot decode
  // as the UTF-8 of its Windows-1250 character.
  std::string ToUtf8(std::string_view text) const;
  // UTF-8 to this code page. Each malformed UTF-8 byte, and each character
  // the code page cannot hold, becomes '?'.
  std::string FromUtf8(std::string_view utf8) const;
  // The same, and whether the result holds every character exactly: whether
  // ToUtf8 gives `utf8` back (nothing became '?' that was not one).
  std::string FromUtf8(std::string_view utf8, bool& exact) const;
  // A typed text as the register file will give it back once saved:
  // unchanged where ToUtf8 and FromUtf8 give it back as it is (every text of
  // Windows-1250, well-formed UTF-8 in UTF-8); else what FromUtf8 makes of
  // its ToUtf8 (bytes that are no UTF-8 in UTF-8 become the letters of
  // Windows-1250 they stand for), with `stored` set to that UTF-8 where this
  // code page cannot hold it exactly, and emptied otherwise.
  std::string AsStored(std::string_view text, std::string& stored) const;
  // UTF-16 little-endian bytes to this code page: an unpaired surrogate, a
  // stray last byte and each character the code page cannot hold become '?'.
  std::string FromUtf16Le(std::string_view bytes) const;

  // Whether the whole text is well-formed UTF-8 (no overlong forms, no
  // encoded surrogates, nothing above U+10FFFF).
  static bool WellFormedUtf8(std::string_view text);
  // Whether every byte of the text is below 0x80: then it is its own UTF-8
  // in every code page.
  static bool IsAscii(std::string_view text);

  // The length of ToUtf8(text), without making it.
  uint64_t Utf8Length(std::string_view text) const;
  // Writes ToUtf8(text) at `out`, which has room for Utf8Length(text) bytes
  // and kPutUtf8Slack more, and returns its end; null where ToUtf8 alone can
  // make it (a character set of the system, UTF-8 that is not well formed).
  char* PutUtf8(char* out, std::string_view text) const;
  static constexpr size_t kPutUtf8Slack = 3;

  // Control characters, as `ls` shows a name on a terminal: every C0 control
  // but TAB, DEL, and the C1 controls as this code page reads them (the
  // sequences C2 80 to C2 9F in UTF-8; in the others each byte of 0x80 to
  // 0x9F that stands for one: all of them in ISO-8859-2, the five that
  // Windows-1250 leaves unassigned). HasControls tells whether the text holds
  // one; Printable gives the text with each of them as one '?'.
  bool HasControls(std::string_view text) const;
  std::string Printable(std::string_view text) const;

 private:
  // The system's conversions of a character set, one side of the platform
  // layer each.
  struct TConverter;
  struct TConverterDeleter {
    void operator()(TConverter* converter) const;
  };
  using TConverterPtr = std::unique_ptr<TConverter, TConverterDeleter>;

  explicit TCodePage(TKind kind) : kind_(kind) { c1Bytes_ = C1Bytes(); }
  // The bytes 0x80 to 0x9F that the code page reads as C1 controls, bit 0
  // for 0x80; none for UTF-8.
  uint32_t C1Bytes() const;
  // The length of the control character that `rest` (not empty) starts with,
  // 0 when it starts with none.
  size_t ControlAt(std::string_view rest) const;
  // Whether the character set reads and writes each byte of 0x01 to 0x7F as
  // its ASCII character and writes no other character in them alone. A set
  // that does not (Shift JIS reads 0x5C as the yen sign; ISO-2022-JP and
  // UTF-7 write letters in ASCII bytes) would change names at a save that
  // changed nothing: such a set counts as one the system cannot convert.
  bool KeepsAscii() const;
  // The system's conversions of `charset`; null when it has none.
  static TConverterPtr OpenCharset(std::string_view charset);
  std::string CharsetToUtf8(std::string_view text) const;
  std::string CharsetFromUtf8(std::string_view utf8) const;

  TKind kind_;
  std::string charset_;  // the set's name, for a copy's converters
  TConverterPtr converter_;
  uint32_t c1Bytes_ = 0;
};
