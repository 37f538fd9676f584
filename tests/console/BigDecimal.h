// Slow, exact decimal arithmetic for the number tests: the complete decimal
// expansion of mantissa x 2^exponent, computed with big integers in base 10^9.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bigdecimal {

// Little-endian limbs of a nonnegative integer, each below 10^9.
using Limbs = std::vector<uint32_t>;

inline constexpr uint64_t kBase = 1'000'000'000;

inline void MultiplySmall(Limbs& number, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : number) {
    const uint64_t product = uint64_t{limb} * factor + carry;
    limb = static_cast<uint32_t>(product % kBase);
    carry = product / kBase;
  }
  while (carry != 0) {
    number.push_back(static_cast<uint32_t>(carry % kBase));
    carry /= kBase;
  }
}

// number x factor for a factor below 2^60.
inline Limbs MultiplyWide(const Limbs& number, uint64_t factor) {
  const uint64_t low = factor % kBase;
  const uint64_t high = factor / kBase;  // below 1.2 x 10^9
  Limbs result;
  result.reserve(number.size() + 3);
  uint64_t carry = 0;
  for (size_t i = 0; i <= number.size(); ++i) {
    uint64_t sum = carry;
    if (i < number.size()) sum += number[i] * low;
    if (i > 0) sum += number[i - 1] * high;
    // number[i] * low < 10^18 and number[i-1] * high < 1.2 x 10^18: no wrap.
    result.push_back(static_cast<uint32_t>(sum % kBase));
    carry = sum / kBase;
  }
  while (carry != 0) {
    result.push_back(static_cast<uint32_t>(carry % kBase));
    carry /= kBase;
  }
  while (result.size() > 1 && result.back() == 0) result.pop_back();
  return result;
}

// Powers of a small base, cached: powers[k] = base^k.
inline const Limbs& Power(uint32_t base, int k) {
  static std::vector<Limbs> powersOf2{Limbs{1}};
  static std::vector<Limbs> powersOf5{Limbs{1}};
  std::vector<Limbs>& powers = base == 2 ? powersOf2 : powersOf5;
  while (static_cast<int>(powers.size()) <= k) {
    Limbs next = powers.back();
    MultiplySmall(next, base);
    powers.push_back(std::move(next));
  }
  return powers[static_cast<size_t>(k)];
}

inline std::string ToDigits(const Limbs& number) {
  std::string text = std::to_string(number.back());
  for (size_t i = number.size() - 1; i-- > 0;) {
    std::string limb = std::to_string(number[i]);
    text.append(9 - limb.size(), '0');
    text += limb;
  }
  return text;
}

// A positive number as 0.digits x 10^scale, digits without leading or
// trailing zeros.
struct Decimal {
  std::string digits;
  int64_t scale = 0;
};

// The exact decimal value of mantissa x 2^exponent (mantissa nonzero, below
// 2^60).
inline Decimal Exact(uint64_t mantissa, int exponent) {
  Decimal result;
  if (exponent >= 0) {
    result.digits = ToDigits(MultiplyWide(Power(2, exponent), mantissa));
    result.scale = static_cast<int64_t>(result.digits.size());
  } else {
    // m / 2^k = m x 5^k / 10^k.
    result.digits = ToDigits(MultiplyWide(Power(5, -exponent), mantissa));
    result.scale = static_cast<int64_t>(result.digits.size()) + exponent;
  }
  while (result.digits.back() == '0') result.digits.pop_back();
  return result;
}

}  // namespace bigdecimal
