#include "register/PlikDanych.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/CodePage.h"
#include "platform/MemoryStream.h"
#include "register/Reader.h"
#include "register/Writer.h"

namespace {

TEST(PlikDanych, DataFileSitsInTheExecutablesFolder) {
  EXPECT_EQ(SciezkaDanych("/opt/kadry/pracownicy"), "/opt/kadry/dane.dat");
  EXPECT_EQ(SciezkaDanych("/pracownicy"), "/dane.dat");
  EXPECT_EQ(SciezkaDanych(""), "dane.dat");
}

TEST(PlikDanych, ListRoundTripsThroughMemory) {
  TListaPracownikow lista;
  lista.Add(std::make_unique<TPracownik>(
      std::make_unique<TDaneOPracwoniku>("\xA3ukasz", std::string(300, 'x'), -129), -0.0,
      fzDzialalnoscGospodarcza));
  lista.Add(std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>("", "", 0), 1e-310,
                                         static_cast<TFormaZatrudnienia>(200)));
  TMemoryStream stream;
  TWriter writer(stream, TCodePage::Windows1250());
  ZapiszListe(writer, lista);
  writer.FlushBuffer();

  TListaPracownikow again;
  TMemoryStream source(stream.Bytes);
  TReader reader(source, TCodePage::Windows1250());
  WczytajListe(reader, again);
  ASSERT_EQ(again.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const TPracownik* a = lista.Items(i);
    const TPracownik* b = again.Items(i);
    EXPECT_EQ(std::signbit(a->IloscGodzin), std::signbit(b->IloscGodzin));
    EXPECT_EQ(a->IloscGodzin, b->IloscGodzin);
    EXPECT_EQ(a->Dane->Imie, b->Dane->Imie);
    EXPECT_EQ(a->Dane->Nazwisko, b->Dane->Nazwisko);
    EXPECT_EQ(a->Dane->RokZatrudnienia, b->Dane->RokZatrudnienia);
    EXPECT_EQ(a->Forma, b->Forma);
  }
}

}  // namespace
