#include "register/Magazyn.h"

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "register/PlikDanych.h"

TMagazyn::TMagazyn(const std::string& nazwaPliku, const TCodePage& codePage, bool synchronizuj)
    : plik_(TFileStream::Target(nazwaPliku)),
      blokada_(nazwaPliku, plik_),
      dziennik_(plik_, codePage),
      przedCzekaniem_(dziennik_, synchronizuj) {
  // Work entered into a register that no save can replace would be lost.
  if (const TOsError blad = TFileStream::SaveRefused(plik_)) {
    throw EFCreateError(FileErrorMessage("Cannot create", plik_, blad));
  }
}

void TMagazyn::Wczytaj(TListaPracownikow& lista) { WczytajPlikDanych(plik_, lista); }

// A journal that could not be written is tried once more first. Under the
// lock no other copy saves: a new file of an earlier save left behind by a
// process that has ended goes first.
void TMagazyn::Zapisz(const TListaPracownikow& lista) {
  dziennik_.Ponow();
  try {
    TFileStream::RemoveLeftovers(plik_);
    if (!dziennik_.Istnieje()) {
      ZapiszPlikDanych(plik_, lista);
      dziennik_.Zakoncz();
      return;
    }
    // The journal learns of the new file before it replaces the old one, and
    // goes only once the replacement is sure to stay.
    if (ZapiszPlikDanych(plik_, lista, [this](const THash& skrot) { dziennik_.Zapisano(skrot); })) {
      dziennik_.Zakoncz();
    }
  } catch (...) {
    dziennik_.Utrwal(true);
    throw;
  }
}
