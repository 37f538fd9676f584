#include "dane/Export.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"

namespace {

// One value of a row: a text, a number as it is written, or nothing.
struct TField {
  enum TKind { kText, kNumber, kNone };
  TKind kind;
  std::string value;
};

constexpr const char* kColumns[] = {"Imie",  "Nazwisko",        "RokZatrudnienia", "IloscGodzin",
                                    "Forma", "PlacaZasadnicza", "Premia",          "Wynagrodzenie"};

// The texts of the figures: the hours' and the pay's.
struct TFigureForms {
  std::optional<std::string> (*hours)(double);
  std::optional<std::string> (*pay)(double);
};

TFigureForms FormsOf(TExportFigures figures) {
  if (figures == TExportFigures::kExact) return {FigureText, FigureText};
  return {HoursText, PayText};
}

TField Number(std::optional<std::string> text) {
  if (!text) return {TField::kNone, {}};
  return {TField::kNumber, std::move(*text)};
}

TField Integer(int32_t value) { return {TField::kNumber, std::to_string(value)}; }

// A pay figure as the card computes it; nothing where the card would fail.
TField Pay(const TPracownik& p, double (TPracownik::*figure)() const, const TFigureForms& forms) {
  try {
    return Number(forms.pay((p.*figure)()));
  } catch (const Exception&) {
    return {TField::kNone, {}};
  }
}

TField Forma(TFormaZatrudnienia forma) {
  if (NazwaFormy(forma).empty()) return Integer(forma);
  return {TField::kText, NazwaFormyMalymi(forma)};
}

// A name's own characters in UTF-8: its stored form where the code page
// could not hold it, else its text converted from the code page.
TField Name(std::string_view text, std::string_view stored, const TCodePage& codePage) {
  return {TField::kText, stored.empty() ? codePage.ToUtf8(text) : std::string(stored)};
}

std::vector<TField> Row(const TPracownik& p, const TCodePage& codePage, const TFigureForms& forms) {
  const TDaneOPracwoniku* dane = p.Dane.get();
  return {
      dane ? Name(dane->Imie, dane->ZapisaneImie(), codePage) : TField{TField::kNone, {}},
      dane ? Name(dane->Nazwisko, dane->ZapisaneNazwisko(), codePage) : TField{TField::kNone, {}},
      dane ? Integer(dane->RokZatrudnienia) : TField{TField::kNone, {}},
      Number(forms.hours(p.IloscGodzin)),
      Forma(p.Forma),
      Pay(p, &TPracownik::PlacaZasadnicza, forms),
      Pay(p, &TPracownik::Premia, forms),
      Pay(p, &TPracownik::Wynagrodzenie, forms),
  };
}

// The layout of a CSV form: what stands between fields, the decimal symbol
// of the figures and what comes before the header.
struct TCsvForm {
  char separator;
  char decimal;
  const char* start;
};

constexpr TCsvForm kRfc4180{',', '.', ""};
// A spreadsheet set to Polish splits its lines at ';', reads ',' as the
// decimal symbol, and takes a file as UTF-8 only after a byte-order mark.
constexpr TCsvForm kPolish{';', ',', "\xEF\xBB\xBF"};

// A figure with a decimal comma is quoted like any field that holds one.
std::string CsvValue(const TField& field, const TCsvForm& form) {
  if (field.kind == TField::kText) return CsvField(NoFormula(field.value), form.separator);
  std::string number = field.value;
  for (char& c : number) {
    if (c == '.') c = form.decimal;
  }
  return CsvField(number, form.separator);
}

std::string Csv(const TListaPracownikow& lista, const TCodePage& codePage,
                const TFigureForms& forms, const TCsvForm& form) {
  std::string text = form.start;
  bool first = true;
  for (const char* column : kColumns) {
    if (!first) text += form.separator;
    first = false;
    text += column;
  }
  text += "\r\n";
  for (int32_t i = 0; i < lista.Count(); ++i) {
    first = true;
    for (const TField& field : Row(*lista.Items(i), codePage, forms)) {
      if (!first) text += form.separator;
      first = false;
      text += CsvValue(field, form);
    }
    text += "\r\n";
  }
  return text;
}

std::string JsonObject(const TPracownik& p, const TCodePage& codePage, const TFigureForms& forms) {
  std::string text = "{";
  size_t column = 0;
  for (const TField& field : Row(p, codePage, forms)) {
    if (column > 0) text += ", ";
    text += JsonString(kColumns[column++]) + ": ";
    if (field.kind == TField::kText) {
      text += JsonString(field.value);
    } else {
      text += field.kind == TField::kNumber ? field.value : "null";
    }
  }
  return text + "}";
}

std::string Json(const TListaPracownikow& lista, const TCodePage& codePage,
                 const TFigureForms& forms) {
  if (lista.Count() == 0) return "[]\n";
  std::string text = "[\n";
  for (int32_t i = 0; i < lista.Count(); ++i) {
    text += "  " + JsonObject(*lista.Items(i), codePage, forms) +
            (i + 1 < lista.Count() ? ",\n" : "\n");
  }
  return text + "]\n";
}

}  // namespace

std::optional<std::string> FigureText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::optional<std::string> PayText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // |value| = mantissa x 2^-shift, the mantissa a whole number below 2^53.
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int shift = 53 - exponent;
  if (shift <= 0) {
    // A whole number of at least 2^52: all its digits, and no grosze.
    char digits[320];
    const auto written = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                       std::chars_format::fixed, 0);
    std::string text = value < 0 ? "-" : "";
    text.append(digits, written.ptr);
    return text + ".00";
  }
  // grosze = mantissa x 100 / 2^shift, half a grosz and more rounded up: in
  // whole numbers, since mantissa x 100 < 2^60 and the half added keeps the
  // sum below 2^61. A shift beyond 60 leaves less than half a grosz.
  uint64_t grosze = 0;
  if (shift <= 60) grosze = (mantissa * 100 + (uint64_t{1} << (shift - 1))) >> shift;
  std::string text = value < 0 && grosze != 0 ? "-" : "";
  text += std::to_string(grosze / 100);
  text += '.';
  text += static_cast<char>('0' + grosze % 100 / 10);
  text += static_cast<char>('0' + grosze % 10);
  return text;
}

std::optional<std::string> HoursText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return NumberText(value, ".");
}

std::string CsvField(std::string_view text, char separator) {
  // A spreadsheet's import splits at a comma, a semicolon or a tab unless
  // told otherwise, whatever the file's own separator.
  const char special[] = {separator, ',', ';', '\t', '"', '\r', '\n', '\0'};
  if (text.find_first_of(special) == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string NoFormula(std::string_view text) {
  if (text.empty() || std::string_view("=+-@\t\r").find(text[0]) == std::string_view::npos) {
    return std::string(text);
  }
  return "'" + std::string(text);
}

std::string JsonString(std::string_view utf8) {
  std::string text = "\"";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      text += escape;
    } else {
      text += c;
    }
  }
  return text + '"';
}

std::string ExportRegister(const TListaPracownikow& lista, TExportFormat format,
                           const TCodePage& codePage, TExportFigures figures) {
  const TFigureForms forms = FormsOf(figures);
  switch (format) {
    case TExportFormat::kCsv: return Csv(lista, codePage, forms, kRfc4180);
    case TExportFormat::kPolishCsv: return Csv(lista, codePage, forms, kPolish);
    case TExportFormat::kJson: break;
  }
  return Json(lista, codePage, forms);
}
