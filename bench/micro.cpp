// Micro-benchmarks of the data-file reader and writer and of the number
// grammar and text, on a register made like the generator's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "console/Numbers.h"
#include "platform/MemoryStream.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "register/Writer.h"

namespace {

constexpr int kEmployees = 100000;

TListaPracownikow& Register() {
  static TListaPracownikow lista;
  if (lista.Count() == 0) {
    std::mt19937 random(1);
    for (int i = 0; i < kEmployees; ++i) {
      std::string first = "Jan" + std::to_string(random() % 1000);
      std::string last = (i % 5 == 0 ? "\xA3ukasiewicz" : "Kowalski") + std::to_string(i);
      lista.Add(std::make_unique<TPracownik>(
          std::make_unique<TDaneOPracwoniku>(first, last, 1960 + random() % 66),
          (random() % 501) / 2.0, static_cast<TFormaZatrudnienia>(random() % 2)));
    }
  }
  return lista;
}

std::string Saved() {
  TMemoryStream stream;
  TWriter writer(stream);
  ZapiszListe(writer, Register());
  writer.FlushBuffer();
  return stream.Bytes;
}

void BM_Writer(benchmark::State& state) {
  TListaPracownikow& lista = Register();
  for (auto _ : state) {
    TMemoryStream stream;
    stream.Bytes.reserve(64 << 20);
    TWriter writer(stream);
    ZapiszListe(writer, lista);
    writer.FlushBuffer();
    benchmark::DoNotOptimize(stream.Bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}
BENCHMARK(BM_Writer)->Unit(benchmark::kMillisecond);

void BM_Reader(benchmark::State& state) {
  std::string bytes = Saved();
  for (auto _ : state) {
    TMemoryStream stream(bytes);
    TReader reader(stream);
    TListaPracownikow lista;
    WczytajListe(reader, lista);
    benchmark::DoNotOptimize(lista.Count());
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond);

std::vector<double> Figures() {
  std::mt19937_64 random(2);
  std::vector<double> values;
  for (int i = 0; i < 4096; ++i) values.push_back((random() % 100001) / 2.0);
  for (int i = 0; i < 4096; ++i) values.push_back(std::ldexp((random() >> 11) / 9007199254740992.0, int(random() % 200) - 100));
  return values;
}

void BM_NumberText(benchmark::State& state) {
  std::vector<double> values = Figures();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NumberText(values[i++ % values.size()], '.'));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberText);

void BM_ParseNumber(benchmark::State& state) {
  std::vector<std::string> tokens;
  for (double v : Figures()) tokens.push_back(NumberText(v, '.'));
  size_t i = 0;
  double value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseNumber(tokens[i++ % tokens.size()], value));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseNumber);

}  // namespace
