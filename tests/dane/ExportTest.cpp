#include "dane/Export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TPracownik> Pracownik(std::string imie, std::string nazwisko, int32_t rok,
                                      double godziny, uint8_t forma) {
  return std::make_unique<TPracownik>(
      std::make_unique<TDaneOPracwoniku>(std::move(imie), std::move(nazwisko), rok), godziny,
      static_cast<TFormaZatrudnienia>(forma));
}

TEST(DaneExportTest, FiguresInTheShortestTextThatReadsBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::optional<std::string> text;
  } cases[] = {
      {2550, "2550"},         {0.1, "0.1"},    {170.5, "170.5"},
      {-150, "-150"},         {-0.0, "-0"},    {1e300, "1e+300"},
      {5e-324, "5e-324"},     {1.0 / 3, "0.3333333333333333"},
      {1e21, "1e+21"},        {123456789012345678.0, "123456789012345680"},
      {nan, std::nullopt},    {inf, std::nullopt}, {-inf, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FigureText(c.value), c.text) << c.value;
    if (c.text) {
      EXPECT_EQ(std::strtod(c.text->c_str(), nullptr), c.value) << *c.text;
    }
  }
}

TEST(DaneExportTest, CsvFieldsQuotedOnlyWhenTheyMustBe) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Jan", "Jan"},
      {"", ""},
      {" Jan  Maria ", " Jan  Maria "},
      {"a,b", "\"a,b\""},
      {"O\"Brien", "\"O\"\"Brien\""},
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      {"\"", "\"\"\"\""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(DaneExportTest, JsonStringsEscapeQuotesBackslashesAndControls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Jan", "\"Jan\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\n\r\t\x01\x1f", 5), "\"\\u000a\\u000d\\u0009\\u0001\\u001f\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"\x7f\xc5\x81", "\"\x7f\xc5\x81\""},  // DEL and UTF-8 pass as they are
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(JsonString(text), literal) << text;
}

class DaneExportRegisterTest : public testing::Test {
 protected:
  DaneExportRegisterTest() {
    lista_.Add(Pracownik("Jan", "Kowalski", 2010, 180, 0));
    lista_.Add(Pracownik("\xa3ukasz", "O\"Brien, Jr.", 1999, 1e308, 1));  // bonus overflows
    lista_.Add(Pracownik("A", "B", -1, std::nan(""), 7));
  }
  TListaPracownikow lista_;
};

TEST_F(DaneExportRegisterTest, Csv) {
  EXPECT_EQ(ExportRegister(lista_, ExportFormat::kCsv, TCodePage::Windows1250()),
            "Imie,Nazwisko,RokZatrudnienia,IloscGodzin,Forma,PlacaZasadnicza,Premia,"
            "Wynagrodzenie\r\n"
            "Jan,Kowalski,2010,180,umowa o prace,2550,400,2950\r\n"
            "\xc5\x81ukasz,\"O\"\"Brien, Jr.\",1999,1e+308,dzialalnosc gospodarcza,2550,,\r\n"
            "A,B,-1,,7,,,\r\n");
}

TEST_F(DaneExportRegisterTest, Json) {
  EXPECT_EQ(ExportRegister(lista_, ExportFormat::kJson, TCodePage::Windows1250()),
            "[\n"
            "  {\"Imie\": \"Jan\", \"Nazwisko\": \"Kowalski\", \"RokZatrudnienia\": 2010, "
            "\"IloscGodzin\": 180, \"Forma\": \"umowa o prace\", \"PlacaZasadnicza\": 2550, "
            "\"Premia\": 400, \"Wynagrodzenie\": 2950},\n"
            "  {\"Imie\": \"\xc5\x81ukasz\", \"Nazwisko\": \"O\\\"Brien, Jr.\", "
            "\"RokZatrudnienia\": 1999, \"IloscGodzin\": 1e+308, "
            "\"Forma\": \"dzialalnosc gospodarcza\", \"PlacaZasadnicza\": 2550, "
            "\"Premia\": null, \"Wynagrodzenie\": null},\n"
            "  {\"Imie\": \"A\", \"Nazwisko\": \"B\", \"RokZatrudnienia\": -1, "
            "\"IloscGodzin\": null, \"Forma\": 7, \"PlacaZasadnicza\": null, "
            "\"Premia\": null, \"Wynagrodzenie\": null}\n"
            "]\n");
}

TEST(DaneExportCodePageTest, TextsGoFromTheirCodePageToUtf8) {
  TListaPracownikow lista;
  lista.Add(Pracownik("\xc5\x81ukasz \xe4\xb8\xad", "\xa3\xf3" "d\x9f", 2000, 1, 0));
  const std::string row = ",2000,1,umowa o prace,15,0,15\r\n";
  const struct {
    const char* name;
    const TCodePage& codePage;
    std::string names;
  } cases[] = {
      {"Windows-1250", TCodePage::Windows1250(),
       "\xc4\xb9\xc2\x81ukasz \xc3\xa4\xc2\xb8\xc2\xad,\xc5\x81\xc3\xb3" "d\xc5\xba"},
      // UTF-8 as it stands; bytes that are no UTF-8 as Windows-1250 letters.
      {"UTF-8", TCodePage::Utf8(),
       "\xc5\x81ukasz \xe4\xb8\xad,\xc5\x81\xc3\xb3" "d\xc5\xba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string csv = ExportRegister(lista, ExportFormat::kCsv, c.codePage);
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), c.names + row);
  }
}

TEST(DaneExportEmptyTest, AnEmptyRegisterIsAHeaderOrAnEmptyArray) {
  TListaPracownikow lista;
  EXPECT_EQ(ExportRegister(lista, ExportFormat::kCsv, TCodePage::Utf8()),
            "Imie,Nazwisko,RokZatrudnienia,IloscGodzin,Forma,PlacaZasadnicza,Premia,"
            "Wynagrodzenie\r\n");
  EXPECT_EQ(ExportRegister(lista, ExportFormat::kJson, TCodePage::Utf8()), "[]\n");
}

}  // namespace
