// The register's data file apart from the screens: where it lives, its load
// into the register's list and its save. The register, the companion tool,
// the fuzz targets and the benchmarks all read and write it through here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Stream.h"
#include "register/ListaPracownikow.h"

class THash;

// The data file's name; the file lies in the executable's folder.
inline constexpr const char* NazwaPlikuDanych = "dane.dat";

// The folder of the executable followed directly by NazwaPlikuDanych.
std::string SciezkaDanych(std::string_view sciezkaProgramu);

// Where a load stood when it ended: the offset of the value it read last, or
// was reading when it failed, and what that value is ("signature", "list
// begin", "list end", "text", "integer", "float"; "end of file" for bytes
// after the register).
struct TMiejsceOdczytu {
  uint64_t offset = 0;
  const char* expected = "signature";
};

// The register list of the file open in `plik` into `lista` (which must be
// new): its bytes read into the list's own memory, up to the register list's
// end (and what the last read brings beyond it), every value checked in one
// pass (a large file in parts on several processors, with the same
// outcome). `rozmiar` is the file's size as its open saw it, `zapisane` what it
// really stores (TFileStream::StoredBytes: less for a file with holes), so
// that the memory follows what is stored. What was read before a failure
// stays in the list. `miejsce`, when given, is where the load stood; with
// `reszta` given too, the rest of the file is read to its end and `*reszta`
// is the number of bytes after the register. Throws EReadError, EOverflow
// (Reader.h), and EReadError "Stream read error" when the file cannot be
// read.
void WczytajListe(TStream& plik, uint64_t rozmiar, uint64_t zapisane, TListaPracownikow& lista,
                  TMiejsceOdczytu* miejsce = nullptr, uint64_t* reszta = nullptr);

// Loads the register file at `sciezka` into `lista` (new), as the program
// does at its start; no file there (or a folder) leaves the list empty, of
// no file. Throws EFOpenError (also for a file of more than one name, which
// a save would split), and what WczytajListe throws.
void WczytajPlikDanych(const std::string& sciezka, TListaPracownikow& lista);

// The register list, written to `stream`: the entries that are as the writer
// writes them copied from the bytes loaded, a run of them at once (the whole
// file in one write when nothing changed), every other one encoded. Throws
// EWriteError.
void ZapiszListe(TStream& stream, const TListaPracownikow& lista);

// Replaces the file at `sciezka` with the list, safely (see TFileStream's
// fmCreate): on a failure the previous file stays. `przedPodmiana`, when
// given, is called with the hash of the new file once it has reached the
// disk, just before it replaces the old one. Returns whether the replacement
// itself has reached the disk. Throws EFCreateError or EWriteError, and what
// `przedPodmiana` throws.
bool ZapiszPlikDanych(const std::string& sciezka, const TListaPracownikow& lista,
                      const std::function<void(const THash&)>& przedPodmiana = nullptr);
