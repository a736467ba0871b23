/*
 * Splits a control text into 16-bit values, all or nothing: one refused piece discards those
 * already read.
 */
#include "modbus/value_list.h"

namespace {

// The piece as a control value, or false when it is not a base-10 integer in range.
bool readControlValue(const QByteArray& piece, quint16& value)
{
    const bool negative = piece.startsWith('-');
    const int first = negative || piece.startsWith('+') ? 1 : 0;
    // Refuses a sign with no digits after it.
    if (piece.size() == first)
        return false;
    // The magnitude is checked without its sign, so the bound is 32768 for negative pieces and
    // 65535 for others.
    const int limit = negative ? -kMinControlValue : kMaxControlValue;
    int magnitude = 0;
    for (int i = first; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // Testing after each digit keeps the int from overflowing on long input: it never passes
        // 65535 * 10 + 9.
        if (magnitude > limit)
            return false;
    }
    // -1 becomes 65535, the same 16 bits as an entered 65535.
    value = quint16(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

ValueList parseValueList(const QByteArray& text, QByteArray* refusedPiece)
{
    ValueList values;
    for (const QByteArray& piece : text.left(kMaxControlText).split(' ')) {
        if (piece.isEmpty())
            continue;
        quint16 value = 0;
        if (!readControlValue(piece, value)) {
            if (refusedPiece)
                *refusedPiece = piece;
            return {};
        }
        // Pieces beyond the maximum are dropped but still checked, so a bad one there also empties
        // the result.
        if (values.size() < kMaxControlValues)
            values.append(value);
    }
    if (refusedPiece)
        refusedPiece->clear();
    return values;
}
