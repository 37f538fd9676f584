/*
 * Works out the monthly pay and moves one employee to and from a register record. PlacaZasadnicza
 * and Premia split the hours at the same limit, so their sum counts no hour twice.
 */
#include "records/Pracownik.h"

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

TPracownik::~TPracownik() {
  if (Dane) Dane.reset();
}

void TPracownik::Wyczysc() { IloscGodzin = 0; }

double TPracownik::PlacaZasadnicza() const {
  if (fpu::Greater(IloscGodzin, IloscGodzinWMiesiacu)) {
    // For 180 hours this gives 15 * 170 = 2550, Premia gives 10 * 40 = 400, and Wynagrodzenie
    // 2950.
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

double TPracownik::Wynagrodzenie() const { return fpu::Add(PlacaZasadnicza(), Premia()); }

void TPracownik::Zapisz(TWriter& writer) const {
  writer.WriteListBegin();
  writer.WriteFloat(IloscGodzin);
  ZapiszNazwiska(writer);
  writer.WriteInteger(Dane->RokZatrudnienia);
  writer.WriteInteger(Forma);
  writer.WriteListEnd();
}

// TDziennik::Usunieto also calls this, after checking Dane itself.
void TPracownik::ZapiszNazwiska(TWriter& writer) const {
  writer.WriteName(Dane->Imie, Dane->ZapisaneImie());
  writer.WriteName(Dane->Nazwisko, Dane->ZapisaneNazwisko());
}

void TPracownik::Wczytaj(TReader& reader) {
  TReader::TRecord record;
  // Reading into a local record first means that a read that throws leaves the employee unchanged.
  reader.ReadRecord(record);
  IloscGodzin = record.hours;
  Dane = std::make_unique<TDaneOPracwoniku>(record.first, record.last, record.year);
  if (!record.storedFirst.empty() || !record.storedLast.empty()) {
    Dane->ZachowajZapisane(record.storedFirst, record.storedLast);
  }
  // Only the low byte is kept: 257 becomes 1, while 2 stays a value that is no form.
  Forma = static_cast<TFormaZatrudnienia>(record.form & 0xFF);
}
