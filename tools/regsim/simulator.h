#pragma once
// regsim's event-driven part: the bank moved by its patterns, the listener or the outgoing
// connection, the text reports, and one log line per request on standard output.
#include <QHash>
#include <QObject>
#include <QTimer>

#include "toolsupport/sim_bank.h"
#include "options.h"

class QTcpServer;
class QTcpSocket;

class Simulator : public QObject {
    Q_OBJECT
public:
    Simulator(const SimOptions& options, sim::Bank& bank, const QList<sim::Pattern>& patterns);

    // Listens or makes the first connection attempt; false after the one-line reason on standard error.
    bool start();

signals:
    // The first connection attempt failed: regsim ends with status 1.
    void unreachable();

private:
    void adopt(QTcpSocket* socket);
    void serve(QTcpSocket* socket);
    void connectOut();
    void connectionDown();
    void sendReport();
    void step();

    const SimOptions options;
    sim::Bank& bank;
    const QList<sim::Pattern> patterns;
    int stepCount = 0;
    QHash<QTcpSocket*, QByteArray> received;
    QTcpServer* server = nullptr;
    QTcpSocket* client = nullptr;  // --connect
    bool everConnected = false;
    int backoffMs = 0;
    QTimer stepTimer;
    QTimer reportTimer;
    QTimer reconnectTimer;
};

// One line on standard output, with the time of day in front, flushed at once.
void logLine(const QString& text);
