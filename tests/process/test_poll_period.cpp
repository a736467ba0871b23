// The poll period of the real program, seen from a device: requests keep to the grid of cycTime
// (the clock runs neither fast nor slow, and lateness does not add up). Loose bounds only, robust
// against a loaded machine delaying a few requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/driver_process.h"
#include "support/temp_config.h"
#include "support/test_device.h"

namespace {

constexpr int kCycTimeMs = 250;
constexpr int kRequests = 21;  // five seconds

TEST(PollPeriod, RequestsKeepToTheGridOfCycTime)
{
    TempConfigDir dir;
    const quint16 devicePort = freePort();
    dir.writeDeviceFile("pump1", {{"frameLen", "255"},
                                  {"cycTime", QString::number(kCycTimeMs)},
                                  {"iPort", QString::number(devicePort)},
                                  {"stateVar", "11999"},
                                  {"rmtPort", QString::number(freePort() - 5002)}});
    dir.writeRegisterMap("pump1", {"rtype=\"只读\" id=\"1\" add=\"0\" reg=\"AO保持寄存器\" "
                                   "dtype=\"Word16位无符号数\" k=\"1\" index=\"11990\""});
    DriverProcess driver("regbridge", dir.path(), "pump1");
    TestDevice device;
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(device.connectTo(devicePort)) << driver.errorOutput().constData();
    ASSERT_TRUE(waitUntil([&] { return device.requestTimes.size() >= kRequests; }, 30000))
        << device.requestTimes.size() << " requests; " << driver.errorOutput().constData();

    // Request k went out at deadline k of the grid (counted from the first request), late by
    // whatever the machine delayed it. The earliest of the first three and of the last three,
    // each taken relative to its deadline, mark the grid at both ends: they stay together when the
    // clock keeps time. Qt's coarse timer, about 1 % off at 250 ms, drifted by almost 60 ms over
    // these twenty periods; a lost tick moves the grid by a whole period.
    const qint64 period = qint64(kCycTimeMs) * 1000000;
    const auto offset = [&](int k) { return device.requestTimes[k] - k * period; };
    const qint64 atStart = std::min({offset(0), offset(1), offset(2)});
    const qint64 atEnd = std::min({offset(kRequests - 3), offset(kRequests - 2), offset(kRequests - 1)});
    EXPECT_LT(std::abs(atEnd - atStart), period / 8)
        << "the grid moved by " << (atEnd - atStart) / 1000000 << " ms over " << kRequests - 1 << " periods";
    driver.terminate();
}

}  // namespace
