// PRACOWNICY_ADDRESS_SANITIZER is defined when the build carries
// AddressSanitizer (gcc and clang alike).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PRACOWNICY_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRACOWNICY_ADDRESS_SANITIZER 1
#endif
#endif
