// regbridge-lw's receive path: blocks as the device sends them, matched against a plan of more
// than 256 requests of which the input says which were sent.
//
// Input: a series of steps. A step byte with bit 7 clear sends the plan entry named by the next
// two bytes (modulo the plan's size); with bit 7 set, a block of 1 + (next two bytes mod 1024)
// bytes follows (the receive path reads only when something waits).
#include <cstring>

#include "fuzz_support.h"
#include "lw_engine/lw_driver.h"
#include "net/qsocket_client.h"

namespace {

struct Engine {
    explicit Engine(const QString& section) : driver(section)
    {
        PointList points = fuzz::samplePoints();
        for (RegisterPoint& p : points)
            p.dtypeCode = lw::effectiveType(p.dtypeCode);
        lw::buildPlan(points, 29, driver.plan);
        lw::buildRequestFrames(driver.plan);
        driver.requestCount = driver.plan.size();
        driver.deviceClient = std::make_unique<QSocketClient>();  // never opened
    }
    lw::ModbusDriver driver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Engine engine(fuzz::setUpOnce());
    lw::ModbusDriver& d = engine.driver;
    d.sentRequests = SentRequests();
    d.awaitingAnswer = true;
    std::memset(d.recvBuf, 0, sizeof d.recvBuf);

    fuzz::Input input(data, size);
    while (!input.atEnd()) {
        const std::uint8_t step = input.byte();
        if (!(step & 0x80)) {
            const int index = input.word() % d.requestCount;
            d.sentRequests.record(index, d.plan.at(index).regCode, d.deviceClient.get());
            continue;
        }
        std::size_t length = 1 + input.word() % DriverBase::kBufferSize;
        const std::uint8_t* block = input.view(length);
        if (length == 0)
            break;
        std::memcpy(d.recvBuf, block, length);
        d.recvLength = int(length);
        d.handleBlock();
    }
    return 0;
}
