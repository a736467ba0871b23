#pragma once
// Function codes as they are written for people: the standard ones in decimal, the codes above
// them (0x26, 0x30) in hex, as this system always writes those.
#include <QString>

inline QString functionCodeText(int function)
{
    if (function < 0x20)
        return QString::number(function);
    return QStringLiteral("0x%1").arg(function, 2, 16, QLatin1Char('0'));
}
