// The tags of the values in a register file. These numbers are written to
// disk and must never change.
#pragma once

#include <cstdint>

namespace tags {

inline constexpr uint8_t kListEnd = 0x00;
inline constexpr uint8_t kListBegin = 0x01;
inline constexpr uint8_t kInt8 = 0x02;
inline constexpr uint8_t kInt16 = 0x03;
inline constexpr uint8_t kInt32 = 0x04;
inline constexpr uint8_t kExtended = 0x05;
inline constexpr uint8_t kShortText = 0x06;
inline constexpr uint8_t kLongText = 0x0C;
inline constexpr uint8_t kUtf16Text = 0x12;
inline constexpr uint8_t kInt64 = 0x13;
inline constexpr uint8_t kUtf8Text = 0x14;

}  // namespace tags
