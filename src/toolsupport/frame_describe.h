#pragma once
// Modbus TCP frames read as one line of text, for people watching the traffic: transaction byte,
// unit, function and what the function's fields hold. Requests are what the driver sends to a
// device; answers what a device sends back (read data, echoed writes, exceptions, text reports).
#include <QString>

enum class FrameDirection { Request, Answer };

// The bytes in upper-case hex, separated by single spaces.
QString hexBytes(const quint8* data, int length);

// For example "tx 5 unit 1 read holding registers (3) address 100 quantity 10". Fields that lie
// beyond `length` are left out and the text ends with "(cut short)". At most kShownValues
// registers, or bytes of bits, are listed; bits stop at a write's quantity.
QString describeFrame(const quint8* frame, int length, FrameDirection direction);

constexpr int kShownValues = 16;
