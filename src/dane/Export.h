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

// CSV as RFC 4180 has it (',' between fields, '.' in figures, UTF-8); CSV
// as a spreadsheet set to Polish opens it (';' between fields, ',' in
// figures, UTF-8 after a byte-order mark); JSON.
enum class TExportFormat { kCsv, kPolishCsv, kJson };

// How the figures are written: the pay rounded to the grosz and the hours as
// the card shows them (PayText, HoursText), or every one exactly (FigureText).
enum class TExportFigures { kRounded, kExact };

// `codePage`: the code page of the employees' texts.
std::string ExportRegister(const TListaPracownikow& lista, TExportFormat format,
                           const TCodePage& codePage,
                           TExportFigures figures = TExportFigures::kRounded);

// An amount of zloty rounded to the grosz, halves away from zero, from the
// exact binary value, with two decimals and every digit however large
// ("4.00", "-1.88", "400000...000.00"); "0.00" for a negative amount that
// rounds to no grosz; nothing for an infinity or a NaN.
std::optional<std::string> PayText(double value);
// Hours as the employee card shows them (NumberText: at most 15 significant
// digits, "170.1", "1.5E-7", "1E300"), always with '.'; nothing for an
// infinity or a NaN.
std::optional<std::string> HoursText(double value);

// The shortest text that reads back as `value` ("2550", "0.1", "1e+300",
// "-0"); nothing for an infinity or a NaN.
std::optional<std::string> FigureText(double value);
// One CSV field: quoted, with its quotes doubled, when it holds the
// `separator` between fields, a comma, a semicolon, a tab, a quote, CR or
// LF; else as it stands.
std::string CsvField(std::string_view text, char separator = ',');
// A text as a spreadsheet must take it: with a ' before it when its first
// character would start a formula (=, +, -, @, tab or CR); else unchanged.
std::string NoFormula(std::string_view text);
// A JSON string literal of UTF-8 text: quote and backslash escaped, control
// characters below 0x20 as \u00xx.
std::string JsonString(std::string_view utf8);
