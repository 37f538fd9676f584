// The register as text for a spreadsheet or the accounts: CSV (RFC 4180, CRLF
// line ends, a header row) or a JSON array of objects, one row or object per
// employee in list order.
//
// Columns, in this order: Imie, Nazwisko, RokZatrudnienia (an integer),
// IloscGodzin, Forma ("umowa o prace", "dzialalnosc gospodarcza", or the
// stored number for any other value), PlacaZasadnicza, Premia, Wynagrodzenie.
// Texts go from the code page to UTF-8. Figures are the employee's own pay
// operations, written with '.' in the shortest form that reads back as the
// same double; a figure the card could not show (the operation throws, or the
// value is not finite) is an empty CSV field or a JSON null.
// Pure functions; they throw nothing but std::bad_alloc.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "register/PlikDanych.h"

enum class ExportFormat { kCsv, kJson };

std::string ExportRegister(const TListaPracownikow& lista, ExportFormat format);

// The shortest text that reads back as `value` ("2550", "0.1", "1e+300",
// "-0"); nothing for an infinity or a NaN.
std::optional<std::string> FigureText(double value);
// One CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote, CR or LF; else as it stands.
std::string CsvField(std::string_view text);
// A JSON string literal of UTF-8 text: quote and backslash escaped, control
// characters below 0x20 as \u00xx.
std::string JsonString(std::string_view utf8);
