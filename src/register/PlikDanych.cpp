#include "register/PlikDanych.h"

#include "platform/FileStream.h"
#include "platform/System.h"
#include "register/Reader.h"
#include "register/Writer.h"

namespace {

constexpr const char* kNazwaKlasy = "TPracownik";

}  // namespace

std::string SciezkaDanych(std::string_view sciezkaProgramu) {
  return FolderPart(sciezkaProgramu) + NazwaPlikuDanych;
}

void WczytajListe(TReader& reader, TListaPracownikow& lista) {
  reader.ReadSignature();
  reader.ReadListBegin();
  while (!reader.EndOfList()) {
    reader.ReadListBegin();
    reader.ReadString();  // the class name; every entry holds employees
    while (!reader.EndOfList()) {
      auto pracownik = std::make_unique<TPracownik>();
      pracownik->Wczytaj(reader);
      lista.Add(std::move(pracownik));
    }
    reader.ReadListEnd();
  }
  reader.ReadListEnd();
}

void ZapiszListe(TWriter& writer, const TListaPracownikow& lista) {
  writer.WriteSignature();
  writer.WriteListBegin();
  int32_t liczba = lista.Count();
  for (int32_t i = 0; i < liczba; ++i) {
    writer.WriteListBegin();
    writer.WriteString(kNazwaKlasy);
    lista.Items(i)->Zapisz(writer);
    writer.WriteListEnd();
  }
  writer.WriteListEnd();
}

void ZapiszPlikDanych(const std::string& sciezka, const TListaPracownikow& lista,
                      const TCodePage& codePage) {
  TFileStream plik(sciezka, TFileMode::fmCreate);
  TWriter writer(plik, codePage);
  ZapiszListe(writer, lista);
  writer.FlushBuffer();
  plik.Commit();
}
