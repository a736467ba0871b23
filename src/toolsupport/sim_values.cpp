#include "toolsupport/sim_values.h"

#include <QFile>
#include <QStringDecoder>

namespace sim {

namespace {

// Why the bytes of one line (without its newline) are not a line of text, or an empty text.
QString textFault(const QByteArray& line)
{
    for (int i = 0; i < line.size(); ++i) {
        const uchar c = uchar(line[i]);
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F)
            return QStringLiteral("not a text line: byte 0x%1 at column %2")
                .arg(uint(c), 2, 16, QLatin1Char('0')).arg(i + 1);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(line);
    return utf8.hasError() ? QStringLiteral("not a text line: not UTF-8") : QString();
}

}  // namespace

bool loadValueFile(const QString& path, Bank& bank, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Devices such as /dev/zero never report their end: the loop ends on a refused line, an
    // empty read (the end, or an error) or the size bound.
    qint64 total = 0;
    for (int number = 1;; ++number) {
        QByteArray line = file.readLine(kMaxValueLineBytes + 2);   // the line, its newline, one more
        if (line.isEmpty()) {
            if (file.error() == QFileDevice::NoError)
                break;
            error = QStringLiteral("%1:%2: cannot be read: %3").arg(path).arg(number).arg(file.errorString());
            return false;
        }
        total += line.size();
        if (line.endsWith('\n'))
            line.chop(1);
        QString reason = line.size() > kMaxValueLineBytes
            ? QStringLiteral("not a text line: longer than %1 bytes").arg(kMaxValueLineBytes)
            : textFault(line);
        if (reason.isEmpty() && total > kMaxValueFileBytes)
            reason = QStringLiteral("the file goes on past %1 bytes: not a value file").arg(kMaxValueFileBytes);
        if (reason.isEmpty())
            applyValueLine(bank, QString::fromUtf8(line).trimmed(), reason);
        if (!reason.isEmpty()) {
            error = QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(reason);
            return false;
        }
    }
    return true;
}

}  // namespace sim
