/*
 * Checks the export of an employee register from single figures up to whole files, and then the
 * command line tool. The text functions run through tables of value and expected text, and PayText
 * is also compared with a second rounding made from the exact decimal expansion in bigdecimal. The
 * register tests export the same four employees in each format with rounded and with exact
 * figures, so the same rows show what becomes of an overflow, a NaN and a form without a name. The
 * command tests go through Dane, which calls RunDane in process and gathers the status and both
 * streams into a TDaneRun that can be compared as a whole.
 */
#include "dane/Export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>

#include <filesystem>
#endif

#include "console/BigDecimal.h"
#include "dane/Commands.h"
#include "platform/MemoryStream.h"
#include "register/Reader.h"
#include "support/TempFolder.h"

namespace {

// The form comes as a raw byte and is cast without a check, so a test can build an employee with a
// form such as 7, which the exports can only show as a number.
std::unique_ptr<TPracownik> Pracownik(std::string_view imie, std::string_view nazwisko, int32_t rok,
                                      double godziny, uint8_t forma) {
  return std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>(imie, nazwisko, rok),
                                      godziny, static_cast<TFormaZatrudnienia>(forma));
}

TEST(DaneExportTest, FiguresInTheShortestTextThatReadsBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    // An empty optional means that there is no text: NaN and the infinities have no decimal
    // figure.
    std::optional<std::string> text;
  } cases[] = {
      {2550, "2550"},       {0.1, "0.1"},
      {170.5, "170.5"},     {-150, "-150"},
      {-0.0, "-0"},         {1e300, "1e+300"},
      {5e-324, "5e-324"},   {1.0 / 3, "0.3333333333333333"},
      {1e21, "1e+21"},      {123456789012345678.0, "123456789012345680"},
      {nan, std::nullopt},  {inf, std::nullopt},
      {-inf, std::nullopt},
  };
  for (const auto& c : cases) {
    // The text has as many digits as the double needs and no more: 1/3 takes sixteen, since
    // fifteen would read back as a neighbouring double.
    EXPECT_EQ(FigureText(c.value), c.text) << c.value;
    if (c.text) {
      // Since -0 equals 0 here, the sign of -0.0 is checked only by the text comparison above.
      EXPECT_EQ(std::strtod(c.text->c_str(), nullptr), c.value) << *c.text;
    }
  }
}

TEST(DaneExportTest, PayRoundedToTheGroszHalvesAwayFromZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The exact value of the double decides, not the decimal it was typed as. 0.125 is exact in
  // binary, so it is a true half and gives 0.13; 2.675 is stored slightly below the half and gives
  // 2.67. Rounding a shortened decimal text would turn the second into 2.68.
  const struct {
    double value;
    std::optional<std::string> text;
  } cases[] = {
      {2550, "2550.00"},
      {3.9999999999997726, "4.00"},  // the bonus of 170.1 hours
      {2553.9999999999995, "2554.00"},
      {0, "0.00"},
      {-0.0, "0.00"},
      {0.125, "0.13"},  // exact halves go up in magnitude
      {-0.125, "-0.13"},
      {2550.625, "2550.63"},
      {0.375, "0.38"},
      {2.675, "2.67"},  // the double is below 2.675: no second rounding
      {1.005, "1.00"},  // below 1.005 as well
      {-2.675, "-2.67"},
      {0.015, "0.01"},                  // 0.01499999999999999944...
      {0.045, "0.04"},                  // 0.04499999999999999833...
      {0.005, "0.01"},                  // 0.005000000000000000104...
      {0.0049999999999999999, "0.01"},  // the same double
      {0.004999999999999999, "0.00"},
      {-0.004, "0.00"},  // no grosz, so no sign
      {-0.005, "-0.01"},
      {5e-324, "0.00"},
      {-5e-324, "0.00"},
      {0.1, "0.10"},
      {-150, "-150.00"},
      {1.0 / 3, "0.33"},
      {2.0 / 3, "0.67"},
      {99.995, "100.00"},                           // 99.99500000000000454...
      {4503599627370495.5, "4503599627370495.50"},  // 2^52 - 1/2, the last fractions
      {4503599627370496.0, "4503599627370496.00"},  // 2^52
      {9007199254740993.0, "9007199254740992.00"},  // rounded to the double 2^53 first
      {1e21, "1000000000000000000000.00"},
      {4e301,
       "40000000000000002100190410208176809948178743244326366196634164620472098319556"
       "327831454855003217914561748177753315355127077700929414417223025791687391468279"
       "313935488037063032149513209351791523602374758129398831997803244761558705635202"
       "986109711205699783170351552802273713524626778887855474618376021606400.00"},
      {nan, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
  };
  // The row of 4e301 expects all 302 digits before the point, taken from the exact value of the
  // double: pay has no exponent form, unlike FigureText, which writes 1e300 as 1e+300.
  for (const auto& c : cases) EXPECT_EQ(PayText(c.value), c.text) << c.value;
}

// The amount rounded to the grosz the slow way: from the complete decimal
// expansion, where the digit after the grosze alone decides.
std::string RoundedFromTheExpansion(double value) {
  std::string whole = "0";
  std::string fraction;
  // Zero skips the expansion, because bigdecimal::Exact needs a nonzero mantissa; "0" and an empty
  // fraction already describe it.
  if (value != 0) {
    int exponent = 0;
    // frexp gives a significand from 0.5 up to but not including 1, so times 2^53 it is a whole
    // number below 2^53: the cast loses nothing and stays under the 2^60 that Exact allows. Taking
    // 53 off the exponent balances this. For 0.125 the parts are 0.5 and -2, which become 2^52 and
    // -55, together 2^-3.
    const double significand = std::frexp(std::fabs(value), &exponent);
    const bigdecimal::Decimal exact =
        bigdecimal::Exact(static_cast<uint64_t>(std::ldexp(significand, 53)), exponent - 53);
    if (exact.scale > 0) {
      // The digits carry no trailing zeros, so the whole part may need them back: 2550 is 0.255 x
      // 10^4, whose "255" is filled up to four places, and no digits are left for the fraction.
      const auto wholeDigits = static_cast<size_t>(exact.scale);
      whole = exact.digits.substr(0, wholeDigits);
      whole.resize(wholeDigits, '0');
      fraction = exact.digits.size() > wholeDigits ? exact.digits.substr(wholeDigits) : "";
    } else {
      // A scale of zero or less means zeros between the point and the first digit: 0.005 has scale
      // -2, so two zeros go in front and the fraction begins 005.
      fraction = std::string(static_cast<size_t>(-exact.scale), '0') + exact.digits;
    }
  }
  // Two digits for the grosze and one that decides. Cutting the rest is no loss, because a third
  // digit of 5 or more means at least half a grosz whatever follows; short fractions are filled
  // with zeros.
  fraction.resize(3, '0');
  // Joining both parts into one number of grosze lets a carry run across the decimal point.
  std::string grosze = whole + fraction.substr(0, 2);
  if (fraction[2] >= '5') {
    // Adds one grosz in decimal. The nines at the end turn into zeros until another digit can take
    // the carry. For 99.995 the text "9999" becomes "0000" with i at 0, a 1 goes in front, and the
    // result is 10000 grosze, or 100.00.
    size_t i = grosze.size();
    while (i > 0 && grosze[i - 1] == '9') grosze[--i] = '0';
    if (i == 0) {
      grosze.insert(grosze.begin(), '1');
    } else {
      ++grosze[i - 1];
    }
  }
  // At least three digits remain, so that a digit stands before the point: 0.05 keeps "005". For
  // an amount of only zeros the search gives npos, and the min brings it down to the same limit.
  grosze.erase(0, std::min(grosze.find_first_not_of('0'), grosze.size() - 3));
  // The sign depends on the rounded amount: -0.004 ends as "000" and is written without a minus,
  // while -0.005 ends as "001" and keeps it.
  const bool none = grosze.find_first_not_of('0') == std::string::npos;
  std::string text = value < 0 && !none ? "-" : "";
  text.append(grosze, 0, grosze.size() - 2);
  text += '.';
  text.append(grosze, grosze.size() - 2, 2);
  return text;
}

TEST(DaneExportTest, PayAgreesWithTheCompleteDecimalExpansion) {
  // A fixed seed, so a failure can be repeated with the same values.
  std::mt19937_64 random(16);
  std::uniform_int_distribution<int64_t> grosze(-100'000'000'000, 100'000'000'000);
  // Eighths are exact in binary, and an odd number of them lies exactly between two grosze: 1/8 is
  // 12.5 grosze and 3/8 is 37.5. These are the ties that rounding has to get right.
  std::uniform_int_distribution<int> eighths(-80'000, 80'000);
  std::uniform_int_distribution<int> ulps(-3, 3);
  for (int i = 0; i < 20'000; ++i) {
    // Any double; amounts typed in grosze; exact halves of a grosz and their
    // neighbours.
    double anyBits = 0;
    // Random bits reach every exponent, from subnormal numbers to the largest, which a
    // distribution over amounts would hardly do.
    const uint64_t bits = random();
    std::memcpy(&anyBits, &bits, sizeof anyBits);
    const double typed = static_cast<double>(grosze(random)) / 100;
    double half = static_cast<double>(eighths(random)) / 8;
    // Moves up to three doubles away from the tie, down for a negative step and up for a positive
    // one, while step counts back to 0. The values next to a tie must round to their own side.
    for (int step = ulps(random); step != 0; step += step < 0 ? 1 : -1) {
      half = std::nextafter(half, step < 0 ? -HUGE_VAL : HUGE_VAL);
    }
    for (double value : {anyBits, typed, half}) {
      // Random bits can also form a NaN or an infinity, which have no decimal expansion.
      if (!std::isfinite(value)) continue;
      ASSERT_EQ(PayText(value), RoundedFromTheExpansion(value)) << value;
    }
  }
}

TEST(DaneExportTest, HoursAsTheCardShowsThemWithAPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::optional<std::string> text;
  } cases[] = {
      {170.1, "170.1"},
      {180, "180"},
      {170.5, "170.5"},
      {-10, "-10"},
      {-0.0, "0"},
      {1.0 / 3, "0.333333333333333"},
      {1.5e-7, "1.5E-7"},
      {0.0001, "0.0001"},
      {1e300, "1E300"},
      {1e15, "1E15"},
      {123456789012345.6, "123456789012346"},
      {nan, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
  };
  // Hours carry at most fifteen significant digits, one fewer than FigureText needs for 1/3, and
  // 123456789012345.6 is rounded to a whole number. The exponent is a capital E without a plus,
  // and -0 loses its sign.
  for (const auto& c : cases) EXPECT_EQ(HoursText(c.value), c.text) << c.value;
}

TEST(DaneExportTest, CsvFieldsQuotedOnlyWhenTheyMustBe) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Jan", "Jan"},
      {"", ""},
      {" Jan  Maria ", " Jan  Maria "},
      {"a,b", "\"a,b\""},
      {"a;b", "\"a;b\""},
      {"a\tb", "\"a\tb\""},
      {"O\"Brien", "\"O\"\"Brien\""},
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      {"\"", "\"\"\"\""},
  };
  // Spaces and an empty text need no quotes. A quote inside is doubled and the field is wrapped as
  // well, so a single quote character becomes four.
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(DaneExportTest, PolishCsvFieldsQuotedAtTheSemicolon) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Jan", "Jan"},
      {"a,b", "\"a,b\""},
      {"a;b", "\"a;b\""},
      {"a\tb", "\"a\tb\""},
      {"O\"Brien", "\"O\"\"Brien\""},
      {"a\r\nb", "\"a\r\nb\""},
  };
  // The comma still brings quotes when the semicolon separates. In the Polish files below, amounts
  // with a decimal comma are quoted accordingly.
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text, ';'), field) << text;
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
    // The expected pay fits 15 an hour up to 170 hours and 40 for each hour beyond: 170 x 15 =
    // 2550, and 10 x 40 = 400 on top.
    lista_.Add(Pracownik("Jan", "Kowalski", 2010, 180, 0));
    lista_.Add(Pracownik("Anna", "Nowak", 2000, 170.1, 0));               // a bonus just below 4
    // The base stays at 2550 because it stops growing at 170 hours; only the bonus and the total
    // have no finite value. The first byte of the name is a Windows-1250 letter that must come out
    // as the two UTF-8 bytes C5 81.
    lista_.Add(Pracownik("\xa3ukasz", "O\"Brien, Jr.", 1999, 1e308, 1));  // bonus overflows
    // NaN hours leave the hours and all three pay figures without a value, and form 7 has no name,
    // so its number is written.
    lista_.Add(Pracownik("A", "B", -1, std::nan(""), 7));
  }
  TListaPracownikow lista_{TCodePage::Windows1250()};
};

TEST_F(DaneExportRegisterTest, Csv) {
  const std::string header =
      "Imie,Nazwisko,RokZatrudnienia,IloscGodzin,Forma,PlacaZasadnicza,Premia,"
      "Wynagrodzenie\r\n";
  // A figure without a value leaves its field empty, but the separators stay, so every row has the
  // eight columns of the header.
  EXPECT_EQ(ExportRegister(lista_, TExportFormat::kCsv, TCodePage::Windows1250()),
            header +
                "Jan,Kowalski,2010,180,umowa o prace,2550.00,400.00,2950.00\r\n"
                "Anna,Nowak,2000,170.1,umowa o prace,2550.00,4.00,2554.00\r\n"
                "\xc5\x81ukasz,\"O\"\"Brien, Jr.\",1999,1E308,dzialalnosc gospodarcza,"
                "2550.00,,\r\n"
                "A,B,-1,,7,,,\r\n");
  // Exact figures show the bonus as 3.9999999999997726, yet the total is 2554: the sum with 2550
  // falls between two doubles and is rounded to that one.
  EXPECT_EQ(
      ExportRegister(lista_, TExportFormat::kCsv, TCodePage::Windows1250(), TExportFigures::kExact),
      header +
          "Jan,Kowalski,2010,180,umowa o prace,2550,400,2950\r\n"
          "Anna,Nowak,2000,170.1,umowa o prace,2550,3.9999999999997726,2554\r\n"
          "\xc5\x81ukasz,\"O\"\"Brien, Jr.\",1999,1e+308,dzialalnosc gospodarcza,"
          "2550,,\r\n"
          "A,B,-1,,7,,,\r\n");
}

TEST_F(DaneExportRegisterTest, PolishCsv) {
  // The Polish file starts with the UTF-8 byte order mark EF BB BF, which the plain CSV does not
  // have.
  const std::string header =
      "\xef\xbb\xbfImie;Nazwisko;RokZatrudnienia;IloscGodzin;Forma;PlacaZasadnicza;Premia;"
      "Wynagrodzenie\r\n";
  // Only figures with a decimal point get a comma and with it quotes: 170,1 is quoted, while 180
  // and 1E308 stay bare.
  EXPECT_EQ(ExportRegister(lista_, TExportFormat::kPolishCsv, TCodePage::Windows1250()),
            header +
                "Jan;Kowalski;2010;180;umowa o prace;\"2550,00\";\"400,00\";\"2950,00\"\r\n"
                "Anna;Nowak;2000;\"170,1\";umowa o prace;\"2550,00\";\"4,00\";\"2554,00\"\r\n"
                "\xc5\x81ukasz;\"O\"\"Brien, Jr.\";1999;1E308;dzialalnosc gospodarcza;"
                "\"2550,00\";;\r\n"
                "A;B;-1;;7;;;\r\n");
  EXPECT_EQ(ExportRegister(lista_, TExportFormat::kPolishCsv, TCodePage::Windows1250(),
                           TExportFigures::kExact),
            header +
                "Jan;Kowalski;2010;180;umowa o prace;2550;400;2950\r\n"
                "Anna;Nowak;2000;\"170,1\";umowa o prace;2550;\"3,9999999999997726\";2554\r\n"
                "\xc5\x81ukasz;\"O\"\"Brien, Jr.\";1999;1e+308;dzialalnosc gospodarcza;"
                "2550;;\r\n"
                "A;B;-1;;7;;;\r\n");
}

TEST_F(DaneExportRegisterTest, Json) {
  // Builds the expected file around the texts that differ between rounded and exact figures.
  // pay[0] is the base shared by the first three rows, pay[1] and pay[2] are the bonus and total
  // of the first, pay[3] and pay[4] those of the second. The arrays arrive as pointers, so the
  // compiler does not check their lengths against 3 and 5.
  const auto json = [](const char* hours[3], const char* pay[5]) {
    return std::string(
               "[\n"
               "  {\"Imie\": \"Jan\", \"Nazwisko\": \"Kowalski\", "
               "\"RokZatrudnienia\": 2010, \"IloscGodzin\": ") +
           hours[0] + ", \"Forma\": \"umowa o prace\", \"PlacaZasadnicza\": " + pay[0] +
           ", \"Premia\": " + pay[1] + ", \"Wynagrodzenie\": " + pay[2] +
           "},\n"
           "  {\"Imie\": \"Anna\", \"Nazwisko\": \"Nowak\", \"RokZatrudnienia\": 2000, "
           "\"IloscGodzin\": " +
           hours[1] + ", \"Forma\": \"umowa o prace\", \"PlacaZasadnicza\": " + pay[0] +
           ", \"Premia\": " + pay[3] + ", \"Wynagrodzenie\": " + pay[4] +
           "},\n"
           "  {\"Imie\": \"\xc5\x81ukasz\", \"Nazwisko\": \"O\\\"Brien, Jr.\", "
           "\"RokZatrudnienia\": 1999, \"IloscGodzin\": " +
           hours[2] + ", \"Forma\": \"dzialalnosc gospodarcza\", \"PlacaZasadnicza\": " + pay[0] +
           ", \"Premia\": null, \"Wynagrodzenie\": null},\n"
           "  {\"Imie\": \"A\", \"Nazwisko\": \"B\", \"RokZatrudnienia\": -1, "
           "\"IloscGodzin\": null, \"Forma\": 7, \"PlacaZasadnicza\": null, "
           "\"Premia\": null, \"Wynagrodzenie\": null}\n"
           "]\n";
  };
  const char* hours[3] = {"180", "170.1", "1E308"};
  const char* rounded[5] = {"2550.00", "400.00", "2950.00", "4.00", "2554.00"};
  // Figures are JSON numbers without quotes, a missing value is null, and the form without a name
  // is the number 7 where the others are strings.
  EXPECT_EQ(ExportRegister(lista_, TExportFormat::kJson, TCodePage::Windows1250()),
            json(hours, rounded));
  const char* exactHours[3] = {"180", "170.1", "1e+308"};
  const char* exact[5] = {"2550", "400", "2950", "3.9999999999997726", "2554"};
  EXPECT_EQ(ExportRegister(lista_, TExportFormat::kJson, TCodePage::Windows1250(),
                           TExportFigures::kExact),
            json(exactHours, exact));
}

TEST(DaneExportCodePageTest, TextsGoFromTheirCodePageToUtf8) {
  TListaPracownikow lista(TCodePage::Windows1250());
  // The surname is split after \xf3 because the d that follows is a hex digit and would be taken
  // into the escape.
  lista.Add(Pracownik("\xc5\x81ukasz \xe4\xb8\xad",
                      "\xa3\xf3"
                      "d\x9f",
                      2000, 1, 0));
  const std::string row = ",2000,1,umowa o prace,15.00,0.00,15.00\r\n";
  // The same stored bytes are exported under two code pages, and the argument of ExportRegister
  // decides how they are read: C5 81 is one letter as UTF-8 but two characters as Windows-1250,
  // which then take two bytes each.
  const struct {
    const char* name;
    const TCodePage& codePage;
    std::string names;
  } cases[] = {
      {"Windows-1250", TCodePage::Windows1250(),
       "\xc4\xb9\xc2\x81ukasz \xc3\xa4\xc2\xb8\xc2\xad,\xc5\x81\xc3\xb3"
       "d\xc5\xba"},
      // UTF-8 as it stands; bytes that are no UTF-8 as Windows-1250 letters.
      {"UTF-8", TCodePage::Utf8(),
       "\xc5\x81ukasz \xe4\xb8\xad,\xc5\x81\xc3\xb3"
       "d\xc5\xba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string csv = ExportRegister(lista, TExportFormat::kCsv, c.codePage);
    // Cuts off the header, which ends at the first CR LF, and compares the single row behind it.
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), c.names + row);
  }
}

TEST(DaneExportCodePageTest, EveryTextOfAFileGivesItsOwnCharacters) {
  // A register read in Windows-1250: plain texts of that code page, UTF-8 and
  // UTF-16 texts, one of them beyond what the code page holds (kept in its
  // stored form), all come out as their characters in UTF-8.
  const std::string kBegin = "\x01", kEnd = std::string(1, '\0');
  // The length is a single byte, so this form holds at most 255 bytes; the text of 300 letters
  // below has to go through Wide.
  auto Short = [](std::string t) {
    return "\x06" + std::string(1, static_cast<char>(t.size())) + t;
  };
  // A tag, a four-byte count and the bytes. Under tag 12 the count is in units of two bytes, so
  // "\x2D\x4E" is written with a count of 1; the other tags count bytes.
  auto Wide = [](char tag, std::string t) {
    const uint32_t n = static_cast<uint32_t>(tag == '\x12' ? t.size() / 2 : t.size());
    return std::string(1, tag) + std::string(reinterpret_cast<const char*>(&n), 4) + t;
  };
  const struct {
    std::string text;
    std::string characters;
  } cases[] = {
      {Short("Jan"), "Jan"},
      {Short("\xA3ukasz"), "\xC5\x81ukasz"},
      {Wide('\x0C', std::string(300, 'x') + "\xB3"), std::string(300, 'x') + "\xC5\x82"},
      {Wide('\x14', "\xC5\x81\xE4\xB8\xAD"), "\xC5\x81\xE4\xB8\xAD"},
      {Wide('\x12', std::string("\x2D\x4E", 2)), "\xE4\xB8\xAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.characters);
    // A register with one employee, whose first name is the text under test and whose surname is
    // K. Everything around the text stays the same, so a different result can only come from how
    // that text is stored.
    const std::string file = "TPF0" + kBegin + kBegin + Short("TPracownik") + kBegin + "\x02\x01" +
                             c.text + Short("K") + "\x02\x01\x02" + kEnd + kEnd + kEnd + kEnd;
    TMemoryStream stream(file);
    TListaPracownikow lista(TCodePage::Windows1250());
    WczytajListe(stream, file.size(), file.size(), lista);
    const std::string json = ExportRegister(lista, TExportFormat::kJson, TCodePage::Windows1250());
    // The key and both quotes belong to the search, so neither a part of the name nor a match in
    // another field is enough.
    EXPECT_NE(json.find("\"Imie\": \"" + c.characters + "\""), std::string::npos) << json;
  }
}

TEST(DaneExportEmptyTest, AnEmptyRegisterIsAHeaderOrAnEmptyArray) {
  TListaPracownikow lista(TCodePage::Utf8());
  EXPECT_EQ(ExportRegister(lista, TExportFormat::kCsv, TCodePage::Utf8()),
            "Imie,Nazwisko,RokZatrudnienia,IloscGodzin,Forma,PlacaZasadnicza,Premia,"
            "Wynagrodzenie\r\n");
  EXPECT_EQ(ExportRegister(lista, TExportFormat::kJson, TCodePage::Utf8()), "[]\n");
}

// ---- The commands of the tool, as RunDane runs them ----

// What a run of the tool wrote and returned.
struct TDaneRun {
  int status;
  std::string out;
  std::string err;
  // Compares the status and both streams together, so an expected run also states that the other
  // stream stayed empty.
  bool operator==(const TDaneRun&) const = default;
};

// Google Test prints a TDaneRun with this when a comparison fails.
std::ostream& operator<<(std::ostream& os, const TDaneRun& run) {
  return os << "status " << run.status << ", out \"" << run.out << "\", err \"" << run.err << "\"";
}

// defaultFile is the register used when the arguments name none; an empty one stands for a folder
// that could not be found.
TDaneRun Dane(const std::vector<std::string>& args, const std::string& defaultFile = "dane.dat") {
  std::ostringstream out, err;
  const int status = RunDane(args, defaultFile, TCodePage::Utf8(), out, err);
  return {status, out.str(), err.str()};
}

// Status 2 is for arguments the tool cannot accept, and the message points to the help.
TDaneRun WrongArguments(const std::string& problem) {
  return {2, "", "pracownicy-dane: " + problem + " (see 'pracownicy-dane --help')\n"};
}

// Status 1 is for a command that was understood but could not be carried out; the help is not
// mentioned.
TDaneRun Failed(const std::string& message) {
  return {1, "", "pracownicy-dane: " + message + "\n"};
}

TEST(DaneCommandsTest, WrongArgumentsOfTheJournalsCommands) {
  TempFolder folder;
  // The file is not created, so discard refuses it by its name alone. A name that merely contains
  // .dziennik, such as x.dziennik.inny, is refused too.
  const std::string dane = folder.File("dane.dat");
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"discard"}, "discard needs JOURNAL"},
      {{"discard", "a", "b"}, "too many arguments for discard: 'b'"},
      {{"discard", "--exact", "a"}, "unknown option '--exact' for discard"},
      {{"journal", "a", "b"}, "too many arguments for journal: 'b'"},
      {{"journal", "--force"}, "unknown option '--force' for journal"},
      {{"discard", dane}, "'" + dane + "' is no journal (<register>.dziennik or one set aside)"},
      {{"discard", folder.File("x.dziennik.inny")},
       "'" + folder.File("x.dziennik.inny") +
           "' is no journal (<register>.dziennik or one set aside)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dane(c.args), WrongArguments(c.problem)) << c.problem;
}

TEST(DaneCommandsTest, EachCommandShowsItsOwnHelp) {
  const struct {
    std::vector<std::string> args;
    std::string usage;
  } cases[] = {
      {{"--help"}, "COMMAND [OPTION]... [FILE]..."},
      {{"-h", "extra"}, "COMMAND [OPTION]... [FILE]..."},
      {{"check", "--help"}, "check [FILE]"},
      {{"export", "a", "b", "-h"},
       "export [--format csv|json] [--polish] [--exact] [--saved] [FILE]"},
      {{"salvage", "--help"}, "salvage [--force] FILE OUT"},
      {{"journal", "--help"}, "journal [FILE]"},
      {{"journal", "x", "-h"}, "journal [FILE]"},
      {{"discard", "--help"}, "discard JOURNAL"},
      {{"discard", "-h", "x", "y"}, "discard JOURNAL"},
  };
  std::map<std::string, std::string> shown;  // each help as its first spelling shows it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usage);
    // The help wins over a missing default file too.
    const TDaneRun run = Dane(c.args, "");
    EXPECT_EQ((std::pair{run.status, run.err}), (std::pair{0, std::string()}));
    EXPECT_TRUE(run.out.starts_with("Usage: pracownicy-dane " + c.usage + "\n")) << run.out;
    EXPECT_TRUE(run.out.ends_with(".\n")) << run.out;
    // emplace stores the text for a new usage line and otherwise leaves the earlier one in place.
    // Either way it returns the text shown first, which each later spelling must match exactly.
    EXPECT_EQ(run.out, shown.emplace(c.usage, run.out).first->second);
  }
}

TEST(DaneCommandsTest, WithoutTheExecutablesFolderAFileMustBeNamed) {
  const TDaneRun refused =
      Failed("cannot find the folder of this executable, where dane.dat lies; name FILE");
  // "--" names no file, so "check --" needs the default just as plain "check" does.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check"}, {"export"}, {"export", "--format", "json"}, {"journal"}, {"check", "--"}}) {
    EXPECT_EQ(Dane(args, ""), refused) << args[0];
  }
  TempFolder folder;
  // With FILE named the empty default does not matter: the missing file is reported on the output
  // stream with status 1, and the error stream stays empty.
  EXPECT_EQ(Dane({"check", folder.File("brak.dat")}, ""),
            (TDaneRun{1, "No file: " + folder.File("brak.dat") + "\n", ""}));
}

#ifndef _WIN32
// An OUT that is no plain file, or that cannot be looked at: one that exists
// is refused unless forced, FILE itself always; one that cannot be looked at
// is left to the lock and the save to report.
TEST(DaneCommandsTest, SalvageToAnOutThatIsNoPlainFile) {
  TempFolder folder;
  const std::string bad = folder.File("bad.dat"), dir = folder.File("dir"),
                    dangling = folder.File("dangling"), loop = folder.File("loop"),
                    fifo = folder.File("fifo");
  TempFolder::Write(bad, "xyz");
  std::filesystem::create_directory(dir);
  // One link leads to a missing target and the next to itself. Following either finds no file, yet
  // without --force both must count as existing.
  std::filesystem::create_symlink(folder.File("nowhere"), dangling);
  std::filesystem::create_symlink(loop, loop);
  // Later cases need the FIFO, so the test stops here if it cannot be made.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto exists = [](const std::string& out) {
    return Failed(out + " exists; give --force to replace it");
  };
  const auto itself = [](const std::string& out) {
    return WrongArguments("OUT '" + out + "' is FILE itself; salvage never writes to FILE");
  };
  // The order of the checks shows in the results. A directory given twice is refused as FILE
  // itself, even as "dir/." and even with --force. A FIFO given twice is not: without --force it
  // simply exists, and with --force opening it fails as not a regular file.
  const struct {
    std::vector<std::string> args;
    TDaneRun run;
  } cases[] = {
      {{"salvage", bad, dir}, exists(dir)},
      {{"salvage", bad, dangling}, exists(dangling)},
      {{"salvage", bad, loop}, exists(loop)},
      {{"salvage", fifo, fifo}, exists(fifo)},
      {{"salvage", dir, dir + "/."}, itself(dir + "/.")},
      {{"salvage", "--force", dir, dir}, itself(dir)},
      {{"salvage", "--force", bad, loop},
       Failed("EFCreateError: Cannot create file \"" + loop +
              "\". Too many levels of symbolic links.")},
      {{"salvage", "--force", fifo, fifo},
       Failed("EFOpenError: Cannot open file \"" + fifo + "\". Not a regular file.")},
      {{"salvage", bad, bad + "/out.dat"},
       Failed("EFOpenError: Cannot open file \"" + bad + "\". Not a directory.")},
  };
  for (const auto& c : cases) EXPECT_EQ(Dane(c.args), c.run) << c.args.back();
  // After all the refusals the folder must be as it was: the same bytes in bad.dat, the same five
  // names with no lock, temporary file or link target added, and nothing inside the directory.
  EXPECT_EQ(TempFolder::Read(bad), "xyz");
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"bad.dat", "dangling", "dir", "fifo", "loop"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}
#endif

}  // namespace
