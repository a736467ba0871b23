/*
 * Runs the Python Modbus server as a child process and reads its data back through libmodbus.
 * start() ends an earlier child, launches the script and learns the port from the line the script
 * prints. Port and contents are remembered, so that a server can be stopped and brought back as it
 * was.
 */
#include "support/pymodbus_peer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include "support/event_loop.h"

namespace {
constexpr int kStartMs = 20000;  // Python and pymodbus take a while to load on a busy machine
const char kScript[] = REGBRIDGE_SOURCE_DIR "/tests/peers/pymodbus_server.py";
}

PymodbusPeer::PymodbusPeer() { ensureApplication(); }

PymodbusPeer::~PymodbusPeer() { stop(); }

bool PymodbusPeer::start(quint16 port, const QJsonObject& contents)
{
    stop();
    if (!contents.isEmpty())
        lastContents = contents;
    if (port == 0)
        port = listenPort;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QString::fromUtf8(kScript), QString::number(port),
                   QString::fromUtf8(QJsonDocument(lastContents).toJson(QJsonDocument::Compact))});
    if (!process.waitForStarted(kStartMs))
        return false;
    // Waiting in steps of 100 ms lets a child that exits early end the loop soon, instead of using
    // up the whole 20 s.
    const QDeadlineTimer deadline(kStartMs);
    while (!process.canReadLine() && process.state() == QProcess::Running && !deadline.hasExpired())
        process.waitForReadyRead(100);
    const QByteArray line = process.readLine().trimmed();
    if (!line.startsWith("listening "))
        return false;
    // "listening 5020" without its first 10 characters gives 5020. Text that is no number gives 0,
    // which is reported as a failed start.
    listenPort = quint16(line.mid(10).toUInt());
    return listenPort != 0;
}

void PymodbusPeer::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
    // Appended, not assigned, so that output() still covers the runs before a restart.
    errors += process.readAllStandardError();
}

QByteArray PymodbusPeer::output()
{
    errors += process.readAllStandardError();
    return errors;
}

ModbusReader::ModbusReader(quint16 port) : context(modbus_new_tcp("127.0.0.1", port))
{
    if (context) {
        modbus_set_response_timeout(context, 2, 0);
        isConnected = modbus_connect(context) == 0;
    }
}

ModbusReader::~ModbusReader()
{
    if (context) {
        modbus_close(context);
        modbus_free(context);
    }
}

QVector<quint16> ModbusReader::registers(int address, int count)
{
    QVector<quint16> values(count);
    // libmodbus returns the number of items read or -1, so anything but count is a failure.
    if (!isConnected || modbus_read_registers(context, address, count, values.data()) != count)
        return {};
    return values;
}

QVector<quint8> ModbusReader::coils(int address, int count)
{
    QVector<quint8> values(count);
    if (!isConnected || modbus_read_bits(context, address, count, values.data()) != count)
        return {};
    return values;
}
