// The user's locale, as the screens use it: the decimal symbol of figures and
// the comparison of names. (The code page of texts is TCodePage::System().)
// Each side of the platform layer supplies it (posix/Locale.cpp,
// windows/Locale.cpp).
#pragma once

#include <string>
#include <string_view>

// The first character of the locale's decimal symbol, in the code page of
// the texts: one byte, or several where the locale's character set takes
// more for it ("." when it cannot be read). Read once, on the first call;
// main calls it at start-up.
const std::string& DecimalSeparator();

// Whether two texts are the same name over their whole length, so case,
// accents and blanks all count: byte for byte on POSIX, the user locale's
// comparison without options on Windows.
bool SameName(std::string_view a, std::string_view b);
// Whether SameName compares bytes, so that texts of other bytes are never
// the same name.
#ifdef _WIN32
inline constexpr bool kSameNameComparesBytes = false;
#else
inline constexpr bool kSameNameComparesBytes = true;
#endif
