/*
 * Runs the simulated device on TCP, either serving the clients that connect or keeping one
 * outgoing connection alive. Both kinds of socket pass through adopt(), which gives each a receive
 * buffer in received; serve() cuts requests out of that buffer, has them applied to the bank and
 * writes the answers. A timer changes the bank between requests, and another sends reports to the
 * sockets listed in received. After start() everything is driven by signals, so an event loop must
 * be running.
 */
#include "simulator.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

#include "toolsupport/sim_device.h"

namespace {
constexpr int kFirstBackoffMs = 500;
constexpr int kLastBackoffMs = 8000;
constexpr int kReportUnit = 1;

QString peerOf(const QTcpSocket* socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}
}  // namespace

void logLine(const QString& text)
{
    std::printf("%s %s\n", qUtf8Printable(QTime::currentTime().toString("hh:mm:ss.zzz")), qUtf8Printable(text));
    // Output to a pipe or file is buffered in blocks; the flush makes each line visible at once.
    std::fflush(stdout);
}

// Only wires the timers; start() sets them going. The reconnect timer fires once per failure, and
// connectionDown() arms it again.
Simulator::Simulator(const SimOptions& options, sim::Bank& bank, const QList<sim::Pattern>& patterns)
    : options(options), bank(bank), patterns(patterns)
{
    connect(&stepTimer, &QTimer::timeout, this, &Simulator::step);
    connect(&reportTimer, &QTimer::timeout, this, &Simulator::sendReport);
    reconnectTimer.setSingleShot(true);
    connect(&reconnectTimer, &QTimer::timeout, this, &Simulator::connectOut);
}

bool Simulator::start()
{
    if (!patterns.isEmpty())
        stepTimer.start(options.stepMs);
    if (options.reportEvery > 0)
        reportTimer.start(options.reportEvery * 1000);
    // True here means only that the attempt has begun. Its failure arrives later through
    // unreachable().
    if (!options.listen) {
        connectOut();
        return true;
    }
    server = new QTcpServer(this);
    // Takes numeric addresses only; a host name such as "localhost" gives a null address and is
    // reported as "not an address".
    const QHostAddress address(options.host);
    if (address.isNull() || !server->listen(address, options.port)) {
        std::fprintf(stderr, "regsim: cannot listen on %s:%u: %s\n", qUtf8Printable(options.host),
                     unsigned(options.port), qUtf8Printable(address.isNull() ? QStringLiteral("not an address")
                                                                             : server->errorString()));
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            logLine(QStringLiteral("client %1 connected").arg(peerOf(socket)));
            connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
                logLine(QStringLiteral("client %1 left").arg(peerOf(socket)));
                // The entry must go before the socket does, or sendReport() would meet a dead
                // pointer. deleteLater() is needed because the socket is still emitting this
                // signal.
                received.remove(socket);
                socket->deleteLater();
            });
            adopt(socket);
        }
    });
    logLine(QStringLiteral("listening on %1:%2").arg(options.host).arg(options.port));
    return true;
}

void Simulator::adopt(QTcpSocket* socket)
{
    received.insert(socket, QByteArray());
    connect(socket, &QIODevice::readyRead, this, [this, socket] { serve(socket); });
}

// Answers every complete request that has arrived; a stream that cannot be Modbus is dropped.
void Simulator::serve(QTcpSocket* socket)
{
    // TCP keeps no message borders, so the rest stays here for the next readyRead. If 17 bytes
    // arrive and the first request takes 12, it is answered and 5 bytes wait.
    QByteArray& pending = received[socket];
    pending += socket->readAll();
    for (;;) {
        const int size = sim::requestSize(pending);
        if (size == 0)
            return;
        if (size < 0) {
            logLine(QStringLiteral("%1 sent bytes that are no Modbus request: connection closed").arg(peerOf(socket)));
            // abort() emits disconnected at once, and for a client of the server that handler
            // removes the entry pending refers to. So the buffer is cleared first and not touched
            // afterwards.
            pending.clear();
            socket->abort();
            return;
        }
        const sim::Reply reply = sim::serveRequest(bank, pending.left(size), options.echoHeader);
        pending.remove(0, size);
        socket->write(reply.answer);
        logLine(reply.log);
    }
}

void Simulator::connectOut()
{
    // The socket is made and wired once, then reused for every attempt; connecting the signals
    // again would run the handlers twice.
    if (!client) {
        client = new QTcpSocket(this);
        connect(client, &QAbstractSocket::connected, this, [this] {
            everConnected = true;
            backoffMs = kFirstBackoffMs;
            logLine(QStringLiteral("connected to %1:%2").arg(options.host).arg(options.port));
        });
        // A failed attempt never emits disconnected, as it was never connected. The change to
        // UnconnectedState covers both that case and a lost connection.
        connect(client, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                connectionDown();
        });
        adopt(client);
    }
    // Half a request left from the previous connection would garble the first one of the new
    // connection.
    received[client].clear();
    client->connectToHost(options.host, options.port);
}

void Simulator::connectionDown()
{
    // Only the first attempt is final. Once a connection has succeeded, failures lead to retries
    // without end.
    if (!everConnected) {
        std::fprintf(stderr, "regsim: cannot connect to %s:%u: %s\n", qUtf8Printable(options.host),
                     unsigned(options.port), qUtf8Printable(client->errorString()));
        emit unreachable();
        return;
    }
    // An attempt is already scheduled; going on would restart the wait and double it again.
    if (reconnectTimer.isActive())
        return;
    logLine(QStringLiteral("connection to %1:%2 down (%3): next attempt in %4 ms")
                .arg(options.host)
                .arg(options.port)
                .arg(client->errorString())
                .arg(backoffMs));
    // The present wait is used before it is doubled, so it matches the logged one: 500, 1000,
    // 2000, 4000, then 8000 ms until a connection resets it.
    reconnectTimer.start(backoffMs);
    backoffMs = qMin(backoffMs * 2, kLastBackoffMs);
}

void Simulator::sendReport()
{
    const QByteArray report = sim::textReport(kReportUnit, options.reportText.toUtf8(), options.echoHeader);
    // The outgoing socket stays in received while it is down, hence the state test.
    for (QTcpSocket* socket : received.keys())
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(report);
            logLine(QStringLiteral("text report to %1: \"%2\"").arg(peerOf(socket), options.reportText));
        }
}

void Simulator::step()
{
    // The count is passed before it is raised, so the first step is number 0.
    sim::applyPatterns(bank, patterns, stepCount++);
}
