/*
 * Does the protocol-neutral work of a driver around the store's control area. serviceControl reads
 * a request from there, finds its write point and passes the parsed values to the derived class
 * through sendControlWrite. The control flag is the handshake: 1 marks a pending request, and
 * setting it to 0 marks it consumed. Buffers, lengths and counters are shared with the derived
 * class.
 */
#include "driver/driver_base.h"

#include <QCoreApplication>

DriverBase::DriverBase(const QString& sectionName)
    : rtdb(std::make_unique<RtdbView>(sectionName))
{
    if (rtdb->attach(1)) {
        // Emptying the text matters as much as the flag: an "EXIT" left in the store would
        // otherwise quit the program at the first serviceControl, which obeys it without looking
        // at the flag.
        rtdb->setControlRequest(0, -1, QString());
        rtdb->setControlFlag(0, 0);
    }
}

DriverBase::~DriverBase() = default;

quint8 DriverBase::checksum(const unsigned char* data, int len) const
{
    unsigned sum = 0;
    for (int i = 0; i < len; ++i)
        sum += data[i];
    // Only the low byte of the sum is kept: 0xF0 + 0x20 = 0x110 gives 0x10.
    return quint8(sum & 0xFF);
}

void DriverBase::copyToMonitor(int kind)
{
    if (kind == CopyReceived)
        monitorRecord = MonitorRecord::frame(MonitorRecord::Received, recvBuf, recvLength);
    else if (kind == CopySent)
        monitorRecord = MonitorRecord::frame(MonitorRecord::Sent, sendBuf, sentLength);
    else
        return;
    // Without a sink the copy still stays in monitorRecord.
    if (monitorSink)
        monitorSink(monitorRecord);
}

void DriverBase::setStateVariable(double value)
{
    if (config.hasStateVar)
        rtdb->setValue(0, config.stateVar, value);
}

void DriverBase::quitApplication()
{
    if (quitHandler)
        quitHandler();
    else
        QCoreApplication::quit();
}

bool DriverBase::findWritePoint(int index, RegisterPoint& point) const
{
    for (const RegisterPoint& candidate : points.writePoints) {
        if (candidate.index == index) {
            point = candidate;
            return true;
        }
    }
    // Here point is left as the caller passed it.
    return false;
}

void DriverBase::serviceControl()
{
    if (rtdb->controlTextIs(0, "EXIT")) {
        quitApplication();
        return;
    }
    if (rtdb->controlFlag(0) != 1)
        return;
    const int index = rtdb->controlIndex(0);
    const QByteArray text = rtdb->controlText(0);
    RegisterPoint point;
    // An index without a write point leaves the flag at 1, so the request is looked up again at
    // the next call.
    if (!findWritePoint(index, point))
        return;
    QByteArray refused;
    // One refused piece drops the whole request, so the valid values beside it are not written
    // either.
    const ValueList values = parseValueList(text, &refused);
    if (!refused.isEmpty()) {
        qWarning("Control request for variable %d with text \"%s\": \"%s\" is not an integer from %d to %d; "
                 "consumed without writing",
                 index, text.constData(), refused.constData(), kMinControlValue, kMaxControlValue);
        rtdb->setControlFlag(0, 0);
        return;
    }
    const int result = sendControlWrite(point, values);
    if (result < 0)
        qWarning("Control request for variable %d with text \"%s\" gives no write frame: "
                 "consumed without writing", index, text.constData());
    if (result > 0)
        ++counters.controlWrites;
    // After 0 the flag stays 1, and the next call reads index and text afresh from the store and
    // tries again.
    if (result != 0)
        rtdb->setControlFlag(0, 0);
}

DriverCounters DriverBase::takeCounters()
{
    const DriverCounters taken = counters;
    counters = DriverCounters();
    return taken;
}
