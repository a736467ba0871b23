#include "modbus/limits.h"

#include <cmath>

double applyLimits(double value, const Limit& max, const Limit& min)
{
    if (max.set && (max.value < value || std::isnan(value)))
        value = max.value;
    if (min.set && min.value > value)
        value = min.value;
    return value;
}
