#include "records/Pracownik.h"

#include "platform/BlockPool.h"
#include "platform/Fpu.h"
#include "register/Reader.h"
#include "register/Writer.h"

TPracownik::TPracownik() { Wyczysc(); }

TPracownik::TPracownik(std::unique_ptr<TDaneOPracwoniku> dane, double iloscGodzin,
                       TFormaZatrudnienia forma)
    : TPracownik() {
  IloscGodzin = iloscGodzin;
  Dane = std::move(dane);
  Forma = forma;
}

TPracownik::~TPracownik() { Dane.reset(); }

void TPracownik::Wyczysc() { IloscGodzin = 0; }

double TPracownik::PlacaZasadnicza() const {
  if (fpu::Greater(IloscGodzin, IloscGodzinWMiesiacu)) {
    return static_cast<double>(StawkaGodzinowa * IloscGodzinWMiesiacu);
  }
  return fpu::Mul(StawkaGodzinowa, IloscGodzin);
}

double TPracownik::Premia() const {
  if (fpu::Greater(IloscGodzin, IloscGodzinWMiesiacu)) {
    return fpu::Mul(fpu::Sub(IloscGodzin, IloscGodzinWMiesiacu), StawkaZaNadgodziny);
  }
  return 0;
}

double TPracownik::Wynagrodzenie() const {
  return fpu::Add(PlacaZasadnicza(), Premia());
}

namespace {

// A name as the code page of the run holds it, or its stored form where that
// is not exact (TDaneOPracwoniku::ZachowajZapisane).
void ZapiszNazwe(TWriter& writer, const std::string& nazwa, std::string_view zapisana) {
  if (zapisana.empty()) {
    writer.WriteString(nazwa);
  } else {
    writer.WriteUtf8String(zapisana);
  }
}

}  // namespace

void TPracownik::Zapisz(TWriter& writer) const {
  const TDaneOPracwoniku& dane = *Dane;
  if (!dane.MaZapisane() && writer.WriteRecordAtOnce(IloscGodzin, dane.Imie, dane.Nazwisko,
                                                     dane.RokZatrudnienia, Forma)) {
    return;
  }
  writer.WriteListBegin();
  writer.WriteFloat(IloscGodzin);
  ZapiszNazwiska(writer);
  writer.WriteInteger(dane.RokZatrudnienia);
  writer.WriteInteger(Forma);
  writer.WriteListEnd();
}

void TPracownik::ZapiszNazwiska(TWriter& writer) const {
  ZapiszNazwe(writer, Dane->Imie, Dane->ZapisaneImie());
  ZapiszNazwe(writer, Dane->Nazwisko, Dane->ZapisaneNazwisko());
}

void TPracownik::Wczytaj(TReader& reader) {
  TReader::TRecord record;
  if (reader.ReadRecordAtOnce(record)) {
    IloscGodzin = record.hours;
    Dane = std::make_unique<TDaneOPracwoniku>(record.first, record.last, record.year);
    if (!record.storedFirst.empty() || !record.storedLast.empty()) {
      Dane->ZachowajZapisane(record.storedFirst, record.storedLast);
    }
    Forma = static_cast<TFormaZatrudnienia>(record.form & 0xFF);
    return;
  }
  reader.ReadListBegin();
  IloscGodzin = reader.ReadFloat();
  std::string zapisaneImie, zapisaneNazwisko;
  std::string imie = reader.ReadString(zapisaneImie);
  std::string nazwisko = reader.ReadString(zapisaneNazwisko);
  int32_t rok = reader.ReadInteger();
  Dane = std::make_unique<TDaneOPracwoniku>(imie, nazwisko, rok);
  Dane->ZachowajZapisane(zapisaneImie, zapisaneNazwisko);
  Forma = static_cast<TFormaZatrudnienia>(reader.ReadInteger() & 0xFF);
  reader.ReadListEnd();
}

void* TPracownik::operator new(size_t size) { return AllocateFromPool<TPracownik>(size); }

void TPracownik::operator delete(void* block, size_t size) noexcept {
  ReleaseToPool<TPracownik>(block, size);
}
