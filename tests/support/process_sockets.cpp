/*
 * Finds a process by its command line and works out which TCP ports it listens on, all from /proc.
 * The socket inodes behind the process's open descriptors are collected first. A row of the TCP
 * tables then counts when it is in the listening state and its inode is in that set. This matching
 * is needed because the tables cover the whole network namespace of the process, not its own
 * sockets alone.
 */
#include "support/process_sockets.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <unistd.h>

namespace {

constexpr char kListenState[] = "0A";  // TCP_LISTEN in /proc/net/tcp

// The socket inodes among the open files of pid ("socket:[INODE]" links in /proc/PID/fd).
QSet<QString> socketInodes(qint64 pid)
{
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char target[256];
        // readlink() adds no terminator and gives -1 on failure, so the length is taken from n. A
        // descriptor closed since the listing yields an empty link, which matches nothing.
        const ssize_t n = readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        const QByteArray link(target, n > 0 ? int(n) : 0);
        if (link.startsWith("socket:[") && link.endsWith(']'))
            inodes << QString::fromLatin1(link.mid(8).chopped(1));
    }
    return inodes;
}

}  // namespace

qint64 processWithArgv0(const QString& argv0)
{
    const QByteArray wanted = argv0.toLocal8Bit();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The arguments are separated by NUL bytes, so the first piece is argv[0].
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').value(0) == wanted)
            return pid;
    }
    return -1;
}

QList<quint16> listeningPorts(qint64 pid)
{
    const QSet<QString> inodes = socketInodes(pid);
    QList<quint16> ports;
    for (const char* table : {"tcp", "tcp6"}) {
        QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();  // column titles
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            if (fields.size() < 10 || fields[3] != kListenState || !inodes.contains(QString::fromLatin1(fields[9])))
                continue;
            // The local address is hexadecimal ADDRESS:PORT: 0100007F:1F90 gives 0x1F90, port
            // 8080.
            ports << quint16(fields[1].split(':').value(1).toUInt(nullptr, 16));
        }
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}
