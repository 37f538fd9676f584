// The register's data file apart from the screens: where it lives, and the
// list of employees as the file holds it. The register, the companion tool,
// the fuzz targets and the benchmarks all read and write it through here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/ObjectList.h"
#include "records/Pracownik.h"

class THash;
class TReader;
class TWriter;

using TListaPracownikow = TObjectList<TPracownik>;

// The data file's name; the file lies in the executable's folder.
inline constexpr const char* NazwaPlikuDanych = "dane.dat";

// The folder of the executable followed directly by NazwaPlikuDanych.
std::string SciezkaDanych(std::string_view sciezkaProgramu);

// The register file as a journal names it (Dziennik.h): none, or the size
// that the load's open saw and the XXH64 of the file's bytes from the first
// to the register list's closing 0x00, as the load read them.
struct TTozsamosc {
  bool plik = false;
  uint64_t rozmiar = 0;
  uint64_t skrot = 0;
  bool operator==(const TTozsamosc&) const = default;
};

// Loads the register file at `sciezka` into `lista`, as the program does at
// its start, its texts read in `codePage`, and gives its identity, taken
// from the bytes as the load reads them; no file there (or a folder) gives
// the empty list and the identity of no file. Each employee's Zrodlo is its
// record's offset. Throws EFOpenError (also for a file of more than one
// name, which a save would split), EReadError and EOverflow, and then keeps
// in `lista` what was read before the failure.
TTozsamosc WczytajPlikDanych(const std::string& sciezka, TListaPracownikow& lista,
                             const TCodePage& codePage);

// The register list of a file, appended to `lista` one employee at a time, so
// that what was read before a failure stays in it; each employee's Zrodlo is
// its record's offset. Throws what the reader throws.
//
// `bajty`, when not 0, is what the file really stores
// (TFileStream::StoredBytes). The list then makes room for as many employees
// as the file holds when the rest of it is like its first records, so that
// the load moves no entry; when the room runs out it grows again from what
// the records read so far tell, at most to twice its count. So the room is
// never much more than the register needs: a register of long names, or a
// short one followed by a hole, asks for no more address space than a load
// without any room made beforehand would. The room is only a hint: when it
// cannot be had, the list grows as it would anyway.
void WczytajListe(TReader& reader, TListaPracownikow& lista, uint64_t bajty = 0);
// The register list, written through `writer`; the caller flushes it. Throws
// EWriteError.
void ZapiszListe(TWriter& writer, const TListaPracownikow& lista);

// Replaces the file at `sciezka` with the list, its texts read in `codePage`,
// safely (see TFileStream's fmCreate): on a failure the previous file stays.
// `przedPodmiana`, when given, is called with the hash of the new file once
// it has reached the disk, just before it replaces the old one. Returns
// whether the replacement itself has reached the disk. Throws EFCreateError
// or EWriteError, and what `przedPodmiana` throws.
bool ZapiszPlikDanych(const std::string& sciezka, const TListaPracownikow& lista,
                      const TCodePage& codePage,
                      const std::function<void(const THash&)>& przedPodmiana = nullptr);
