#pragma once
// The pymodbus server of tests/peers/pymodbus_server.py, run with /usr/bin/python3 as a child
// process on 127.0.0.1, and a libmodbus client to read its coils and registers back.
#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QVector>
#include <modbus/modbus.h>

class PymodbusPeer {
public:
    PymodbusPeer();
    ~PymodbusPeer();

    // Starts the server on port (0: the port of the last start, or one the system picks) with
    // the given contents ({"co": {"ADDRESS": VALUE, ...}, "di": ..., "hr": ..., "ir": ...}) and
    // waits until it listens. The same contents are used again by a later start without them.
    bool start(quint16 port = 0, const QJsonObject& contents = QJsonObject());
    void stop();
    quint16 port() const { return listenPort; }
    QByteArray output();  // what the server wrote to standard error so far

private:
    QProcess process;
    QJsonObject lastContents;
    QByteArray errors;
    quint16 listenPort = 0;
};

// A libmodbus client connected to 127.0.0.1:port; its reads give empty lists on failure.
class ModbusReader {
public:
    explicit ModbusReader(quint16 port);
    ~ModbusReader();
    bool connected() const { return isConnected; }
    QVector<quint16> registers(int address, int count);
    QVector<quint8> coils(int address, int count);

private:
    modbus_t* context;
    bool isConnected = false;
};
