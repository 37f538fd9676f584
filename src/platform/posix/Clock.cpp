/*
 * Derives the local calendar year from the system clock.
 */
#include "platform/Clock.h"

#include <ctime>

int32_t CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 125 gives 2025.
  return local.tm_year + 1900;
}
