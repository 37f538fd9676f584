// The 8-bit code page of the register's texts and its conversions to and from
// UTF-8 and UTF-16. On POSIX the code page is always Windows-1250; its five
// unassigned bytes map to the C1 controls of the same number, so every byte
// string converts to UTF-8 and back unchanged.
#pragma once

#include <string>
#include <string_view>

// The text read as code-page characters, written as UTF-8.
std::string AnsiToUtf8(std::string_view text);
// UTF-8 back to the code page. A code point the code page cannot hold, and
// every malformed UTF-8 byte, becomes '?'.
std::string Utf8ToAnsi(std::string_view utf8);
// UTF-16 little-endian bytes (an even count) to the code page; unpaired
// surrogates and code points the code page cannot hold become '?'.
std::string Utf16LeToAnsi(std::string_view bytes);
