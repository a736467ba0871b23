/*
 * Packs frames and greetings into fixed-size records and reads the length back; bytes not written
 * stay zero.
 */
#include "modbus/monitor_record.h"

#include <algorithm>
#include <cstring>

MonitorRecord MonitorRecord::frame(Kind kind, const std::uint8_t* data, int length)
{
    MonitorRecord record;
    // The stored length is the clamped one, so it matches the bytes copied; a negative length
    // becomes 0.
    const int n = std::clamp(length, 0, kDataSize);
    std::memcpy(record.bytes.data(), data, std::size_t(n));
    // Shifting byte by byte keeps the layout independent of the host's byte order: 300 is stored
    // as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        record.bytes[std::size_t(kLengthOffset + i)] = std::uint8_t(std::uint32_t(n) >> (8 * i));
    record.bytes[kKindOffset] = kind;
    return record;
}

MonitorRecord MonitorRecord::greeting(const std::uint8_t* greetingBytes)
{
    MonitorRecord record;
    std::memcpy(record.bytes.data(), greetingBytes, 5);
    record.bytes[kKindOffset] = Greeting;
    return record;
}

int MonitorRecord::length() const
{
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= std::uint32_t(bytes[std::size_t(kLengthOffset + i)]) << (8 * i);
    return int(n);
}
