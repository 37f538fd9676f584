// The register as text for a spreadsheet or the accounts, CSV or JSON. What
// the export writes (columns, forms of texts and numbers, layout) is stated
// once, in the help that 'pracownicy-dane export --help' shows (kExportHelp in
// Commands.cpp). The figures are the employee's own pay operations; one whose
// operation throws is left empty. Pure functions; they throw nothing but
// std::bad_alloc.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "register/PlikDanych.h"

enum class ExportFormat { kCsv, kJson };

// `codePage`: the code page of the employees' texts.
std::string ExportRegister(const TListaPracownikow& lista, ExportFormat format,
                           const TCodePage& codePage);

// The shortest text that reads back as `value` ("2550", "0.1", "1e+300",
// "-0"); nothing for an infinity or a NaN.
std::optional<std::string> FigureText(double value);
// One CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote, CR or LF; else as it stands.
std::string CsvField(std::string_view text);
// A text as a spreadsheet must take it: with a ' before it when its first
// character would start a formula (=, +, -, @, tab or CR); else unchanged.
std::string NoFormula(std::string_view text);
// A JSON string literal of UTF-8 text: quote and backslash escaped, control
// characters below 0x20 as \u00xx.
std::string JsonString(std::string_view utf8);
