// The clock: today's date as the program uses it. Each side of the platform
// layer supplies it (posix/Clock.cpp, windows/Clock.cpp).
#pragma once

#include <cstdint>

// The calendar year of today's local date.
int32_t CurrentYear();
