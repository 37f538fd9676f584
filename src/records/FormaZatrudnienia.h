// The form of employment, stored in one byte. A damaged file may bring any
// other byte value; the card then shows no form line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TFormaZatrudnienia : uint8_t {
  fzUmowaOPrace = 0,
  fzDzialalnoscGospodarcza = 1,
};

// The form's name as the screens show it ("Umowa o prace"); empty for a
// byte that is no form.
constexpr std::string_view NazwaFormy(TFormaZatrudnienia forma) {
  if (forma == fzUmowaOPrace) return "Umowa o prace";
  if (forma == fzDzialalnoscGospodarcza) return "Dzialalnosc gospodarcza";
  return {};
}

// The same as the companion tool's listings write it, in small letters
// ("umowa o prace").
inline std::string NazwaFormyMalymi(TFormaZatrudnienia forma) {
  std::string nazwa(NazwaFormy(forma));
  for (char& c : nazwa) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return nazwa;
}
