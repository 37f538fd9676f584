/*
 * Answers a lone --help or --version with lines of text, and gives nothing when the menu is to
 * run. The help is put together from three pieces, the middle one chosen by whether the register's
 * path is known. Nothing here prints or opens a file: the lines go back to the caller.
 */
#include "main/Argumenty.h"

#include <iterator>

namespace {

// The project's version, which CMake gives.
constexpr const char* kWersja = "pracownicy " PRACOWNICY_VERSION;

// Ends with an empty line, as kNarzedzie begins with one, so that the part Pomoc puts between them
// stands apart, whichever of the two it is.
constexpr const char* kOpis[] = {
    "Uzycie: pracownicy [--help | --version]",
    "",
    "Kartoteka pracownikow firmy i ich miesieczne wynagrodzenia. Uruchomiony",
    "bez argumentow program pokazuje menu: (D)odaj, (P)rzegladaj,",
    "(I)nformacje, (U)sun, (K)onfiguracja, (Z)akoncz.",
    "",
};

constexpr const char* kBezFolderu[] = {
    "Nie mozna ustalic folderu tego programu, w ktorym lezy jego",
    "kartoteka dane.dat: program jej nie otworzy.",
};

constexpr const char* kNarzedzie[] = {
    "",
    "Narzedzie pracownicy-dane w tym samym folderze sprawdza kartoteke",
    "(check), eksportuje ja do arkusza (export) i ratuje z uszkodzonej",
    "to, co sie da (salvage), a pracownika o danym numerze na liscie P",
    "usuwa (remove), takze jednego z dwoch o tym samym imieniu i",
    "nazwisku; opisuje je: pracownicy-dane --help",
    "",
    "  --help     pokazuje ten opis i konczy program",
    "  --version  pokazuje wersje i konczy program",
};

std::vector<std::string> Pomoc(const std::string& sciezkaDanych) {
  std::vector<std::string> linie(std::begin(kOpis), std::end(kOpis));
  if (sciezkaDanych.empty()) {
    linie.insert(linie.end(), std::begin(kBezFolderu), std::end(kBezFolderu));
  } else {
    linie.push_back("Kartoteka tego programu, w jego folderze:");
    linie.push_back("  " + sciezkaDanych);
    linie.push_back("Program wczytuje ja przy starcie i zapisuje po Z.");
  }
  linie.insert(linie.end(), std::begin(kNarzedzie), std::end(kNarzedzie));
  return linie;
}

}  // namespace

std::optional<std::vector<std::string>> OdpowiedzNaArgumenty(
    const std::vector<std::string>& argumenty, const std::string& sciezkaDanych) {
  // The words are compared whole and in their case: --HELP, or --help followed by --version, gets
  // no answer.
  if (argumenty.size() != 1) return std::nullopt;
  if (argumenty[0] == "--help") return Pomoc(sciezkaDanych);
  if (argumenty[0] == "--version") return std::vector<std::string>{kWersja};
  return std::nullopt;
}
