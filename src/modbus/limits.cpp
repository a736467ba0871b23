/*
 * Parses a limit's text; only emptiness decides whether it is set.
 */
#include "modbus/limits.h"

Limit Limit::fromText(const QString& text)
{
    Limit limit;
    limit.set = !text.isEmpty();
    limit.value = text.toDouble();
    return limit;
}
