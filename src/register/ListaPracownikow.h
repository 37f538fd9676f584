// The register's list: every employee of a run, in its order. The employees
// loaded from the register file are kept as the file holds them: its bytes,
// read into memory of the list's own, and for each of them where its record
// stands and whether the record is as the writer writes it (Reader.h); an
// employee is decoded from its record where it is needed (a card, a search
// that cannot compare the stored bytes, the journal, an export). An employee
// added during the run, or brought back by the journal, is an object of its
// own, owned by the list. The loaded ones always come first: an employee is
// added at the end.
//
// Positions are 0-based and without gaps; Items, Delete and Zrodlo throw
// EListError "List index out of bounds (<n>)" for a position outside
// 0..Count()-1 and then change nothing. Decoding a loaded record throws only
// std::bad_alloc (the load checked it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/ObjectList.h"
#include "records/Pracownik.h"

// The register file as a journal names it (Dziennik.h): none, or the size
// that the load's open saw and the XXH64 of the file's bytes from the first
// to the register list's closing 0x00.
struct TTozsamosc {
  bool plik = false;
  uint64_t rozmiar = 0;
  uint64_t skrot = 0;
  bool operator==(const TTozsamosc&) const = default;
};

class TListaPracownikow {
 public:
  // Memory of the list's own for the file's bytes, filled as the load
  // (PlikDanych.cpp) reads them.
  struct TBajty {
    TBajty() = default;
    TBajty(const TBajty&) = delete;
    TBajty& operator=(const TBajty&) = delete;
    ~TBajty();
    // Room for `count` bytes in all, the bytes so far kept. Throws
    // std::bad_alloc.
    void Reserve(size_t count);
    char* dane = nullptr;
    size_t rozmiar = 0;
    size_t pojemnosc = 0;
  };

  // An employee of the list for a moment: the list's own object, or one
  // decoded from its record, which this holds. Valid while the list is not
  // changed.
  class TPracownikNaChwile {
   public:
    const TPracownik* get() const { return pracownik_; }
    const TPracownik& operator*() const { return *pracownik_; }
    const TPracownik* operator->() const { return pracownik_; }

   private:
    friend class TListaPracownikow;
    std::unique_ptr<TPracownik> odczytany_;
    const TPracownik* pracownik_ = nullptr;
  };

  // An empty list, of no register file. The code page is the texts' (not
  // owned; the list decodes its records in it).
  explicit TListaPracownikow(const TCodePage& codePage) : codePage_(&codePage) {}
  TListaPracownikow(const TListaPracownikow&) = delete;
  TListaPracownikow& operator=(const TListaPracownikow&) = delete;

  int32_t Count() const { return static_cast<int32_t>(wczytane_.Size()) + dodane_.Count(); }
  TPracownikNaChwile Items(int32_t index) const;
  // Takes ownership; the employee's position is the former count.
  void Add(std::unique_ptr<TPracownik> pracownik) { dodane_.Add(std::move(pracownik)); }
  // Removes the entry and moves the later ones down.
  void Delete(int32_t index);
  // Removes every employee; the register file's bytes stay.
  void Clear();

  // Where the employee's record comes from (TPracownik::Zrodlo): the offset
  // of its record in the register file, or its own Zrodlo for one added.
  uint64_t Zrodlo(int32_t index) const;

  // What a search looks for: each name as one or more texts in the code
  // page. An employee is found when its first name is the same name
  // (SameName, Locale.h) as one of `imiona` and its last name as one of
  // `nazwiska`.
  struct TSzukane {
    std::vector<std::string> imiona;
    std::vector<std::string> nazwiska;
  };
  // The positions of the employees found, in list order, in one pass. A
  // loaded record's name is compared as its stored bytes wherever that
  // gives the answer that its decoded text would (its plain forms, 0x06 and
  // 0x0C, always; its UTF-8, 0x14, where SameName compares bytes and the
  // code page reads that UTF-8 one way only), and decoded otherwise; its
  // last name only when its first name matches.
  std::vector<int32_t> Znajdz(const TSzukane& szukane) const;

  // The register file that the list was loaded from; computed from the
  // bytes the load read, on the first call.
  TTozsamosc Tozsamosc() const;
  const TCodePage& CodePage() const { return *codePage_; }

 private:
  friend class TDostepDoListy;

  // The loaded records' offsets, each shifted left by two, with kKept for a
  // record whose entry is as the writer writes it and kFollows for one whose
  // entry begins where the entry of the record before it in the list ends
  // (for the first, where the list begins), so that a save copies a run of
  // such entries at once: in 32 bits while the file allows, in 64 for a
  // larger one.
  static constexpr uint64_t kKept = 1;
  static constexpr uint64_t kFollows = 2;
  static constexpr int kShift = 2;
  class TPozycje {
   public:
    size_t Size() const { return szerokie_ ? wide_.size() : narrow_.size(); }
    uint64_t operator[](size_t i) const { return szerokie_ ? wide_[i] : narrow_[i]; }
    // Positions of 64 bits from now on, for a file of 4 GiB or more.
    void Widen();
    bool Szerokie() const { return szerokie_; }
    // Adds positions of 32 bits as they stand (not Szerokie); the first
    // keeps kFollows only when `pierwszaNastepuje`.
    void Append(const std::vector<uint32_t>& pozycje, bool pierwszaNastepuje);
    void Reserve(size_t count);
    void Push(uint64_t pozycja);
    void Erase(size_t i);
    // Takes kFollows off the position at `i`; Oznacz puts `bity` on it.
    void Detach(size_t i);
    void Oznacz(size_t i, uint64_t bity);
    void Clear();

   private:
    bool szerokie_ = false;
    std::vector<uint32_t> narrow_;
    std::vector<uint64_t> wide_;
  };

  const TCodePage* codePage_;
  TBajty bajty_;
  uint64_t koniec_ = 0;  // offset of the register list's closing 0x00
  bool plik_ = false;    // a register file was loaded, at least its head
  bool ogon_ = false;    // the last loaded record's entry ends where the list does
  uint64_t rozmiar_ = 0;
  TPozycje wczytane_;
  TObjectList<TPracownik> dodane_;
  mutable bool obliczona_ = false;
  mutable uint64_t skrot_ = 0;
};
