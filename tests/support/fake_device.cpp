#include "support/fake_device.h"

#include "modbus/frame_layout.h"
#include "support/event_loop.h"

namespace {

constexpr int kRequestSize = 12;

bool isReadFunction(quint8 f) { return f >= 1 && f <= 4; }
bool isBitRead(quint8 f) { return f == 1 || f == 2; }

// Whole frames at the front of the bytes: read requests and single writes take 12 bytes, the
// writes of several values 13 plus their byte count; anything else is taken whole.
int frameLength(const QByteArray& b)
{
    if (b.size() <= mbap::kFunction)
        return 0;
    const quint8 f = quint8(b[mbap::kFunction]);
    if (f <= 6)
        return b.size() >= kRequestSize ? kRequestSize : 0;
    if (f == 15 || f == 16 || f == 0x26) {
        if (b.size() <= mbap::kByteCount)
            return 0;
        const int n = mbap::kWriteData + quint8(b[mbap::kByteCount]);
        return b.size() >= n ? n : 0;
    }
    return int(b.size());
}

}  // namespace

FakeDevice::FakeDevice(quint16 registerValue) : value(registerValue)
{
    ensureApplication();
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { readFrames(); });
}

bool FakeDevice::connectTo(quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
}

void FakeDevice::readFrames()
{
    const QByteArray chunk = socket.readAll();
    bytes += chunk;
    pending += chunk;
    for (int n = frameLength(pending); n > 0; n = frameLength(pending)) {
        const QByteArray frame = pending.left(n);
        pending.remove(0, n);
        if (isReadFunction(quint8(frame[mbap::kFunction]))) {
            ++requests;
            socket.write(answerTo(frame));
        }
    }
}

// The request's header with the length byte 6, as the devices of regbridge answer, then the
// byte count and the data.
QByteArray FakeDevice::answerTo(const QByteArray& request) const
{
    const quint8 function = quint8(request[mbap::kFunction]);
    const int quantity = quint8(request[mbap::kQuantity]) << 8 | quint8(request[mbap::kQuantity + 1]);
    QByteArray data;
    if (isBitRead(function))
        data = QByteArray((quantity + 7) / 8, char(value & 1 ? 0xFF : 0));
    else
        for (int i = 0; i < quantity; ++i)
            data += char(value >> 8) + QByteArray(1, char(value));
    return request.left(mbap::kFunction + 1) + char(data.size()) + data;
}
