#include "toolsupport/frame_describe.h"

#include <QStringList>

#include "modbus/frame_layout.h"
#include "modbus/lw_write_frames.h"
#include "modbus/text_report.h"
#include "modbus/type_texts.h"
#include "modbus/write_frames.h"

namespace {

constexpr quint8 kExceptionBit = 0x80;
constexpr int kFirstField = mbap::kFunction + 1;
constexpr int kExceptionCode = 8;
constexpr int kAnswerByteCount = 8;   // read answer: its data follows at mbap::kAnswerData
constexpr quint16 kCoilOn = 0xFF00;

// "0x" and the value in upper-case hex digits, at least `digits` of them.
QString hex(int value, int digits)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(digits, '0');
}

QString functionName(quint8 code)
{
    switch (code) {
    case RegCoils: return QStringLiteral("read coils");
    case RegDiscreteInputs: return QStringLiteral("read discrete inputs");
    case RegHolding: return QStringLiteral("read holding registers");
    case RegInput: return QStringLiteral("read input registers");
    case lw::WriteSingleCoil: return QStringLiteral("write single coil");
    case lw::WriteSingleRegister: return QStringLiteral("write single register");
    case lw::WriteMultipleCoils: return QStringLiteral("write multiple coils");
    case lw::WriteMultipleRegisters: return QStringLiteral("write multiple registers");
    case lw::MaskWriteRegister: return QStringLiteral("mask write register");
    case kWriteRegistersFunction: return QStringLiteral("write registers");
    case kTextReportFunction: return QStringLiteral("text report");
    default: return QStringLiteral("function");
    }
}

QString exceptionName(quint8 code)
{
    switch (code) {
    case 1: return QStringLiteral("illegal function");
    case 2: return QStringLiteral("illegal data address");
    case 3: return QStringLiteral("illegal data value");
    case 4: return QStringLiteral("server device failure");
    case 5: return QStringLiteral("acknowledge");
    case 6: return QStringLiteral("server device busy");
    case 8: return QStringLiteral("memory parity error");
    case 0x0A: return QStringLiteral("gateway path unavailable");
    case 0x0B: return QStringLiteral("gateway target device failed to respond");
    default: return QStringLiteral("unknown exception");
    }
}

// "read holding registers (3)", "write registers (0x26)", "function 0x41": the standard codes
// in decimal, the others in hex.
QString functionLabel(quint8 code)
{
    const QString number = code < 0x20 ? QString::number(code) : hex(code, 2);
    const QString name = functionName(code);
    return name == QLatin1String("function") ? name + ' ' + number : name + QStringLiteral(" (") + number + ')';
}

// Appends the fields of one frame to a text; a field beyond the received bytes marks the frame
// as cut short and is left out.
class FieldWriter {
public:
    FieldWriter(const quint8* frame, int length, QString& text) : frame(frame), length(length), text(text) {}

    bool has(int at, int size)
    {
        if (at + size <= length)
            return true;
        cut = true;
        return false;
    }
    // Marks the frame cut short when it ends before `end`.
    void expectEnd(int end) { has(end, 0); }
    int word(int at) const { return frame[at] << 8 | frame[at + 1]; }

    bool field(const char* label, int at)
    {
        if (!has(at, 2))
            return false;
        text += QStringLiteral(" %1 %2").arg(QLatin1String(label)).arg(word(at));
        return true;
    }
    bool hexField(const char* label, int at)
    {
        if (!has(at, 2))
            return false;
        text += QStringLiteral(" %1 %2").arg(QLatin1String(label), hex(word(at), 4));
        return true;
    }

    // The count byte at countAt, then that many bytes of registers or of bits (at most
    // bitLimit bits when bitLimit >= 0).
    void data(int countAt, bool bits, int bitLimit = -1)
    {
        if (!has(countAt, 1))
            return;
        const int count = frame[countAt];
        text += QStringLiteral(" %1 byte%2:").arg(count).arg(count == 1 ? "" : "s");
        const int from = countAt + 1;
        if (bits)
            bitList(from, from + count, bitLimit);
        else
            wordList(from, from + count);
    }

    void wordList(int from, int end)
    {
        const int available = qMin(end, length);
        int shown = 0;
        for (int at = from; at + 2 <= available && shown < kShownValues; at += 2, ++shown)
            text += ' ' + QString::number(word(at));
        more((available - from) / 2 - shown, "");
        expectEnd(end);
    }

    // Groups of eight bits per byte, lowest coil first.
    void bitList(int from, int end, int bitLimit)
    {
        const int available = qMin(end, length);
        int bit = 0;
        int shown = 0;
        for (int at = from; at < available && shown < kShownValues && bit != bitLimit; ++at, ++shown) {
            text += ' ';
            for (int m = 0; m < 8 && bit != bitLimit; ++m, ++bit)
                text += frame[at] >> m & 1 ? '1' : '0';
        }
        more(available - from - shown, " bytes");
        expectEnd(end);
    }

    void append(const char* words) { text += QLatin1String(words); }

    // Two values are the AND and OR masks; any other number of them is listed as it is.
    void maskValues()
    {
        if (length - mbap::kMaskData <= 4) {
            if (hexField("and", mbap::kMaskData))
                hexField("or", mbap::kMaskData + 2);
        } else {
            append(" values");
            wordList(mbap::kMaskData, length);
        }
    }

    void textReport()
    {
        if (!has(kTextLengthAt, 1))
            return;
        const int end = kTextAt + frame[kTextLengthAt];
        QString shown;
        for (int at = kTextAt; at < qMin(end, length); ++at) {
            const quint8 c = frame[at];
            shown += c >= 0x20 && c < 0x7F && c != '\\' ? QString(QChar(c)) : QStringLiteral("\\x") + hex(c, 2).mid(2);
        }
        text += QStringLiteral(": \"") + shown + '"';
        expectEnd(end);
    }

    void rest() { text += QStringLiteral(", %1 data bytes").arg(length - kFirstField); }

    void finish()
    {
        if (cut)
            text += QStringLiteral(" (cut short)");
    }

private:
    void more(int hidden, const char* unit)
    {
        if (hidden > 0)
            text += QStringLiteral(" ... %1 more%2").arg(hidden).arg(QLatin1String(unit));
    }

    const quint8* frame;
    int length;
    QString& text;
    bool cut = false;
};

void describeFields(FieldWriter& w, quint8 function, FrameDirection direction)
{
    const bool request = direction == FrameDirection::Request;
    switch (function) {
    case RegCoils:
    case RegDiscreteInputs:
    case RegHolding:
    case RegInput:
        if (request && w.field("address", mbap::kAddress))
            w.field("quantity", mbap::kQuantity);
        else if (!request)
            w.data(kAnswerByteCount, isBitType(RegCode(function)));
        break;
    case lw::WriteSingleCoil:
        if (w.field("address", mbap::kAddress) && w.has(mbap::kQuantity, 2)) {
            const int value = w.word(mbap::kQuantity);
            if (value == kCoilOn || value == 0)
                w.append(value == kCoilOn ? " on" : " off");
            else
                w.hexField("value", mbap::kQuantity);
        }
        break;
    case kWriteSingleFunction:
        if (w.field("address", mbap::kAddress))
            w.field("value", mbap::kQuantity);
        break;
    case lw::WriteMultipleCoils:
    case lw::WriteMultipleRegisters:
    case kWriteRegistersFunction:
        if (w.field("address", mbap::kAddress) && w.field("quantity", mbap::kQuantity) && request) {
            const bool bits = function == lw::WriteMultipleCoils;
            w.data(mbap::kByteCount, bits, bits ? w.word(mbap::kQuantity) : -1);
        }
        break;
    case lw::MaskWriteRegister:
        if (w.field("address", mbap::kAddress))
            w.maskValues();
        break;
    case kTextReportFunction:
        w.textReport();
        break;
    default:
        w.rest();
        break;
    }
}

}  // namespace

QString hexBytes(const quint8* data, int length)
{
    QString text;
    text.reserve(length * 3);
    for (int i = 0; i < length; ++i) {
        if (i > 0)
            text += ' ';
        text += QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

QString describeFrame(const quint8* frame, int length, FrameDirection direction)
{
    if (length < kFirstField)
        return QStringLiteral("short frame of %1 byte%2").arg(length).arg(length == 1 ? "" : "s");
    QString text = QStringLiteral("tx %1 unit %2 ").arg(frame[mbap::kTransaction]).arg(frame[mbap::kUnit]);
    FieldWriter w(frame, length, text);
    const quint8 function = frame[mbap::kFunction];
    if (function & kExceptionBit) {
        text += functionLabel(function & ~kExceptionBit) + QStringLiteral(" exception");
        if (w.has(kExceptionCode, 1))
            text += QStringLiteral(" %1 %2").arg(frame[kExceptionCode]).arg(exceptionName(frame[kExceptionCode]));
    } else {
        text += functionLabel(function);
        describeFields(w, function, direction);
    }
    w.finish();
    return text;
}
