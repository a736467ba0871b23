#pragma once
// The poll clock's deadlines lie on a fixed grid: first + k * period. Each next deadline is
// counted from the grid, never from the moment a tick was handled, so lateness does not add up;
// deadlines that went by unserved are skipped, not made up.
#include <cstdint>

namespace deadlinegrid {

// The first deadline of the grid through `expired` (spaced `period`, > 0) that is later than
// `expired` and not earlier than `now`. All three in the same clock's units.
constexpr std::int64_t next(std::int64_t expired, std::int64_t period, std::int64_t now)
{
    if (now <= expired + period)
        return expired + period;
    const std::int64_t steps = (now - expired + period - 1) / period;  // ceil((now - expired) / period)
    return expired + steps * period;
}

}  // namespace deadlinegrid
