#pragma once
// A simulated Modbus device: splits the byte stream of a connection into requests and answers each
// from its bank, with the standard read and write functions and regbridge's write 0x26.
#include <QByteArray>
#include <QString>

#include "toolsupport/sim_bank.h"

namespace sim {

enum ExceptionCode : quint8 {
    IllegalFunction = 1,
    IllegalDataAddress = 2,
    IllegalDataValue = 3,
};

constexpr int kMaxReadRegisters = 125;
constexpr int kMaxReadBits = 2000;
constexpr int kMaxWriteRegisters = 123;
constexpr int kMaxWriteBits = 1968;
constexpr int kMaxLengthField = 254;  // unit identifier and the largest PDU

// Bytes of the request at the head of what a connection received so far: 0 while it is not
// complete, -1 when its length field exceeds any Modbus frame (the stream is lost). The length
// field gives the size, except for 0x26, whose length field is always 6: its byte count does.
int requestSize(const QByteArray& received);

struct Reply {
    QByteArray answer;  // empty: nothing is sent back
    QString log;        // one line: unit, function, what was asked and what came of it
};

// Answers one complete request from the bank, applying writes to it. Answers repeat the request's
// transaction, protocol and unit identifier. With echoHeader every answer's length field is 6, as
// the devices of regbridge give it; otherwise it counts the bytes that follow it. Unknown
// functions, out-of-range addresses and malformed quantities get exception answers.
Reply serveRequest(Bank& bank, const QByteArray& request, bool echoHeader);

// A text report as regbridge reads one: function 0x30, the text length at byte 12 and the text from
// byte 13 (at most 255 bytes); transaction 0.
QByteArray textReport(int unit, const QByteArray& text, bool echoHeader);

}  // namespace sim
