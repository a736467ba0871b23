#include "net/connection_log.h"

#include <QAbstractSocket>
#include <array>
#include <memory>

#include "platform/log_limit.h"

namespace connectionlog {

namespace {

constexpr int kEvents = int(Event::AttemptFailed) + 1;
constexpr int kBurst = 20;  // lines of one ordinary kind per minute before the summary

struct Policy {
    LogLimit::Channel channel;
    int burst;
};

constexpr std::array<Policy, kEvents> kPolicies = {{
    {LogLimit::Debug, kBurst},   // Accepted
    {LogLimit::Debug, kBurst},   // ClosedByPeer
    {LogLimit::Warning, kBurst}, // ClosedDead
    {LogLimit::Warning, kBurst}, // ClosedSilent
    {LogLimit::Warning, 1},      // RefusedOverLimit
    {LogLimit::Warning, 1},      // RefusedNotAllowed
    {LogLimit::Debug, kBurst},   // Connected
    {LogLimit::Warning, kBurst}, // Lost
    {LogLimit::Warning, 1},      // AttemptFailed
}};

// Made on first use, when the application object (and its event loop) exists, and kept to the
// end of the process: their timers never outlive the event loop's thread data.
LogLimit& limitOf(Event event)
{
    static auto* limits = new std::array<std::unique_ptr<LogLimit>, kEvents>();
    std::unique_ptr<LogLimit>& limit = (*limits)[std::size_t(event)];
    if (!limit) {
        const Policy& policy = kPolicies[std::size_t(event)];
        limit = std::make_unique<LogLimit>(policy.channel, policy.burst);
    }
    return *limit;
}

}  // namespace

void note(Event event, const QString& line) { limitOf(event).write(line); }

QString endpoint(const QHostAddress& address, quint16 port)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QStringLiteral("%1:%2").arg(QHostAddress(ipv4).toString()).arg(port);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

bool endedAsDead(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::NetworkError;
}

}  // namespace connectionlog
