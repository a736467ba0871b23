#pragma once
// Decoding of the answers to regbridge's read requests into variable values.
#include <QtGlobal>

#include "modbus/build_options.h"
#include "modbus/poll_request.h"
#include "modbus/slot_decode.h"

// Whether a read answer's values are decoded: its length byte 5 must be 6, as the devices echo the
// request's header, unless the build decodes answers of any length.
bool shouldDecode(const quint8* answer, const BuildOptions& options);

// Stores every slot of `request` from the answer `frame`, of which `frameLength` bytes were
// received: bits for coil and discrete-input requests, converted registers for holding- and
// input-register requests (big-endian words, high word first), nothing for any other type. Slots
// of a data type without a conversion, or whose bytes were not received, store nothing.
void decodeResponse(const PollRequest& request, const quint8* frame, int frameLength, const ValueSink& store);
