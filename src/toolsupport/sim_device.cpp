/*
 * Simulates the answering side of a Modbus TCP device over a bank of coils and registers.
 * requestSize tells a caller how many bytes at the head of its stream form one request; those
 * bytes then go to serveRequest. There serve picks a handler by function code, the handler returns
 * an answer PDU with a log text, and answerFrame puts the header in front. Each handler checks the
 * form of the request first, then the addresses, and writes to the bank last, so a request
 * answered with an exception changes nothing. textReport stands apart: it builds an unrequested
 * frame without using the bank.
 */
#include "toolsupport/sim_device.h"

#include <QStringList>

#include "modbus/frame_layout.h"
#include "modbus/function_names.h"
#include "modbus/lw_write_frames.h"
#include "modbus/text_report.h"
#include "modbus/write_frames.h"

namespace sim {

namespace {

using namespace mbap;

constexpr quint8 kExceptionFlag = 0x80;
constexpr int kCoilOn = 0xFF00;
constexpr int kMaskFrameSize = kMaskData + 4;  // AND mask, OR mask
constexpr int kLoggedValues = 10;              // a log line shows at most this many values

// A request padded with zeros to the longest fixed part, so that every field can be read; `size`
// is the number of bytes that really came.
struct Request {
    QByteArray bytes;
    int size;
    int function() const { return quint8(bytes[kFunction]); }
    // High byte first: 0x01 0x2C gives 300. The quint8 casts keep bytes of 0x80 and above from
    // turning negative where char is signed.
    int word(int at) const { return quint8(bytes[at]) << 8 | quint8(bytes[at + 1]); }
    int byteAt(int at) const { return quint8(bytes[at]); }
};

struct Served {
    QString what;    // the request in words, with its outcome
    QByteArray pdu;  // function code and data of the answer
};

void appendWord(QByteArray& bytes, int value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value));
}

QString exceptionName(ExceptionCode code)
{
    switch (code) {
    case IllegalFunction:
        return QStringLiteral("illegal function");
    case IllegalDataAddress:
        return QStringLiteral("illegal data address");
    default:
        return QStringLiteral("illegal data value");
    }
}

// The answer repeats the function code with its top bit set, followed by the code: a refused
// function 3 gives the bytes 0x83 and, for an illegal address, 0x02.
Served exception(const Request& r, const QString& what, ExceptionCode code)
{
    QByteArray pdu;
    pdu.append(char(r.function() | kExceptionFlag));
    pdu.append(char(code));
    return {QStringLiteral("%1 -> exception %2 (%3)").arg(what).arg(int(code)).arg(exceptionName(code)), pdu};
}

// The last address is inclusive, so address 10 with count 5 reads "10-14".
QString span(int address, int count)
{
    return count == 1 ? QString::number(address) : QStringLiteral("%1-%2").arg(address).arg(address + count - 1);
}

QString valuesText(const QList<int>& values)
{
    QStringList shown;
    for (int i = 0; i < values.size() && i < kLoggedValues; ++i)
        shown << QString::number(values[i]);
    if (values.size() > kLoggedValues)
        shown << QStringLiteral("... (%1 values)").arg(values.size());
    return shown.join(QLatin1Char(' '));
}

QString tableWords(RegCode table)
{
    const char* const words[] = {"coils", "discrete inputs", "holding registers", "input registers"};
    // Indexing by table - 1 needs the four table codes to be 1 to 4 in the order of this list.
    // serve passes only those four.
    return QString::fromLatin1(words[table - 1]);
}

// Answer of a write of several items: function, address, quantity.
QByteArray multipleWriteAnswer(const Request& r)
{
    return r.bytes.mid(kFunction, 1 + 2 + 2);
}

Served readItems(Bank& bank, const Request& r, RegCode table)
{
    const bool bits = isBitType(table);
    const int address = r.word(kAddress);
    const int count = r.word(kQuantity);
    const QString what = QStringLiteral("read %1 %2").arg(tableWords(table), span(address, count));
    // The size test comes first in importance because missing fields were padded with zeros and
    // would otherwise pass as real ones. A bad quantity is reported ahead of a bad address.
    if (r.size < kFixedFrameSize || count < 1 || count > (bits ? kMaxReadBits : kMaxReadRegisters))
        return exception(r, what, IllegalDataValue);
    if (!bank.holds(address, count))
        return exception(r, what, IllegalDataAddress);
    QByteArray pdu;
    pdu.append(char(r.function()));
    if (bits) {
        // Bits are packed lowest first, and unused bits of the last byte stay 0. Ten coils take
        // (10 + 7) / 8 = 2 bytes, and the tenth (i = 9) lands in byte 1, bit 1.
        QByteArray packed((count + 7) / 8, '\0');
        for (int i = 0; i < count; ++i)
            if (bank.value(table, address + i))
                packed[i / 8] = char(packed[i / 8] | (1 << (i % 8)));
        pdu.append(char(packed.size()));
        pdu.append(packed);
    } else {
        // The byte count fits its single byte because of the limits checked above: 125 registers
        // give 250, and 2000 bits give 250 as well.
        pdu.append(char(2 * count));
        for (int i = 0; i < count; ++i)
            appendWord(pdu, bank.value(table, address + i));
    }
    return {what, pdu};
}

Served writeSingle(Bank& bank, const Request& r, RegCode table)
{
    const int address = r.word(kAddress);
    const int value = r.word(kQuantity);
    const bool coil = table == RegCoils;
    const QString what = QStringLiteral("write %1 %2 = %3")
                             .arg(coil ? QStringLiteral("coil") : QStringLiteral("register"))
                             .arg(address)
                             .arg(coil ? (value == kCoilOn ? 1 : 0) : value);
    // A coil accepts just two values, 0xFF00 for on and 0 for off, while a register takes any
    // word.
    if (r.size < kFixedFrameSize || (coil && value != kCoilOn && value != 0))
        return exception(r, what, IllegalDataValue);
    if (!bank.holds(address, 1))
        return exception(r, what, IllegalDataAddress);
    // The comparison turns 0xFF00 into 1, so the bank holds coils as 0 or 1 and not as the
    // transmitted word.
    bank.setValue(table, address, quint16(coil ? value == kCoilOn : value));
    return {what, r.bytes.mid(kFunction, 1 + 2 + 2)};
}

Served writeCoils(Bank& bank, const Request& r)
{
    const int address = r.word(kAddress);
    const int count = r.word(kQuantity);
    const int byteCount = r.byteAt(kByteCount);
    QList<int> values;
    // Runs before the checks so that a refused request can be logged too; the bound on r.size
    // stops it where the received data ends.
    for (int i = 0; i < count && kWriteData + i / 8 < r.size; ++i)
        values << ((r.byteAt(kWriteData + i / 8) >> (i % 8)) & 1);
    const QString what = QStringLiteral("write coils %1 = %2").arg(span(address, count), valuesText(values));
    // Together these tests guarantee that values holds count entries, which the write loop below
    // relies on. For 10 coils the byte count must be 2, with both bytes received.
    if (count < 1 || count > kMaxWriteBits || byteCount != (count + 7) / 8 || r.size < kWriteData + byteCount)
        return exception(r, what, IllegalDataValue);
    if (!bank.holds(address, count))
        return exception(r, what, IllegalDataAddress);
    for (int i = 0; i < count; ++i)
        bank.setValue(RegCoils, address + i, quint16(values[i]));
    return {what, multipleWriteAnswer(r)};
}

// Function 16, and 0x26, which regbridge sends in the same layout.
Served writeRegisters(Bank& bank, const Request& r)
{
    const int address = r.word(kAddress);
    const int count = r.word(kQuantity);
    const int byteCount = r.byteAt(kByteCount);
    QList<int> values;
    // Takes a register only when both of its bytes arrived, hence the + 1 in the bound.
    for (int i = 0; i < count && kWriteData + 2 * i + 1 < r.size; ++i)
        values << r.word(kWriteData + 2 * i);
    const QString what = QStringLiteral("write registers %1 = %2").arg(span(address, count), valuesText(values));
    // As in writeCoils, passing this means values has count entries: 3 registers need a byte count
    // of 6 and six data bytes.
    if (count < 1 || count > kMaxWriteRegisters || byteCount != 2 * count || r.size < kWriteData + byteCount)
        return exception(r, what, IllegalDataValue);
    if (!bank.holds(address, count))
        return exception(r, what, IllegalDataAddress);
    for (int i = 0; i < count; ++i)
        bank.setValue(RegHolding, address + i, quint16(values[i]));
    return {what, multipleWriteAnswer(r)};
}

Served maskWrite(Bank& bank, const Request& r)
{
    const int address = r.word(kAddress);
    const int andMask = r.word(kMaskData);
    const int orMask = r.word(kMaskData + 2);
    // Bits set in the AND mask keep their current value, and the others come from the OR mask. A
    // register of 0x1234 with AND 0xFF00 and OR 0x0056 becomes 0x1200 | 0x0056 = 0x1256.
    const int result = (bank.value(RegHolding, address) & andMask) | (orMask & ~andMask & 0xFFFF);
    const QString what = QStringLiteral("mask write register %1 and 0x%2 or 0x%3")
                             .arg(address)
                             .arg(andMask, 4, 16, QLatin1Char('0'))
                             .arg(orMask, 4, 16, QLatin1Char('0'));
    if (r.size != kMaskFrameSize)
        return exception(r, what, IllegalDataValue);
    if (!bank.holds(address, 1))
        return exception(r, what, IllegalDataAddress);
    bank.setValue(RegHolding, address, quint16(result));
    // The answer echoes the request from its function code through both masks; the resulting value
    // appears only in the log.
    return {QStringLiteral("%1 = %2").arg(what).arg(result), r.bytes.mid(kFunction, kMaskFrameSize - kFunction)};
}

Served serve(Bank& bank, const Request& r)
{
    switch (r.function()) {
    case RegCoils:
    case RegDiscreteInputs:
    case RegHolding:
    case RegInput:
        // The cast works because the codes of the four tables are also the function codes that
        // read them.
        return readItems(bank, r, RegCode(r.function()));
    case lw::WriteSingleCoil:
        return writeSingle(bank, r, RegCoils);
    case lw::WriteSingleRegister:
        return writeSingle(bank, r, RegHolding);
    case lw::WriteMultipleCoils:
        return writeCoils(bank, r);
    case lw::WriteMultipleRegisters:
    case kWriteRegistersFunction:
        return writeRegisters(bank, r);
    case lw::MaskWriteRegister:
        return maskWrite(bank, r);
    default:
        return exception(r, QStringLiteral("unknown function"), IllegalFunction);
    }
}

// The answer frame: the request's first seven bytes with the length field set, then the PDU.
QByteArray answerFrame(const QByteArray& request, const QByteArray& pdu, bool echoHeader)
{
    QByteArray frame = request.left(kUnit + 1);
    frame.append(pdu);
    // The standard length counts what follows the length field. Reading two registers gives a PDU
    // of 1 + 1 + 4 = 6 bytes, and with the unit identifier the field is 7. The field can be set
    // only after the PDU is appended, as it depends on the final size.
    putWord(reinterpret_cast<quint8*>(frame.data()) + kLength,
            echoHeader ? kHeaderOnlyLength : int(frame.size()) - kCountedFrom);
    return frame;
}

}  // namespace

int requestSize(const QByteArray& received)
{
    if (received.size() <= kFunction)
        return 0;
    const auto* b = reinterpret_cast<const quint8*>(received.constData());
    int size;
    if (b[kFunction] == kWriteRegistersFunction) {
        // The byte count is the last byte before the data, so the size is unknown until everything
        // in front of the data is here.
        if (received.size() < kWriteData)
            return 0;
        size = kWriteData + b[kByteCount];
    } else {
        const int length = b[kLength] << 8 | b[kLength + 1];
        // Without a believable length there is no way to find where the next request starts, so
        // waiting for more bytes would not help.
        if (length > kMaxLengthField)
            return -1;
        // A length field of 6 gives 12 bytes. The lower bound covers fields of 0 or 1: the request
        // still includes its function code, and a caller that removes it from the stream always
        // moves forward.
        size = qMax(kCountedFrom + length, kFunction + 1);
    }
    return received.size() >= size ? size : 0;
}

Reply serveRequest(Bank& bank, const QByteArray& request, bool echoHeader)
{
    // size is taken before the padding, so the handlers can tell received bytes from added zeros.
    Request r{request, int(request.size())};
    if (r.bytes.size() < kWriteData + 1)
        r.bytes.append(QByteArray(kWriteData + 1 - r.bytes.size(), '\0'));
    const Served served = serve(bank, r);
    const QString log = QStringLiteral("unit %1 fn %2 %3")
                            .arg(r.byteAt(kUnit))
                            .arg(functionCodeText(r.function()))
                            .arg(served.what);
    return {answerFrame(r.bytes, served.pdu, echoHeader), log};
}

QByteArray textReport(int unit, const QByteArray& text, bool echoHeader)
{
    // The length is sent in one byte, so the text is cut to what that byte can express.
    const QByteArray shown = text.left(255);
    QByteArray frame(kTextAt, '\0');
    auto* bytes = reinterpret_cast<quint8*>(frame.data());
    // The header is filled in through bytes before the text is appended, since append may move the
    // buffer and leave the pointer dangling. Five bytes of text give a standard length of 13 + 5 -
    // 6 = 12.
    putHeader(bytes, 0, echoHeader ? kHeaderOnlyLength : kTextAt + int(shown.size()) - kCountedFrom, unit,
              kTextReportFunction);
    bytes[kTextLengthAt] = quint8(shown.size());
    frame.append(shown);
    return frame;
}

}  // namespace sim
