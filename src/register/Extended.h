// The hours' float form in the register file: the 80-bit x87 value (a 64-bit
// significand with an explicit integer bit, and in `word` the sign and a
// 15-bit exponent biased by 16383) that the writer makes of a double, and the
// double that the reader makes of one. Pure functions.
#pragma once

#include <cstdint>

// The extended value that holds `value` exactly.
void DoubleToExtended(double value, uint64_t& significand, uint16_t& word);
// The extended value rounded to the nearest double, ties to even, in
// `value`. False for a finite value beyond the doubles, which is an
// overflow.
bool ExtendedToDouble(uint64_t significand, uint16_t word, double& value);
