// Integers and numbers as texts, for the console and the companion tool: the
// integer and number grammars of typed answers, and the texts of figures.
// Pure functions; only IntegerFromText throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Integer grammar, over the whole text: leading blanks (32 only), an optional
// sign, then decimal digits within the 32-bit range or a hexadecimal pattern
// ($, x, X, 0x, 0X and up to FFFFFFFF, read as two's complement and negated
// by a minus). Returns false when the text does not convert.
bool ParseInteger(std::string_view text, int32_t& value);

enum class TNumberParse { kOk, kInvalid, kOverflow };

// Number grammar, over the whole text: leading blanks, optional sign, digits,
// optional '.' and digits, optional exponent; '.' only, never hexadecimal.
// The value is rounded to the nearest double; kOverflow when it is beyond the
// largest double, kInvalid when the text does not convert.
TNumberParse ParseNumber(std::string_view text, double& value);

// Decimal text of an integer: "-5", "0", "-2147483648".
std::string IntegerText(int32_t value);

// General text of a double with at most 15 significant digits: fixed form for
// rounded magnitudes from 0.0001 below 1E15, else scientific ("1E-5",
// "1.5E-7"); "0" for either zero, "INF", "-INF", "NAN". `separator` (one
// character, of one or more bytes) stands for the decimal point.
std::string NumberText(double value, std::string_view separator);

// ParseInteger without a length cap; throws EConvertError
// "'<text>' is not a valid integer value" when the text does not convert.
int32_t IntegerFromText(const std::string& text);
