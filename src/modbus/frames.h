#pragma once
// Read request frames: 12 bytes, the header with length 6, then start address and quantity.
#include <QtGlobal>

#include "modbus/poll_request.h"

constexpr int kReadRequestSize = 12;

// Writes bytes 0-11: transaction & 0xFF in byte 0, 0 in bytes 1-4, 6 in byte 5, unit & 0xFF,
// function, and the low 16 bits of start and quantity.
void buildReadRequest(quint8* frame, int transaction, int unit, int function, int start, int quantity);

// regbridge's request for plan entry `index`: start address doubledStart / 2, function code the
// register type's read function. A request of no known register type gets no frame (false).
bool buildReadRequest(quint8* frame, const PollRequest& request, int index);
