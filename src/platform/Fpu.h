// Floating-point arithmetic that fails instead of producing infinities or NaNs
// from finite operands: an overflowing result throws EOverflow "Floating point
// overflow"; a NaN operand throws EInvalidOp "Invalid floating point
// operation". Arithmetic on an infinite operand gives an infinity quietly.
#pragma once

#include <cmath>

#include "platform/Exception.h"

namespace fpu {

inline void CheckOperand(double x) {
  if (std::isnan(x)) throw EInvalidOp(kInvalidOpMessage);
}

inline double CheckResult(double a, double b, double r) {
  if (std::isnan(r)) throw EInvalidOp(kInvalidOpMessage);  // inf - inf, 0 * inf
  if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) {
    throw EOverflow(kOverflowMessage);
  }
  return r;
}

inline double Add(double a, double b) {
  CheckOperand(a);
  CheckOperand(b);
  return CheckResult(a, b, a + b);
}

inline double Sub(double a, double b) {
  CheckOperand(a);
  CheckOperand(b);
  return CheckResult(a, b, a - b);
}

inline double Mul(double a, double b) {
  CheckOperand(a);
  CheckOperand(b);
  return CheckResult(a, b, a * b);
}

// a > b, failing when either side is a NaN.
inline bool Greater(double a, double b) {
  CheckOperand(a);
  CheckOperand(b);
  return a > b;
}

}  // namespace fpu
