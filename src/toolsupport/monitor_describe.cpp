/*
 * Turns the records of a monitor stream into lines of text and judges whether the first bytes of a
 * stream can belong to a greeting. A whole record enters through describeRecord, which passes
 * greetings on to describeGreeting and builds the line of a copied frame itself, with
 * describeFrame adding the Modbus reading. canBeginGreeting works on bare bytes, so it can be
 * asked before a full record has arrived.
 */
#include "toolsupport/monitor_describe.h"

#include "toolsupport/frame_describe.h"

namespace {

QString programName(quint8 buildByte)
{
    switch (buildByte) {
    case kGreetingRegbridge: return QStringLiteral("regbridge");
    case kGreetingRegbridgeLw: return QStringLiteral("regbridge-lw");
    default: return QStringLiteral("unknown program (byte 4 = %1)").arg(buildByte);
    }
}

}  // namespace

bool canBeginGreeting(const QByteArray& firstBytes)
{
    // Bytes 0 to 3 may hold anything, so checking starts at byte 4; with four bytes or fewer
    // nothing is tested and the answer is true.
    const int n = int(qMin<qsizetype>(firstBytes.size(), MonitorRecord::kSize));
    for (int i = 4; i < n; ++i) {
        const quint8 b = quint8(firstBytes[i]);
        const bool fits = i == 4                           ? b == kGreetingRegbridge || b == kGreetingRegbridgeLw
                          : i == MonitorRecord::kKindOffset ? b == MonitorRecord::Greeting
                                                            : b == 0;
        if (!fits)
            return false;
    }
    return true;
}

QString describeGreeting(const MonitorRecord& record, bool raw)
{
    const quint8* g = record.data();
    if (raw)
        return QStringLiteral("greeting ") + hexBytes(g, 5);
    // The interval comes high byte first: 03 E8 gives 3 * 256 + 232 = 1000.
    return QStringLiteral("greeting: %1, rmtPort low byte %2, read requests %3 (low byte), poll interval %4 ms")
        .arg(programName(g[4]))
        .arg(g[0])
        .arg(g[1])
        .arg(g[2] << 8 | g[3]);
}

QString describeRecord(const MonitorRecord& record, bool raw)
{
    const MonitorRecord::Kind kind = record.kind();
    if (kind == MonitorRecord::Greeting)
        return describeGreeting(record, raw);
    if (kind != MonitorRecord::Sent && kind != MonitorRecord::Received)
        return QStringLiteral("?? record of kind %1").arg(int(kind));
    const QString arrow = kind == MonitorRecord::Sent ? QStringLiteral("->") : QStringLiteral("<-");
    const int length = record.length();
    // The length is a field of the record, so it is checked before it decides how many bytes of
    // data() are read below.
    if (length < 0 || length > MonitorRecord::kDataSize)
        return arrow + QStringLiteral(" bad length field %1").arg(length);
    QString line = arrow + QStringLiteral(" %1").arg(length, 4);
    if (length > 0)
        line += QStringLiteral("  ") + hexBytes(record.data(), length);
    if (!raw)
        line += QStringLiteral("  ")
              + describeFrame(record.data(), length,
                              kind == MonitorRecord::Sent ? FrameDirection::Request : FrameDirection::Answer);
    return line;
}
