/*
 * Acts as a field device that connects to the driver. Received bytes are cut into frames by
 * function code, not by the length field, and filed as read requests or writes; reads are answered
 * from the model maps unless the device is silent. This runs from readyRead in the test's own
 * event loop, so a test can change the maps between waits without locking.
 */
#include "support/test_device.h"

#include <QDeadlineTimer>
#include <chrono>

#include "support/event_loop.h"

namespace {

constexpr int kFrameHead = 8;             // header and function code
constexpr quint8 kWriteRegisters = 0x26;  // 13 bytes, then the byte count in byte 12

int word(const QByteArray& frame, int at) { return quint8(frame[at]) << 8 | quint8(frame[at + 1]); }

template <typename Model>
int valueAt(const Model& model, int address)
{
    // find() adds no entry for an absent address, as operator[] would.
    const auto it = model.find(address);
    return it == model.end() ? 0 : int(it->second);
}

}  // namespace

TestDevice::TestDevice(Length length) : length(length)
{
    ensureApplication();
    QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] { take(); });
}

bool TestDevice::connectTo(quint16 port, int timeoutMs, const QHostAddress& from)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Puts the socket back into the unconnected state, which bind() and connectToHost() need
        // for another try.
        socket.abort();
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(500))
            return true;
        // The condition never holds, so this is a pause of 100 ms before the next try.
        waitUntil([] { return false; }, 100);
    }
    return false;
}

void TestDevice::take()
{
    pending += socket.readAll();
    while (pending.size() >= kFrameHead) {
        const quint8 function = quint8(pending[7]);
        // Frames have 12 bytes except register writes, which have 13 plus the count in byte 12: a
        // count of 4 makes 17. While byte 12 is still to come, size is set one above what is
        // there, so the check below waits for more.
        int size = 12;
        if (function == kWriteRegisters)
            size = pending.size() > 12 ? 13 + quint8(pending[12]) : pending.size() + 1;
        if (pending.size() < size)
            return;
        const QByteArray frame = pending.left(size);
        pending.remove(0, size);
        if (function >= 1 && function <= 4) {
            requests << frame;
            requestTimes << std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch()).count();
            if (!silent)
                socket.write(answer(frame));
        } else {
            writes << frame;
        }
    }
}

QByteArray TestDevice::answer(const QByteArray& request) const
{
    const quint8 function = quint8(request[7]);
    const int start = word(request, 8);
    const int quantity = word(request, 10);
    QByteArray data;
    if (function <= 2) {
        const auto& bits = function == 1 ? coils : discrete;
        // Bits are packed lowest first: 10 coils take (10 + 7) / 8 = 2 bytes, and the tenth is bit
        // 1 of the second byte.
        data.fill('\0', (quantity + 7) / 8);
        for (int i = 0; i < quantity; ++i) {
            if (valueAt(bits, start + i))
                data[i / 8] = char(quint8(data[i / 8]) | 1 << (i % 8));
        }
    } else {
        const auto& registers = function == 3 ? holding : input;
        for (int i = 0; i < quantity; ++i) {
            const int v = valueAt(registers, start + i);
            data += char(v >> 8);
            data += char(v);
        }
    }
    // The standard length counts unit, function, byte count and data, so two registers give 3 + 4
    // = 7 where EchoSix still says 6.
    const int lengthField = length == Length::EchoSix ? 6 : 3 + data.size();
    return request.left(4) + char(lengthField >> 8) + char(lengthField) + request.mid(6, 2) + char(data.size())
           + data;
}
