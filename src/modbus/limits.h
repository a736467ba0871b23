#pragma once
// Clamping of a decoded value by the limits of its point.
#include <cmath>

#include "modbus/poll_request.h"

// The upper limit first (it also replaces a value that is not a number), then the lower limit, so
// that the lower limit wins when it lies above the upper one.
inline double applyLimits(double value, const Limit& max, const Limit& min)
{
    if (max.set && (max.value < value || std::isnan(value)))
        value = max.value;
    if (min.set && min.value > value)
        value = min.value;
    return value;
}
