#pragma once
// Decoding of the answers to regbridge-lw's read requests: the eleven data type codes, both word
// orders, and the bits that offsetadd selects.
#include <QtGlobal>

#include "modbus/lw_request.h"
#include "modbus/slot_decode.h"

namespace lw {

// Stores every slot of `request` from the answer `frame`, of which `frameLength` bytes were
// received. An answer whose function code is not a read function (an exception, a write echo)
// stores nothing; so does a request of no known register type, and a slot whose bytes were not
// received.
void decodeResponse(const PollRequest& request, const quint8* frame, int frameLength, const ValueSink& store);

}  // namespace lw
