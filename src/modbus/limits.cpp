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

Limit Limit::fromText(const QString& text)
{
    Limit limit;
    limit.set = !text.isEmpty();
    limit.value = text.toDouble();
    return limit;
}
