/*
 * Takes the year from local time, not UTC, so it changes at local midnight.
 */
#include "platform/Clock.h"

#include "platform/windows/WinApi.h"

int32_t CurrentYear() {
  SYSTEMTIME today;
  GetLocalTime(&today);
  return today.wYear;
}
