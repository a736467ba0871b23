#pragma once
// Byte positions of the Modbus TCP frames the driver sends and reads: the 7-byte header
// (transaction, protocol 0, length, unit) and the function code, then the fields of each function.
// Every multi-byte field on the wire is most significant byte first.
#include <QtGlobal>

namespace mbap {

constexpr int kTransaction = 0;  // the driver puts a tag in byte 0 and leaves byte 1 at 0
constexpr int kLength = 4;       // 2 bytes: the bytes from kCountedFrom on
constexpr int kCountedFrom = 6;
constexpr int kUnit = 6;
constexpr int kFunction = 7;
constexpr int kAddress = 8;      // 2 bytes
constexpr int kQuantity = 10;    // 2 bytes; also the value of a single write
constexpr int kByteCount = 12;   // write multiple: bytes of values that follow
constexpr int kWriteData = 13;   // write multiple: first value
constexpr int kMaskData = 10;    // mask write: the values follow the address
constexpr int kAnswerData = 9;   // read answer: data after its byte count at 8
constexpr int kFixedFrameSize = 12;   // read request, single write: address and one 2-byte field
constexpr int kHeaderOnlyLength = 6;  // the length field of such a frame

inline void putWord(quint8* at, int value)
{
    at[0] = quint8(value >> 8);
    at[1] = quint8(value);
}

// Bytes 0-7: tag in byte 0, the rest of the transaction and the protocol identifier 0, the length
// field, unit identifier and function code (low 8 bits of each).
inline void putHeader(quint8* frame, int tag, int length, int unit, int function)
{
    frame[kTransaction] = quint8(tag);
    frame[1] = frame[2] = frame[3] = 0;
    putWord(frame + kLength, length);
    frame[kUnit] = quint8(unit);
    frame[kFunction] = quint8(function);
}

}  // namespace mbap
