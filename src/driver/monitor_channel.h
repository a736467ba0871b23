#pragma once
// The one monitor connection: the connection accepted last gets the greeting and, from then on,
// a copy of every record. Nothing is queued for a client that is gone, and records are dropped
// while more than kBacklogLimit bytes wait unsent (a client that stops reading).
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "modbus/monitor_record.h"

class MonitorChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBacklogLimit = 1024 * 1024;

    // Makes socket the monitor connection and writes the greeting to it. A replaced connection
    // stays open but gets nothing more; it is freed once it closes.
    void attach(QTcpSocket* socket, const MonitorRecord& greeting);
    void send(const MonitorRecord& record);
    QTcpSocket* current() const { return monitorSocket; }

private:
    QPointer<QTcpSocket> monitorSocket;
};
