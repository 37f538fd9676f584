// The form of employment, stored in one byte. A damaged file may bring any
// other byte value; the card then shows no form line.
#pragma once

#include <cstdint>

enum TFormaZatrudnienia : uint8_t {
  fzUmowaOPrace = 0,
  fzDzialalnoscGospodarcza = 1,
};
