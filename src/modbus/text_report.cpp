/*
 * Recognises a text report by its function code and rebuilds its message with the driver's time in
 * place of the text's leading part.
 */
#include "modbus/text_report.h"

#include "modbus/frame_layout.h"

bool isTextReport(const quint8* block)
{
    return block[mbap::kFunction] == kTextReportFunction;
}

QByteArray composeTextReport(const quint8* block, int length, const QDateTime& now)
{
    QByteArray text;
    // A block too short to hold the length byte leaves the text empty, and the message is then
    // just the time and two spaces.
    if (length > kTextLengthAt) {
        // The announced length may exceed what was received, so the smaller end applies.
        const int end = qMin(kTextAt + int(block[kTextLengthAt]), length);
        text = QByteArray(reinterpret_cast<const char*>(block) + kTextAt, end - kTextAt);
        const qsizetype zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
    }
    const qsizetype pair = text.indexOf("  ");
    const QByteArray rest = text.mid(pair >= 0 ? pair + 2 : 1);
    return (now.toString(QLatin1String(kTimeFormat)).toLatin1() + "  " + rest).left(kMaxMessageLength);
}
