/*
 * Composes the 12 bytes of a read request in place, each 16-bit field with its high byte first.
 */
#include "modbus/frames.h"

void buildReadRequest(quint8* frame, int transaction, int unit, int function, int start, int quantity)
{
    frame[0] = quint8(transaction & 0xFF);
    frame[1] = 0;
    frame[2] = 0;
    frame[3] = 0;
    frame[4] = 0;
    // Counts the bytes after this one: unit, function, start and quantity.
    frame[5] = 6;
    frame[6] = quint8(unit & 0xFF);
    frame[7] = quint8(function);
    frame[8] = quint8((start >> 8) & 0xFF);
    frame[9] = quint8(start & 0xFF);
    frame[10] = quint8((quantity >> 8) & 0xFF);
    frame[11] = quint8(quantity & 0xFF);
}
