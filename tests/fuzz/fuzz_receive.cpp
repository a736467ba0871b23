// regbridge's and regbridge-early's receive path: blocks as devices send them, on two
// connections, matched against a plan of more than 256 requests of which the input says which
// were sent on which connection.
//
// Input: a series of steps. A step byte with bit 7 clear sends the plan entry named by the next
// two bytes (modulo the plan's size) on connection (bit 0); with bit 7 set, a block of
// (next two bytes mod 1025) bytes follows, received on connection (bit 0). Byte 0 of the input
// chooses the build (bit 0: regbridge-early).
#include <QObject>
#include <cstring>

#include "engine/modbus_driver.h"
#include "fuzz_support.h"

namespace {

struct Engine {
    explicit Engine(Build build, const QString& section) : driver(BuildOptions::forBuild(build), section)
    {
        PointList points = fuzz::samplePoints();
        buildPlan(points, 29, driver.options, driver.plan);
        driver.requestCount = driver.plan.size();
        driver.config.hasStateVar = true;
        driver.config.stateVar = 11999;
    }
    ModbusDriver driver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString section = fuzz::setUpOnce();
    static Engine regbridge(Build::Regbridge, section);
    static Engine early(Build::Early, section);
    static QObject connections[2];

    fuzz::Input input(data, size);
    ModbusDriver& d = (input.byte() & 1 ? early : regbridge).driver;
    d.sentRequests = SentRequests();
    d.cursor = 0;
    d.lastSent = 1;
    d.waitTicks = 0;
    d.shortReads = 0;
    std::memset(d.recvBuf, 0, sizeof d.recvBuf);
    while (!input.atEnd()) {
        const std::uint8_t step = input.byte();
        QObject* connection = &connections[step & 1];
        if (!(step & 0x80)) {
            const int index = input.word() % d.requestCount;
            d.sentRequests.record(index, d.plan.at(index).reg, connection);
            continue;
        }
        std::size_t length = input.word() % (DriverBase::kBufferSize + 1);
        const std::uint8_t* block = input.view(length);
        std::memcpy(d.recvBuf, block, length);
        d.recvLength = int(length);
        d.handleBlock(connection);
    }
    return 0;
}
