// Writes a realistic register of N employees with the program's own writer:
// names of 3 to 14 letters, some with Polish letters (Windows-1250), years
// from 1960 to this year, hours from 0 to 250 in halves, both forms.
// Usage: pracownicy-generator N FILE [SEED] [--odd]
// With --odd, the same employees in forms that another writer may have used
// and that a save writes otherwise: whole hours as integers, every name a
// long text, two records an entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "register/PlikDanych.h"

namespace {

const char kLower[] = "abcdefghijklmnoprstuwyz";
const char kPolish[] = "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";  // a, c, e, l, n, o, s, z, z
const char kUpper[] = "ABCDEFGHIJKLMNOPRSTUWZ\xA3\x8C\xAF";

std::string Name(std::mt19937_64& random) {
  std::uniform_int_distribution<int> length(3, 14);
  std::uniform_int_distribution<int> letter(0, sizeof kLower - 2);
  std::uniform_int_distribution<int> polish(0, sizeof kPolish - 2);
  std::uniform_int_distribution<int> capital(0, sizeof kUpper - 2);
  std::uniform_int_distribution<int> percent(0, 99);
  bool withPolish = percent(random) < 20;
  int n = length(random);
  std::string name(1, kUpper[capital(random)]);
  for (int i = 1; i < n; ++i) {
    name.push_back(withPolish && percent(random) < 15 ? kPolish[polish(random)]
                                                      : kLower[letter(random)]);
  }
  return name;
}

// The little-endian bytes of a value.
std::string Le(uint32_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

std::string Integer(int32_t value) {
  if (value >= -128 && value <= 127) return "\x02" + Le(static_cast<uint32_t>(value), 1);
  if (value >= -32768 && value <= 32767) return "\x03" + Le(static_cast<uint32_t>(value), 2);
  return "\x04" + Le(static_cast<uint32_t>(value), 4);
}

std::string LongText(const std::string& text) {
  return "\x0C" + Le(static_cast<uint32_t>(text.size()), 4) + text;
}

// The register in the odd forms, two records an entry.
int WriteOdd(long count, std::mt19937_64& random, const char* path) {
  std::uniform_int_distribution<int> year(1960, CurrentYear());
  std::uniform_int_distribution<int> hours(0, 250);
  std::uniform_int_distribution<int> form(0, 1);
  std::string bytes = "TPF0\x01";
  for (long i = 0; i < count; ++i) {
    if (i % 2 == 0) bytes += std::string("\x01\x06\x0ATPracownik", 13);
    const std::string first = Name(random), last = Name(random);
    bytes += "\x01" + Integer(hours(random)) + LongText(first) + LongText(last) +
             Integer(year(random)) + Integer(form(random)) + std::string(1, '\0');
    if (i % 2 == 1 || i + 1 == count) bytes += std::string(1, '\0');
  }
  bytes += std::string(1, '\0');
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s N FILE [SEED] [--odd]\n", argv[0]);
    return 2;
  }
  long count = std::atol(argv[1]);
  const bool odd = argc > 4 && std::strcmp(argv[4], "--odd") == 0;
  std::mt19937_64 random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
  if (odd) return WriteOdd(count, random, argv[2]);
  std::uniform_int_distribution<int> year(1960, CurrentYear());
  std::uniform_int_distribution<int> halves(0, 500);
  std::uniform_int_distribution<int> form(0, 1);

  TListaPracownikow lista(TCodePage::Windows1250());  // the same file in every locale
  for (long i = 0; i < count; ++i) {
    auto dane = std::make_unique<TDaneOPracwoniku>(Name(random), Name(random), year(random));
    lista.Add(std::make_unique<TPracownik>(std::move(dane), halves(random) / 2.0,
                                           static_cast<TFormaZatrudnienia>(form(random))));
  }
  ZapiszPlikDanych(argv[2], lista);
  return 0;
}
