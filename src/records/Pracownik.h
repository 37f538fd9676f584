// One employee: hours worked in the month, personal data (owned, may be null)
// and form of employment, with the monthly pay worked out from the built-in
// pay settings. The pay operations throw EOverflow when a product leaves the
// range of a double and EInvalidOp when the hours are not a number.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Object.h"
#include "records/DaneOPracwoniku.h"
#include "records/FormaZatrudnienia.h"

class TReader;
class TWriter;

// Hours per month paid at the base rate; hours above are overtime.
inline constexpr int32_t IloscGodzinWMiesiacu = 170;
// Base hourly rate, in zloty.
inline constexpr int32_t StawkaGodzinowa = 15;
// Rate for each overtime hour, in zloty.
inline constexpr int32_t StawkaZaNadgodziny = 40;

class TPracownik : public TObject {
 public:
  // 0 hours, no personal data, employment contract.
  TPracownik();
  // Takes ownership of `dane` (its contents move into the employee).
  TPracownik(std::unique_ptr<TDaneOPracwoniku> dane, double iloscGodzin, TFormaZatrudnienia forma);
  ~TPracownik();

  // Sets the hours to 0; keeps the personal data and the form.
  void Wyczysc();

  double PlacaZasadnicza() const;
  double Premia() const;
  double Wynagrodzenie() const;

  // Writes the employee record; requires Dane. Throws EWriteError.
  void Zapisz(TWriter& writer) const;
  // Writes the first and the last name as the record holds them (their
  // stored forms where they have them); requires Dane. Throws EWriteError.
  void ZapiszNazwiska(TWriter& writer) const;
  // Reads one employee record into this employee and creates its Dane.
  // Throws what the reader throws.
  void Wczytaj(TReader& reader);

  // Where the employee's record comes from, which the journal's removals
  // name (Dziennik.h), so that a removal applies to the same record in any
  // locale: the offset of its record in the register file it was loaded
  // from, or kZDziennika and the number of the journal entry that added it;
  // 0 for none.
  static constexpr uint64_t kZDziennika = uint64_t{1} << 55;
  uint64_t Zrodlo() const { return zrodlo_; }
  void UstawZrodlo(uint64_t zrodlo) { zrodlo_ = zrodlo; }

  double IloscGodzin = 0;
  std::unique_ptr<TDaneOPracwoniku> Dane;
  TFormaZatrudnienia Forma = fzUmowaOPrace;

 private:
  uint64_t zrodlo_ = 0;
};
