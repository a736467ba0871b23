#include "monitor_client.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <cstring>

#include "toolsupport/command_line.h"
#include "toolsupport/monitor_describe.h"

namespace {

constexpr int kConnectMs = 3000;
constexpr int kReadWaitMs = 250;
constexpr int kFirstBackoffMs = 500;   // doubled after every failed attempt,
constexpr int kLastBackoffMs = 5000;   // up to this
constexpr int kGreetingMs = 5000;      // a driver greets at once; this long for a slow link

class MonitorClient {
public:
    explicit MonitorClient(const MonitorOptions& options)
        : options(options),
          peer(QStringLiteral("%1:%2").arg(options.host).arg(options.port)),
          deadline(options.seconds > 0 ? QDeadlineTimer(qint64(options.seconds * 1000)) : QDeadlineTimer::Forever)
    {
    }

    int run()
    {
        if (!connect())
            return failWith(QStringLiteral("cannot connect to %1: %2").arg(peer, socket.errorString()));
        while (!deadline.hasExpired()) {
            if (socket.state() != QAbstractSocket::ConnectedState) {
                reconnect();
                continue;
            }
            socket.waitForReadyRead(waitMs(kReadWaitMs));
            pending += socket.readAll();
            if (!greeted && !checkGreeting())
                return kExitFailure;
            if (printRecords())
                return 0;
        }
        if (socket.state() == QAbstractSocket::ConnectedState && !greeted && greetingDeadline.hasExpired())
            return failWith(noGreeting());
        return 0;
    }

private:
    int waitMs(int most) const { return int(std::min<qint64>(most, deadline.remainingTime() < 0 ? most : deadline.remainingTime())); }

    bool connect()
    {
        socket.abort();
        socket.connectToHost(options.host, options.port);
        greeted = false;
        greetingDeadline = QDeadlineTimer(kGreetingMs);
        return socket.waitForConnected(waitMs(kConnectMs));
    }

    // Every connection starts with the driver's greeting; a peer whose first bytes cannot be one
    // (some other server) is told at once, a silent one after kGreetingMs. False after the message.
    bool checkGreeting()
    {
        if (!canBeginGreeting(pending)) {
            const qsizetype seen = std::min<qsizetype>(pending.size(), MonitorRecord::kSize);
            failWith(QStringLiteral("%1 is not a driver's monitor port (rmtPort + 5002): its first %2 bytes are not "
                                    "a greeting (%3 ...)")
                         .arg(peer).arg(seen).arg(QString::fromLatin1(pending.left(16).toHex(' '))));
            return false;
        }
        if (pending.size() >= MonitorRecord::kSize) {
            greeted = true;
            return true;
        }
        if (greetingDeadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
            failWith(noGreeting());
            return false;
        }
        return true;
    }

    QString noGreeting() const
    {
        return QStringLiteral("no greeting from %1 within %2 s (%3 bytes received): is it a driver's monitor port "
                              "(rmtPort + 5002)?")
            .arg(peer).arg(kGreetingMs / 1000).arg(pending.size());
    }

    // Prints every whole record received; true when the record count is reached.
    bool printRecords()
    {
        while (pending.size() >= MonitorRecord::kSize) {
            MonitorRecord record;
            std::memcpy(record.bytes.data(), pending.constData(), MonitorRecord::kSize);
            pending.remove(0, MonitorRecord::kSize);
            printLine(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + describeRecord(record, options.raw));
            if (record.kind() != MonitorRecord::Greeting && options.count > 0 && ++shown >= options.count)
                return true;
        }
        return false;
    }

    // The driver went away: tries again after 0.5 s, 1 s, 2 s, 4 s, then every 5 s, until it is
    // back or the time is up. A record cut short by the loss is dropped.
    void reconnect()
    {
        pending.clear();
        int backoff = kFirstBackoffMs;
        printWarning(QStringLiteral("connection to %1 lost; reconnecting in %2 s").arg(peer).arg(backoff / 1000.0));
        while (!deadline.hasExpired()) {
            QThread::msleep(ulong(waitMs(backoff)));
            if (deadline.hasExpired())
                return;
            if (connect()) {
                printWarning(QStringLiteral("reconnected to %1").arg(peer));
                return;
            }
            backoff = std::min(backoff * 2, kLastBackoffMs);
            printWarning(QStringLiteral("cannot connect to %1: %2; next try in %3 s")
                             .arg(peer, socket.errorString()).arg(backoff / 1000.0));
        }
    }

    const MonitorOptions& options;
    const QString peer;
    const QDeadlineTimer deadline;
    QTcpSocket socket;
    QByteArray pending;
    bool greeted = false;              // the current connection's greeting has come
    QDeadlineTimer greetingDeadline;
    qint64 shown = 0;
};

}  // namespace

int runMonitor(const MonitorOptions& options)
{
    return MonitorClient(options).run();
}
