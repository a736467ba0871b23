/*
 * Firewall rules and kernel counters for tests of TCP behaviour. The rule functions build an nft
 * script and feed it to one nft process, which acts on whatever network namespace the test runs
 * in. The two readers parse text tables under /proc/net and return -1 when the entry is not found.
 */
#include "support/own_loopback.h"

#include <QFile>
#include <QProcess>

namespace {

bool nft(const QString& script, QString& why)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")});
    if (!p.waitForStarted(10000)) {
        why = QStringLiteral("nft cannot be started (is nftables installed?): %1").arg(p.errorString());
        return false;
    }
    p.write(script.toUtf8());
    // nft reads the script from standard input until its end, so without this close it would keep
    // waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why = QStringLiteral("nft failed: %1").arg(QString::fromUtf8(p.readAll()));
        return false;
    }
    return true;
}

// Declaring a table that exists already is no error, so each call can send this text first and its
// rule is added to those in place. clearFirewall() removes the table with everything in it.
const char kTable[] =
    "table inet regbridge_test {\n"
    "  set seen { type inet_service; flags dynamic; }\n"
    "  chain in { type filter hook input priority 0; }\n"
    "}\n";

}  // namespace

bool dropPort(quint16 port, QString& why)
{
    return nft(QString::fromLatin1(kTable)
                   + QStringLiteral("add rule inet regbridge_test in tcp sport %1 drop\n"
                                    "add rule inet regbridge_test in tcp dport %1 drop\n")
                         .arg(port),
               why);
}

bool dropFirstSyn(quint16 port, QString& why)
{
    // Matches a SYN without ACK whose source port is not yet in the set, records the port and
    // drops the packet. A first SYN from port 40000 is lost; its retry comes from 40000 again, no
    // longer matches and passes.
    return nft(QString::fromLatin1(kTable)
                   + QStringLiteral("add rule inet regbridge_test in tcp dport %1 tcp flags syn / syn,ack "
                                    "tcp sport != @seen add @seen { tcp sport } drop\n")
                         .arg(port),
               why);
}

bool clearFirewall(QString& why) { return nft(QStringLiteral("delete table inet regbridge_test\n"), why); }

qint64 tcpExtCounter(const QString& name)
{
    QFile file(QStringLiteral("/proc/net/netstat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("TcpExt:"))
            continue;
        // The names and their values stand on two consecutive lines, both starting with the
        // prefix, so one index fits both. Index 0 is the prefix itself, hence the test for at > 0.
        const QList<QByteArray> names = lines[i].simplified().split(' ');
        const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
        const int at = names.indexOf(name.toLatin1());
        if (at > 0 && at < values.size())
            return values[at].toLongLong();
    }
    return -1;
}

int acceptQueueLength(quint16 port)
{
    constexpr int kLocal = 1, kState = 3, kQueues = 4;  // fields of a socket's line
    const QByteArray listening = "0A";
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() <= kQueues || fields[kState] != listening)
                continue;
            // Addresses and ports are hexadecimal: 0100007F:1F90 is port 8080. For a listening
            // socket the second queue number counts the connections waiting to be accepted, so
            // 00000000:00000003 gives 3.
            if (QString::fromLatin1(fields[kLocal]).section(':', -1).toUInt(nullptr, 16) == port)
                return int(QString::fromLatin1(fields[kQueues]).section(':', 1).toUInt(nullptr, 16));
        }
    }
    return -1;
}
