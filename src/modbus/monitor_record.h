#pragma once
// The unit of the monitor stream: 1032 bytes, records back to back with no other framing.
#include <array>
#include <cstdint>

struct MonitorRecord {
    static constexpr int kSize = 1032;
    static constexpr int kDataSize = 1024;
    static constexpr int kLengthOffset = 1024;  // 32-bit little endian, kinds 1 and 2
    static constexpr int kKindOffset = 1028;
    enum Kind : std::uint8_t { Sent = 1, Received = 2, Greeting = 4 };

    std::array<std::uint8_t, kSize> bytes{};

    static MonitorRecord frame(Kind kind, const std::uint8_t* data, int length);
    static MonitorRecord greeting(const std::uint8_t* greetingBytes);  // 5 bytes
    int length() const;
    Kind kind() const { return Kind(bytes[kKindOffset]); }
    const std::uint8_t* data() const { return bytes.data(); }
};
