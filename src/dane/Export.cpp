#include "dane/Export.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Exception.h"

namespace {

// One value of a row: a text, a number as it is written, or nothing.
struct Field {
  enum Kind { kText, kNumber, kNone };
  Kind kind;
  std::string value;
};

constexpr const char* kColumns[] = {"Imie",  "Nazwisko", "RokZatrudnienia", "IloscGodzin",
                                    "Forma", "PlacaZasadnicza", "Premia", "Wynagrodzenie"};

Field Number(std::optional<std::string> text) {
  if (!text) return {Field::kNone, {}};
  return {Field::kNumber, std::move(*text)};
}

Field Integer(int32_t value) { return {Field::kNumber, std::to_string(value)}; }

// A pay figure as the card computes it; nothing where the card would fail.
Field Pay(const TPracownik& p, double (TPracownik::*figure)() const) {
  try {
    return Number(FigureText((p.*figure)()));
  } catch (const Exception&) {
    return {Field::kNone, {}};
  }
}

Field Forma(TFormaZatrudnienia forma) {
  if (forma == fzUmowaOPrace) return {Field::kText, "umowa o prace"};
  if (forma == fzDzialalnoscGospodarcza) return {Field::kText, "dzialalnosc gospodarcza"};
  return Integer(forma);
}

std::vector<Field> Row(const TPracownik& p, const TCodePage& codePage) {
  const TDaneOPracwoniku* dane = p.Dane.get();
  return {
      dane ? Field{Field::kText, codePage.ToUtf8(dane->Imie)} : Field{Field::kNone, {}},
      dane ? Field{Field::kText, codePage.ToUtf8(dane->Nazwisko)} : Field{Field::kNone, {}},
      dane ? Integer(dane->RokZatrudnienia) : Field{Field::kNone, {}},
      Number(FigureText(p.IloscGodzin)),
      Forma(p.Forma),
      Pay(p, &TPracownik::PlacaZasadnicza),
      Pay(p, &TPracownik::Premia),
      Pay(p, &TPracownik::Wynagrodzenie),
  };
}

std::string Csv(const TListaPracownikow& lista, const TCodePage& codePage) {
  std::string text;
  for (const char* column : kColumns) text += std::string(text.empty() ? "" : ",") + column;
  text += "\r\n";
  for (int32_t i = 0; i < lista.Count(); ++i) {
    bool first = true;
    for (const Field& field : Row(*lista.Items(i), codePage)) {
      if (!first) text += ',';
      first = false;
      text += field.kind == Field::kText ? CsvField(NoFormula(field.value)) : field.value;
    }
    text += "\r\n";
  }
  return text;
}

std::string JsonObject(const TPracownik& p, const TCodePage& codePage) {
  std::string text = "{";
  size_t column = 0;
  for (const Field& field : Row(p, codePage)) {
    if (column > 0) text += ", ";
    text += JsonString(kColumns[column++]) + ": ";
    if (field.kind == Field::kText) {
      text += JsonString(field.value);
    } else {
      text += field.kind == Field::kNumber ? field.value : "null";
    }
  }
  return text + "}";
}

std::string Json(const TListaPracownikow& lista, const TCodePage& codePage) {
  if (lista.Count() == 0) return "[]\n";
  std::string text = "[\n";
  for (int32_t i = 0; i < lista.Count(); ++i) {
    text += "  " + JsonObject(*lista.Items(i), codePage) + (i + 1 < lista.Count() ? ",\n" : "\n");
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

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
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

std::string ExportRegister(const TListaPracownikow& lista, ExportFormat format,
                           const TCodePage& codePage) {
  return format == ExportFormat::kCsv ? Csv(lista, codePage) : Json(lista, codePage);
}
