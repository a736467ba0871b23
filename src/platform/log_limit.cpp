#include "platform/log_limit.h"

LogLimit::LogLimit(Channel channel, int burst, int windowMs)
    : channel(channel), burst(burst), windowMs(windowMs)
{
    summary.setSingleShot(true);
    QObject::connect(&summary, &QTimer::timeout, [this] { endWindow(); });
}

void LogLimit::write(const QString& line)
{
    if (held > 0 && window.elapsed() >= windowMs) {
        summary.stop();  // its time has come: the summary goes before this line
        endWindow();
    } else if (!window.isValid() || window.elapsed() >= windowMs) {
        window.start();
        written = 0;
    }
    if (written < burst) {
        ++written;
        out(line);
        return;
    }
    ++held;
    lastHeld = line;
    if (!summary.isActive())
        summary.start(int(qMax<qint64>(0, windowMs - window.elapsed())));
}

// The summary opens a window of its own that counts as full, so that a storm still under way
// gives one line per window.
void LogLimit::endWindow()
{
    if (held == 0)
        return;
    out(QStringLiteral("%1 more like this in the last %2 s, not logged one by one; the last: %3")
            .arg(held)
            .arg(windowMs / 1000.0)
            .arg(lastHeld));
    held = 0;
    lastHeld.clear();
    window.start();
    written = burst;
}

void LogLimit::out(const QString& line) const
{
    if (channel == Warning)
        qWarning("%s", qUtf8Printable(line));
    else
        qDebug("%s", qUtf8Printable(line));
}
