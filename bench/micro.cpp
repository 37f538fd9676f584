// Micro-benchmarks of the data file's load, its saves (every record encoded,
// or copied), the search over a loaded register, and of the number grammar
// and text, on a register made like the generator's. The register's ones run
// with Windows-1250 texts (argument 0, the C locale's) and with UTF-8 texts
// (argument 1, a UTF-8 locale's).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/MemoryStream.h"
#include "platform/Numbers.h"
#include "register/PlikDanych.h"

namespace {

constexpr int kEmployees = 100000;

// The code page of a benchmark's texts: its argument 0 for Windows-1250, 1
// for UTF-8.
const TCodePage& CodePageOf(const benchmark::State& state) {
  return state.range(0) == 0 ? TCodePage::Windows1250() : TCodePage::Utf8();
}

// Names of 3 to 14 letters, a fifth of them with Polish letters (in the code
// page's bytes), as the generator makes them: a register of objects, as
// employees added in a run are.
std::string Name(std::mt19937& random, bool utf8) {
  static const char* const kPolish[2] = {"\xB3", "\xC5\x82"};  // l with stroke
  const bool withPolish = random() % 5 == 0;
  const int length = 3 + static_cast<int>(random() % 12);
  std::string name(1, static_cast<char>('A' + random() % 26));
  for (int i = 1; i < length; ++i) {
    if (withPolish && random() % 7 == 0) {
      name += kPolish[utf8 ? 1 : 0];
    } else {
      name += static_cast<char>('a' + random() % 26);
    }
  }
  return name;
}

TListaPracownikow& Register(const TCodePage& codePage) {
  static TListaPracownikow cp1250(TCodePage::Windows1250()), utf8(TCodePage::Utf8());
  const bool isUtf8 = codePage.Kind() == TCodePage::TKind::kUtf8;
  TListaPracownikow& lista = isUtf8 ? utf8 : cp1250;
  if (lista.Count() == 0) {
    std::mt19937 random(1);
    for (int i = 0; i < kEmployees; ++i) {
      std::string first = Name(random, isUtf8);
      lista.Add(std::make_unique<TPracownik>(
          std::make_unique<TDaneOPracwoniku>(first, Name(random, isUtf8),
                                             static_cast<int32_t>(1960 + random() % 66)),
          static_cast<double>(random() % 501) / 2.0,
          static_cast<TFormaZatrudnienia>(random() % 2)));
    }
  }
  return lista;
}

std::string Saved(const TListaPracownikow& lista) {
  TMemoryStream stream;
  stream.Bytes.reserve(64 << 20);
  ZapiszListe(stream, lista);
  return stream.Bytes;
}

void Load(const std::string& bytes, TListaPracownikow& lista) {
  TMemoryStream stream(bytes);
  WczytajListe(stream, bytes.size(), bytes.size(), lista);
}

// Every employee encoded: the save of a register of objects.
void BM_Writer(benchmark::State& state) {
  TListaPracownikow& lista = Register(CodePageOf(state));
  for (auto _ : state) benchmark::DoNotOptimize(Saved(lista).data());
  state.SetItemsProcessed(state.iterations() * kEmployees);
}
BENCHMARK(BM_Writer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The save of a loaded register with one employee removed: two runs copied.
void BM_CopyingSave(benchmark::State& state) {
  const TCodePage& codePage = CodePageOf(state);
  TListaPracownikow lista(codePage);
  Load(Saved(Register(codePage)), lista);
  lista.Delete(kEmployees / 2);
  for (auto _ : state) benchmark::DoNotOptimize(Saved(lista).data());
  state.SetItemsProcessed(state.iterations() * kEmployees);
}
BENCHMARK(BM_CopyingSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Reader(benchmark::State& state) {
  const TCodePage& codePage = CodePageOf(state);
  const std::string bytes = Saved(Register(codePage));
  for (auto _ : state) {
    TListaPracownikow lista(codePage);
    Load(bytes, lista);
    benchmark::DoNotOptimize(lista.Count());
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Reader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A search over the loaded register's names, which nobody carries.
void BM_Search(benchmark::State& state) {
  const TCodePage& codePage = CodePageOf(state);
  TListaPracownikow lista(codePage);
  Load(Saved(Register(codePage)), lista);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lista.Znajdz({{"Nikt"}, {"Taki"}}));
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<double> Figures() {
  std::mt19937_64 random(2);
  std::vector<double> values;
  for (int i = 0; i < 4096; ++i) values.push_back(static_cast<double>(random() % 100001) / 2.0);
  for (int i = 0; i < 4096; ++i) {
    values.push_back(std::ldexp(static_cast<double>(random() >> 11) / 9007199254740992.0,
                                static_cast<int>(random() % 200) - 100));
  }
  return values;
}

void BM_NumberText(benchmark::State& state) {
  std::vector<double> values = Figures();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NumberText(values[i++ % values.size()], "."));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberText);

void BM_ParseNumber(benchmark::State& state) {
  std::vector<std::string> tokens;
  for (double v : Figures()) tokens.push_back(NumberText(v, "."));
  size_t i = 0;
  double value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseNumber(tokens[i++ % tokens.size()], value));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseNumber);

}  // namespace
