// A plan of 300 one-register requests (more than byte 0 can tell apart) against devices that
// answer every request correctly, each register holding a value that names its address: every
// variable must end up with its own register's value, in all three programs.
#include <gtest/gtest.h>

#include "rtdb/rtdb_view.h"
#include "support/driver_process.h"
#include "support/libmodbus_server.h"
#include "support/lw_setup.h"
#include "support/temp_config.h"
#include "support/test_device.h"

namespace {

const QString kName = QStringLiteral("bigplan");
constexpr int kHoldingPoints = 200;  // holding registers 0-199, then input registers 0-99
constexpr int kPoints = 300;
constexpr int kFirstIndex = 5000;

struct Place {
    RegCode reg;
    int add;
    quint16 value;  // what the device holds there
};

Place placeOf(int point)
{
    if (point < kHoldingPoints)
        return {RegHolding, point, quint16(10000 + point)};
    return {RegInput, point - kHoldingPoints, quint16(20000 + point - kHoldingPoints)};
}

// frameLen 10 leaves no window: every point gets a request of its own.
QList<LwPoint> points()
{
    QList<LwPoint> list;
    for (int i = 0; i < kPoints; ++i) {
        const Place p = placeOf(i);
        list << LwPoint{p.reg, TypeWord, p.add, kFirstIndex + i, 0, Access::ReadOnly};
    }
    return list;
}

class LargePlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(store.attach(1));
        for (int i = 0; i < kPoints; ++i)
            store.setValue(0, kFirstIndex + i, -1);
    }

    void writeConfig(quint16 devicePort)
    {
        LwDeviceFile file;
        file.port = devicePort;
        file.frameLen = 10;
        file.cycTime = 5;
        file.withStateVar = false;
        file.rmtPort = freePort() - 5002;
        writeLwConfig(dir, kName, file, points());
    }

    // Every variable holds its own register's value; reports the first that does not.
    ::testing::AssertionResult everyVariableInPlace()
    {
        for (int i = 0; i < kPoints; ++i) {
            const double value = store.value(0, kFirstIndex + i);
            if (value != placeOf(i).value)
                return ::testing::AssertionFailure() << "variable " << kFirstIndex + i << " holds " << value
                                                     << ", not " << placeOf(i).value;
        }
        return ::testing::AssertionSuccess();
    }

    RtdbView store;
    TempConfigDir dir;
};

class LargePlanInbound : public LargePlan, public ::testing::WithParamInterface<const char*> {};

TEST_P(LargePlanInbound, EveryAnswerIsStoredInItsOwnVariable)
{
    const bool early = QByteArray(GetParam()) == "regbridge-early";
    const quint16 devicePort = freePort();
    writeConfig(devicePort);
    TestDevice device(early ? TestDevice::Length::Standard : TestDevice::Length::EchoSix);
    for (int i = 0; i < kPoints; ++i) {
        const Place p = placeOf(i);
        (p.reg == RegHolding ? device.holding : device.input)[p.add] = p.value;
    }
    DriverProcess driver(GetParam(), dir.path(), kName);
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(device.connectTo(devicePort)) << driver.errorOutput().constData();
    EXPECT_TRUE(waitUntil([&] { return bool(everyVariableInPlace()); }, 60000)) << everyVariableInPlace();
    // A further full round of the plan moves nothing.
    const int requests = device.requests.size();
    EXPECT_TRUE(waitUntil([&] { return device.requests.size() > requests + kPoints; }, 60000));
    EXPECT_TRUE(everyVariableInPlace());
    EXPECT_EQ(driver.terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, LargePlanInbound, ::testing::Values("regbridge", "regbridge-early"),
                         [](const auto& info) { return QByteArray(info.param).replace('-', '_').toStdString(); });

TEST_F(LargePlan, RegbridgeLwStoresEveryAnswerInItsOwnVariable)
{
    LibmodbusServer server;
    server.withMapping([](modbus_mapping_t& m) {
        for (int i = 0; i < kPoints; ++i) {
            const Place p = placeOf(i);
            (p.reg == RegHolding ? m.tab_registers : m.tab_input_registers)[p.add] = p.value;
        }
    });
    ASSERT_TRUE(server.start());
    writeConfig(server.port());
    DriverProcess driver("regbridge-lw", dir.path(), kName);
    ASSERT_TRUE(driver.start());
    EXPECT_TRUE(waitUntil([&] { return bool(everyVariableInPlace()); }, 60000)) << everyVariableInPlace();
    const int served = server.served();
    EXPECT_TRUE(waitUntil([&] { return server.served() > served + kPoints; }, 60000));
    EXPECT_TRUE(everyVariableInPlace());
    EXPECT_EQ(driver.terminate(), 0);
}

}  // namespace
