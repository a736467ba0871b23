#include "support/engine_harness.h"

#include <sys/ioctl.h>

#include "modbus/frames.h"
#include "platform/shared_section.h"
#include "support/event_loop.h"
#include "support/temp_config.h"

PollSlot slotOf(DataTypeCode type, int offset, int index)
{
    PollSlot slot;
    slot.dtypeCode = type;
    slot.offset = offset;
    slot.index = index;
    slot.k = 1;
    return slot;
}

PollRequest requestOf(RegCode reg, int add, int quantity, const QVector<PollSlot>& slotList, int id)
{
    PollRequest request;
    request.id = id;
    request.reg = reg;
    request.doubledStart = 2 * add;
    request.quantity = quantity;
    request.slotList = slotList;
    return request;
}

Plan wordPlan(int entries)
{
    Plan plan;
    for (int i = 0; i < entries; ++i)
        plan << requestOf(RegHolding, 10 * i, 1, {slotOf(TypeWord, 0, i)});
    return plan;
}

QByteArray readRequestFrame(int index, const PollRequest& request)
{
    quint8 frame[kReadRequestSize] = {};
    buildReadRequest(frame, request, index);
    return QByteArray(reinterpret_cast<const char*>(frame), kReadRequestSize);
}

QByteArray answerTo(const QByteArray& request, const QByteArray& data, int lengthByte)
{
    return request.left(5) + char(lengthByte) + request.mid(6, 2) + char(data.size()) + data;
}

QByteArray textReport(int tag, const QByteArray& text)
{
    return char(tag) + QByteArray::fromHex("00000000000130" "00000000") + char(text.size()) + text;
}

RegisterPoint writePointOf(RegCode reg, int add, int index, int id)
{
    RegisterPoint point;
    point.reg = regText(reg);
    point.regCode = reg;
    point.add = add;
    point.index = index;
    point.id = id;
    point.dtype = dataTypeText(TypeWord);
    point.dtypeCode = TypeWord;
    return point;
}

namespace {

// The sockets need the application object before anything else is made.
QString privateSection()
{
    ensureApplication();
    return uniqueSectionName();
}

}  // namespace

EngineHarness::EngineHarness(Build build)
    : section(privateSection()), driver(BuildOptions::forBuild(build), section)
{
    driver.setMonitorSink([this](const MonitorRecord& record) { monitor.push_back(record); });
    driver.setQuitHandler([this] { ++quitCalls; });
}

EngineHarness::~EngineHarness()
{
    // The driver is told of no closing during teardown.
    for (Device& device : devices) {
        if (device.socket)
            device.socket->disconnect();
    }
    SharedSection::remove(section);
}

void EngineHarness::setPlan(const Plan& plan)
{
    driver.plan = plan;
    driver.requestCount = plan.size();
}

int EngineHarness::connectDevice()
{
    auto peer = std::make_unique<QTcpSocket>();
    peer->connectToHost(QHostAddress::LocalHost, listener.port());
    waitUntil([&] { return peer->state() == QAbstractSocket::ConnectedState; });
    return adopt(std::move(peer));
}

int EngineHarness::adoptDevice() { return adopt(nullptr); }

int EngineHarness::adopt(std::unique_ptr<QTcpSocket> peer)
{
    Device device;
    device.peer = std::move(peer);
    const int adopted = int(devices.size());
    if (waitUntil([&] { return listener.accepted.size() > adopted; })) {
        ClientSocket* socket = listener.accepted.at(adopted);
        device.socket = socket;
        driver.addConnection(socket);
        QObject::connect(socket, &ClientSocket::disconnected, socket,
                         [this, socket] { driver.onConnectionClosed(socket); });
    }
    devices.push_back(std::move(device));
    return adopted;
}

void EngineHarness::poll(int device, int index)
{
    driver.cursor = index;
    driver.lastSent = index - 1;
    driver.waitTicks = 0;
    driver.runCycle();
    take(device, kReadRequestSize);
}

QByteArray EngineHarness::take(int device, int count)
{
    QTcpSocket& p = peer(device);
    waitUntil([&] { return p.bytesAvailable() >= count; });
    return p.readAll();
}

QByteArray EngineHarness::arrived(int device)
{
    // What the kernel already holds for the peer, then what the socket took in.
    QTcpSocket& p = peer(device);
    int queued = 0;
    ::ioctl(int(p.socketDescriptor()), FIONREAD, &queued);
    waitUntil([&] { return p.bytesAvailable() >= queued; });
    return p.readAll();
}

void EngineHarness::deliver(int device, const QByteArray& bytes)
{
    ClientSocket* s = socket(device);
    peer(device).write(bytes);
    peer(device).flush();
    waitUntil([&] { return s->bytesAvailable() >= bytes.size(); });
    driver.currentSocket = s;
    driver.receiveFrame();
}

bool EngineHarness::receiveAnswer(int device)
{
    ClientSocket* s = socket(device);
    const auto complete = [s] {
        const QByteArray head = s->peek(6);
        return head.size() == 6 && s->bytesAvailable() >= 6 + (quint8(head[4]) << 8 | quint8(head[5]));
    };
    if (!waitUntil(complete))
        return false;
    driver.currentSocket = s;
    driver.receiveFrame();
    return true;
}

void EngineHarness::deliverNothing(int device)
{
    driver.currentSocket = socket(device);
    driver.receiveFrame();
}

int EngineHarness::copies(MonitorRecord::Kind kind) const
{
    int n = 0;
    for (const MonitorRecord& record : monitor)
        n += record.kind() == kind;
    return n;
}

QByteArray EngineHarness::lastCopy(MonitorRecord::Kind kind) const
{
    for (auto it = monitor.rbegin(); it != monitor.rend(); ++it) {
        if (it->kind() == kind)
            return QByteArray(reinterpret_cast<const char*>(it->data()), it->length());
    }
    return {};
}
