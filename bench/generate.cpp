// Writes a realistic register of N employees with the program's own writer:
// names of 3 to 14 letters, some with Polish letters (Windows-1250), years
// from 1960 to this year, hours from 0 to 250 in halves, both forms.
// Usage: pracownicy-generator N FILE [SEED]
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s N FILE [SEED]\n", argv[0]);
    return 2;
  }
  long count = std::atol(argv[1]);
  std::mt19937_64 random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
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
