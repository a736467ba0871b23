// regbridge and regbridge-early as real programs with a device connected in: the values that
// reach "RAMRT", control writes and the exit command.
#include <gtest/gtest.h>

#include "rtdb/rtdb_view.h"
#include "support/driver_process.h"
#include "support/temp_config.h"
#include "support/test_device.h"

namespace {

// Starts each driver on one register map, answers its polls from a TestDevice and reads the
// outcome through an RtdbView. SetUp resets the variables, writes the files and fills the device
// before it starts the driver, which listens, and lets the device connect to it. The test bodies
// then wait for requests before they act. The map, the device's registers and kLandings describe
// the same points, so a change to one needs the others changed with it.
constexpr double kUnset = -12345;

struct Program {
    const char* name;
    TestDevice::Length length;  // regbridge decodes only answers whose length byte is 6
};

// Googletest finds this by the argument's namespace and prints the program's name in failure
// messages; without it the struct's raw bytes would appear.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// Variable, its value from regbridge, from regbridge-early.
struct Landing {
    int index;
    double regbridge, early;
};

// Variables near the end of the table, away from the example configurations' ones.
const Landing kLandings[] = {
    {11910, 1000, 1000},
    {11911, -2, -2},      // add 101: register 102 of the answer (offsets count doubled addresses)
    {11912, 10, 10},      // add 102: registers 104 and 105, both asked for
    {11913, 1, 1},        // coil 0
    {11914, 1, 1},        // coil 3: bit 6
    {11915, 6, 6},        // input register 7: 10 * 0.5 + 1
    // Fractions in the conversion and the limits, on the registers above:
    {11916, 12.25, 12.25},  // add 100: 1000 * 0.0125 - 0.25
    {11917, 999.5, 999.5},  // add 100: 1000, max 999.5
    {11918, -1.5, -1.5},    // add 101: -2, min -1.5
};

class DeviceSide : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.attach(1));
        // No expected value equals kUnset, so a variable that still holds it was not written by
        // the driver.
        for (const Landing& l : kLandings)
            store.setValue(0, l.index, kUnset);
        dir.writeDeviceFile("pump1", {{"frameLen", "255"},
                                      {"cycTime", "20"},
                                      {"iPort", QString::number(devicePort)},
                                      {"stateVar", "11999"},
                                      {"rmtPort", QString::number(freePort() - 5002)}});
        const QString read = "rtype=\"只读\" id=\"1\" ";
        dir.writeRegisterMap(
            "pump1", {read + "add=\"100\" reg=\"AO保持寄存器\" dtype=\"Word16位无符号数\" k=\"1\" index=\"11910\"",
                      read + "add=\"101\" reg=\"AO保持寄存器\" dtype=\"Short16位有符号数\" k=\"1\" index=\"11911\"",
                      read + "add=\"102\" reg=\"AO保持寄存器\" dtype=\"Float单精度浮点数\" k=\"1\" index=\"11912\"",
                      read + "add=\"0\" reg=\"DO线圈\" dtype=\"Bit1位开关量\" index=\"11913\"",
                      read + "add=\"3\" reg=\"DO线圈\" dtype=\"Bit1位开关量\" index=\"11914\"",
                      read + "add=\"7\" reg=\"AI输入寄存器\" dtype=\"Word16位无符号数\" k=\"0.5\" zero=\"1\" index=\"11915\"",
                      read + "add=\"100\" reg=\"AO保持寄存器\" dtype=\"Word16位无符号数\" k=\"0.0125\" zero=\"-0.25\" index=\"11916\"",
                      read + "add=\"100\" reg=\"AO保持寄存器\" dtype=\"Word16位无符号数\" k=\"1\" max=\"999.5\" index=\"11917\"",
                      read + "add=\"101\" reg=\"AO保持寄存器\" dtype=\"Short16位有符号数\" k=\"1\" min=\"-1.5\" index=\"11918\"",
                      "rtype=\"只写\" id=\"2\" add=\"40\" reg=\"AO保持寄存器\" dtype=\"Word16位无符号数\" index=\"11920\"",
                      "rtype=\"只写\" id=\"1\" add=\"5\" reg=\"DO线圈\" dtype=\"Bit1位开关量\" index=\"11921\""});
        // Register 102 holds 0xFFFE, which is -2 as a signed 16-bit number; 104 and 105 together
        // are 0x41200000, the float 10, high word first. Register 101 holds 7 as a decoy: reading
        // it for add 101 would land 7 instead of -2.
        device.holding = {{100, 1000}, {101, 7}, {102, 0xFFFE}, {104, 0x4120}, {105, 0}};
        // Coil 3 is off and coil 6 on, so the 1 expected for add 3 can only come from bit 6.
        device.coils = {{0, true}, {3, false}, {6, true}};
        device.input = {{7, 10}};
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(device.connectTo(devicePort)) << driver.errorOutput().constData();
    }

    // Wrapped in a QByteArray so that the text is compared, not the pointers.
    bool early() const { return QByteArray(GetParam().name) == "regbridge-early"; }

    RtdbView store;
    TempConfigDir dir;
    quint16 devicePort = freePort();
    TestDevice device{GetParam().length};
    // Declared after dir because it takes dir.path() when it is constructed; members are destroyed
    // in reverse, so it also goes before the directory.
    DriverProcess driver{GetParam().name, dir.path(), "pump1"};
};

TEST_P(DeviceSide, PolledValuesLandInTheStore)
{
    // Three requests in address order: coils, the input register, the holding registers.
    ASSERT_TRUE(waitUntil([&] { return device.requests.size() >= 4; }, 15000)) << driver.errorOutput().constData();
    // Unit 1, function 1, start 0, quantity 7: add 3 is read at bit 6, so coils 0 to 6 are needed.
    EXPECT_EQ(device.requests[0].toHex(), QByteArray("000000000006010100000007"));
    EXPECT_EQ(device.requests[1].toHex(), QByteArray("010000000006010400070001"));
    // Start 0x64 is 100 and the quantity 6 reaches register 105, the second half of the float at
    // add 102. The first byte counts the requests: 00, 01, 02.
    EXPECT_EQ(device.requests[2].toHex(), QByteArray("020000000006010300640006"));
    // The fourth request opens the second round and equals the first to the byte, so the count
    // starts again with each round.
    EXPECT_EQ(device.requests[3], device.requests[0]);
    for (const Landing& l : kLandings) {
        SCOPED_TRACE(l.index);
        EXPECT_DOUBLE_EQ(store.value(0, l.index), early() ? l.early : l.regbridge);
    }
    EXPECT_EQ(driver.terminate(), 0);
}

TEST_P(DeviceSide, ControlRequestsAreWrittenAndTheirFlagCleared)
{
    ASSERT_TRUE(waitUntil([&] { return !device.requests.isEmpty(); }, 15000));
    struct Write {
        int index;
        const char* text;
        const char* frameHex;
    };
    // In the first frame 02 is the unit, 0028 the address 40, not doubled as in reading, 0002 the
    // number of values, 04 their bytes, and 0064 and FFFF are 100 and -1.
    const Write writes[] = {
        {11920, "100 -1", "0000000000060226002800020400" "64FFFF"},
        {11921, "1", "000000000006010600050001"},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.text);
        const int before = device.writes.size();
        // The text goes in before the flag is raised, since the driver may act on the flag at
        // once.
        store.setControlRequest(0, w.index, w.text);
        store.setControlFlag(0, 1);
        // Both are awaited because the frame's arrival at the device and the clearing of the flag
        // are seen separately, in either order.
        ASSERT_TRUE(waitUntil([&] { return device.writes.size() > before && store.controlFlag(0) == 0; }));
        EXPECT_EQ(device.writes.size(), before + 1);
        EXPECT_EQ(device.writes.last().toHex(), QByteArray(w.frameHex).toLower());
    }
    EXPECT_EQ(driver.terminate(), 0);
}

TEST_P(DeviceSide, ExitInTheMailboxEndsTheProgramWithStatusZero)
{
    ASSERT_TRUE(waitUntil([&] { return !device.requests.isEmpty(); }, 15000));
    store.setControlRequest(0, -1, "EXIT");
    // No signal is sent here: the program has to end by itself on the command.
    EXPECT_EQ(driver.waitForExit(10000), 0);
    // Takes the command out again, as a driver started later on the same table could otherwise
    // read it.
    store.setControlRequest(0, -1, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, DeviceSide,
                         ::testing::Values(Program{"regbridge", TestDevice::Length::EchoSix},
                                           Program{"regbridge-early", TestDevice::Length::Standard}),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             // Googletest allows no '-' in test names, so regbridge-early becomes
                             // regbridge_early.
                             return QByteArray(info.param.name).replace('-', '_').toStdString();
                         });

}  // namespace
