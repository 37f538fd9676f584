#include "register/Extended.h"

#include <algorithm>
#include <bit>

void DoubleToExtended(double value, uint64_t& significand, uint16_t& word) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const uint16_t sign = (bits >> 63) != 0 ? uint16_t{0x8000} : uint16_t{0};
  const auto exponent = static_cast<uint16_t>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  constexpr uint64_t kIntegerBit = uint64_t{1} << 63;

  significand = 0;
  uint16_t extendedExponent = 0;
  if (exponent == 0x7FF) {  // infinities and NaNs
    extendedExponent = 0x7FFF;
    significand = kIntegerBit | (fraction << 11);
  } else if (exponent != 0) {  // normal
    extendedExponent = static_cast<uint16_t>(exponent + (16383 - 1023));
    significand = kIntegerBit | (fraction << 11);
  } else if (fraction != 0) {  // subnormal: normalise, the extended range holds it
    const int top = static_cast<int>(std::bit_width(fraction)) - 1;
    extendedExponent = static_cast<uint16_t>(top - 1074 + 16383);
    significand = fraction << (63 - top);
  }  // zero: significand and exponent stay 0
  word = static_cast<uint16_t>(sign | extendedExponent);
}

bool ExtendedToDouble(uint64_t significand, uint16_t word, double& value) {
  const uint64_t sign = static_cast<uint64_t>(word >> 15) << 63;
  const int exponent = word & 0x7FFF;
  constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;

  // What the writer gives for a normal double: the integer bit set, the
  // bits below the double's fraction clear, the exponent within the
  // double's. Its bits move over as they stand.
  constexpr int kBiasDifference = 16383 - 1023;
  if ((significand >> 63) != 0 && (significand & 0x7FF) == 0 && exponent > kBiasDifference &&
      exponent < kBiasDifference + 0x7FF) {
    value = std::bit_cast<double>(sign | (static_cast<uint64_t>(exponent - kBiasDifference) << 52) |
                                  ((significand >> 11) & kFractionMask));
    return true;
  }

  if (exponent == 0x7FFF) {
    // Infinity when the fraction below the integer bit is zero, else a NaN;
    // the NaN keeps the top of its payload and is made quiet.
    constexpr uint64_t kInfinity = uint64_t{0x7FF} << 52;
    if ((significand & ~(uint64_t{1} << 63)) == 0) {
      value = std::bit_cast<double>(sign | kInfinity);
      return true;
    }
    constexpr uint64_t kQuietBit = uint64_t{1} << 51;
    value =
        std::bit_cast<double>(sign | kInfinity | kQuietBit | ((significand >> 11) & kFractionMask));
    return true;
  }
  if (significand == 0) {
    value = std::bit_cast<double>(sign);
    return true;
  }

  // value = significand * 2^scale; denormals (exponent 0) share the scale of
  // exponent 1, and an unnormal (integer bit clear) is simply that product.
  const int scale = std::max(exponent, 1) - 16383 - 63;
  const int top = static_cast<int>(std::bit_width(significand)) - 1;
  const int unbiased = top + scale;  // value lies in [2^unbiased, 2^(unbiased+1))

  // Keep the bits at or above 2^lowest, where lowest is the weight of the
  // double's last significand bit: 2^(unbiased-52) for normal results, 2^-1074
  // for subnormal ones.
  const int lowest = std::max(unbiased - 52, -1074);
  const int shift = lowest - scale;  // bits of the significand to drop
  uint64_t kept;
  if (shift <= 0) {
    kept = significand << -shift;  // exact; fits in 53 bits
  } else if (shift > 64) {
    kept = 0;  // below half the smallest subnormal
  } else {
    const uint64_t dropped = shift == 64 ? significand : significand & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    kept = shift == 64 ? 0 : significand >> shift;
    if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
  }

  // `kept` counts units of 2^lowest. A subnormal (lowest -1074 and kept below
  // 2^52) is its own bit pattern, and so is the carry into the smallest
  // normal; otherwise rebuild from the exponent of `lowest`, with a carry out
  // of 53 bits moving up one binade.
  if (kept < (uint64_t{1} << 52)) {
    value = std::bit_cast<double>(sign | kept);
    return true;
  }
  int biased = lowest + 52 + 1023;
  if (kept == (uint64_t{1} << 53)) {
    kept >>= 1;
    ++biased;
  }
  if (biased >= 0x7FF) return false;
  value =
      std::bit_cast<double>(sign | (static_cast<uint64_t>(biased) << 52) | (kept & kFractionMask));
  return true;
}
