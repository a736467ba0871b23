#pragma once
// Layout of the shared-memory section "RAMRT", shared with the host runtime. Every offset is in
// bytes from the start of the mapping; integers are 32-bit little endian, values IEEE 754 doubles
// little endian, texts 8-bit characters ended by a zero byte.
#include <cstddef>

namespace rtdb {

constexpr const char* kSectionName = "RAMRT";
constexpr std::size_t kStationSize = 200000;   // bytes asked for per station

constexpr std::size_t kStationOffset = 1600;   // after the host runtime's header
constexpr std::size_t kMarkerOffset = 1600;    // set to 1 on every attach
constexpr std::size_t kVariablesOffset = 1608;
constexpr int kVariableCount = 12000;
constexpr std::size_t kVariableSize = 16;      // the driver writes bytes 0-7 (the value) only
constexpr std::size_t kControlFlagOffset = 193608;
constexpr std::size_t kControlIndexOffset = 193612;
constexpr std::size_t kControlTextOffset = 193616;
constexpr std::size_t kTextFieldSize = 200;    // control text and every message slot
constexpr std::size_t kTextRingANextOffset = 193816;
constexpr std::size_t kTextRingAOffset = 193820;
constexpr std::size_t kMessageCountOffset = 194820;
constexpr std::size_t kMessageRingOffset = 194824;
constexpr int kMessageSlots = 5;
constexpr std::size_t kTextRingCOffset = 195824;
constexpr std::size_t kStationAreaSize = 195232;  // from 1600 to the end of text ring C

static_assert(kVariablesOffset + kVariableCount * kVariableSize == kControlFlagOffset, "variable table");
static_assert(kMessageRingOffset + kMessageSlots * kTextFieldSize == kTextRingCOffset, "message ring");
static_assert(kStationOffset + kStationAreaSize <= kStationSize, "station area exceeds its reserved space");

constexpr bool isVariable(int index) { return index >= 0 && index < kVariableCount; }
constexpr std::size_t variableOffset(int index) { return kVariablesOffset + kVariableSize * std::size_t(index); }
constexpr std::size_t messageOffset(int slot) { return kMessageRingOffset + kTextFieldSize * std::size_t(slot); }

}  // namespace rtdb
