/*
 * Drives one engine by hand. Loading writes the configuration, builds the driver on this harness's
 * own section and hooks its monitor copies and quit calls into the harness. Tests then alternate
 * tick(), which runs one driver cycle, with waitUntil(), which lets socket events in. Values and
 * control requests bypass the wire and go straight to the driver's store, always under unit index
 * 0.
 */
#include "support/lw_harness.h"

#include "net/qsocket_client.h"
#include "platform/shared_section.h"
#include "support/event_loop.h"

namespace {
const QString kBaseName = QStringLiteral("lw");
}

LwHarness::LwHarness() : section(uniqueSectionName()) { ensureApplication(); }

LwHarness::~LwHarness()
{
    // The driver works on the section, so it is destroyed before the section is removed.
    engine.reset();
    SharedSection::remove(section);
}

void LwHarness::create()
{
    // On a repeated load the new driver is constructed before the assignment destroys the old one.
    // The counters and records are not reset.
    engine = std::make_unique<lw::ModbusDriver>(section);
    engine->setMonitorSink([this](const MonitorRecord& record) { records << record; });
    engine->setQuitHandler([this] { ++quitRequests; });
}

void LwHarness::load(const LwDeviceFile& file, const QList<LwPoint>& points, bool receiveWired)
{
    QStringList attributes;
    for (const LwPoint& point : points)
        attributes << point.attributes();
    loadMap(file, attributes, receiveWired);
}

void LwHarness::loadMap(const LwDeviceFile& file, const QStringList& pointAttributes, bool receiveWired)
{
    writeLwConfig(dir, kBaseName, file, {});
    dir.writeRegisterMap(kBaseName, pointAttributes);
    create();
    engine->loadConfiguration(dir.path(), kBaseName);
    // Without a client there is nothing to wire. The lambda's plain driver pointer is enough,
    // since the connection ends with the client.
    if (receiveWired && engine->deviceClient)
        QObject::connect(engine->deviceClient.get(), &QSocketClient::readyRead,
                         [driver = engine.get()] { driver->receiveFrame(); });
}

void LwHarness::loadWithoutDeviceFile()
{
    create();
    engine->loadConfiguration(dir.path(), kBaseName);
}

bool LwHarness::clientConnected() const
{
    return engine->deviceClient
        && engine->deviceClient->connectionState() == QAbstractSocket::ConnectedState;
}

bool LwHarness::waitConnected(int timeoutMs)
{
    return waitUntil([this] { return clientConnected(); }, timeoutMs);
}

QList<QByteArray> LwHarness::tick()
{
    // Remembers where this tick's records begin, so frames from earlier ticks are not returned
    // again.
    const int before = records.size();
    engine->runCycle();
    QList<QByteArray> sent;
    for (int i = before; i < records.size(); ++i)
        if (records[i].kind() == MonitorRecord::Sent)
            sent << recordFrame(records[i]);
    return sent;
}

QList<QByteArray> LwHarness::sendWithoutWaiting(int entries)
{
    QList<QByteArray> sent;
    for (int i = 0; i < entries; ++i) {
        engine->awaitingAnswer = false;
        sent += tick();
    }
    // The loop clears the flag only before each tick, so the wait begun by the last one is ended
    // here.
    engine->awaitingAnswer = false;
    return sent;
}

bool LwHarness::tickUntil(const std::function<bool()>& condition, int maxTicks, int pumpMs)
{
    for (int i = 0; i < maxTicks && !condition(); ++i) {
        tick();
        // While the client is disconnected, the second half cannot hold and the full pumpMs
        // passes, which leaves time to connect. With maxTicks 20 and pumpMs 50, the pumping adds
        // up to about one second.
        waitUntil([&] { return condition() || (clientConnected() && !engine->awaitingAnswer); }, pumpMs);
    }
    return condition();
}

double LwHarness::value(int index) const { return engine->rtdb->value(0, index); }

void LwHarness::setValue(int index, double value) { engine->rtdb->setValue(0, index, value); }

double LwHarness::stateVar() const { return value(engine->config.stateVar); }

void LwHarness::postControl(int index, const QByteArray& text)
{
    // The request is stored before the flag is raised, so a set flag already has its index and
    // text behind it.
    engine->rtdb->setControlRequest(0, index, QString::fromLatin1(text));
    engine->rtdb->setControlFlag(0, 1);
}

int LwHarness::controlFlag() const { return engine->rtdb->controlFlag(0); }

QByteArray recordFrame(const MonitorRecord& record)
{
    return QByteArray(reinterpret_cast<const char*>(record.data()), record.length());
}
