// Micro-benchmarks of the data-file reader and writer and of the number
// grammar and text, on a register made like the generator's. The reader and
// the writer run with Windows-1250 texts (argument 0, the C locale's) and
// with UTF-8 texts (argument 1, a UTF-8 locale's).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "console/Numbers.h"
#include "platform/CodePage.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "register/Writer.h"

namespace {

constexpr int kEmployees = 100000;

// The code page of a benchmark's texts: its argument 0 for Windows-1250, 1
// for UTF-8.
const TCodePage& CodePageOf(const benchmark::State& state) {
  return state.range(0) == 0 ? TCodePage::Windows1250() : TCodePage::Utf8();
}

// A fifth of the last names hold a Polish letter, in the code page's bytes.
TListaPracownikow& Register(const TCodePage& codePage) {
  static TListaPracownikow registers[2];
  const bool utf8 = codePage.Kind() == TCodePage::TKind::kUtf8;
  TListaPracownikow& lista = registers[utf8 ? 1 : 0];
  if (lista.Count() == 0) {
    const char* polish = utf8 ? "\xC5\x81ukasiewicz" : "\xA3ukasiewicz";
    std::mt19937 random(1);
    for (int i = 0; i < kEmployees; ++i) {
      std::string first = "Jan" + std::to_string(random() % 1000);
      std::string last = (i % 5 == 0 ? polish : "Kowalski") + std::to_string(i);
      lista.Add(std::make_unique<TPracownik>(
          std::make_unique<TDaneOPracwoniku>(first, last, 1960 + random() % 66),
          (random() % 501) / 2.0, static_cast<TFormaZatrudnienia>(random() % 2)));
    }
  }
  return lista;
}

std::string Saved(const TCodePage& codePage) {
  TMemoryStream stream;
  TWriter writer(stream, codePage);
  ZapiszListe(writer, Register(codePage));
  writer.FlushBuffer();
  return stream.Bytes;
}

void BM_Writer(benchmark::State& state) {
  const TCodePage& codePage = CodePageOf(state);
  TListaPracownikow& lista = Register(codePage);
  for (auto _ : state) {
    TMemoryStream stream;
    stream.Bytes.reserve(64 << 20);
    TWriter writer(stream, codePage);
    ZapiszListe(writer, lista);
    writer.FlushBuffer();
    benchmark::DoNotOptimize(stream.Bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}
BENCHMARK(BM_Writer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Reader(benchmark::State& state) {
  const TCodePage& codePage = CodePageOf(state);
  std::string bytes = Saved(codePage);
  for (auto _ : state) {
    TMemoryStream stream(bytes);
    TReader reader(stream, codePage);
    TListaPracownikow lista;
    WczytajListe(reader, lista);
    benchmark::DoNotOptimize(lista.Count());
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Reader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<double> Figures() {
  std::mt19937_64 random(2);
  std::vector<double> values;
  for (int i = 0; i < 4096; ++i) values.push_back((random() % 100001) / 2.0);
  for (int i = 0; i < 4096; ++i)
    values.push_back(std::ldexp((random() >> 11) / 9007199254740992.0, int(random() % 200) - 100));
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
