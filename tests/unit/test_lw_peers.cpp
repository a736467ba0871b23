// regbridge-lw against Modbus TCP servers that were not written here, on loopback: a libmodbus
// server on a thread of this process and a pymodbus server in a Python child process. Every data
// type lands in the store with its value, every write function changes the server's coils or
// registers as the control text says, and a server that stops and starts again is polled again.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QMap>
#include <cstring>
#include <memory>

#include "modbus/slot_decode.h"
#include "net/qsocket_client.h"
#include "support/event_loop.h"
#include "support/libmodbus_server.h"
#include "support/lw_harness.h"
#include "support/pymodbus_peer.h"

namespace {

// What a server holds at start: address to value, per table.
struct Contents {
    // Address to value; a coil or discrete input is held as 0 or 1 in the same 16-bit type, so
    // that one map type serves all four tables.
    QMap<int, quint16> holding;
    QMap<int, quint16> input;
    QMap<int, quint16> coils;
    QMap<int, quint16> discrete;
};

// A Modbus TCP server under test. start() uses the same port again after stop().
class Peer {
public:
    // The fixture destroys its peer through a pointer to this base, so the destructor has to be
    // virtual.
    virtual ~Peer() = default;
    virtual bool start(const Contents& contents) = 0;
    virtual void stop() = 0;
    virtual quint16 port() const = 0;
    // Read back from the server; empty when that failed.
    virtual QVector<quint16> registers(int address, int count) = 0;
    virtual QVector<quint8> coils(int address, int count) = 0;
};

class LibmodbusPeer : public Peer {
public:
    bool start(const Contents& contents) override
    {
        // The tables are filled before the server starts, so the first poll already finds the
        // contents. Only addresses present in the maps are written.
        server.withMapping([&](modbus_mapping_t& m) {
            // Serves both the 16-bit register tables and the byte-wide coil tables.
            // decltype(table[0]) would be a reference type; the unary plus makes it plain int, and
            // the assignment narrows that to the table's element type.
            const auto fill = [](auto* table, const QMap<int, quint16>& values) {
                for (auto it = values.begin(); it != values.end(); ++it)
                    table[it.key()] = decltype(+table[0])(it.value());
            };
            fill(m.tab_registers, contents.holding);
            fill(m.tab_input_registers, contents.input);
            fill(m.tab_bits, contents.coils);
            fill(m.tab_input_bits, contents.discrete);
        });
        return server.start();
    }
    void stop() override { server.stop(); }
    quint16 port() const override { return server.port(); }
    QVector<quint16> registers(int address, int count) override
    {
        // Copies the half-open range from address to address + count straight out of the server's
        // memory, with no Modbus request. The range has to lie within the mapping, as nothing here
        // checks it.
        return server.withMapping([&](modbus_mapping_t& m) {
            return QVector<quint16>(m.tab_registers + address, m.tab_registers + address + count);
        });
    }
    QVector<quint8> coils(int address, int count) override
    {
        // libmodbus keeps one coil per byte, so the bytes are copied as they are and need no
        // unpacking.
        return server.withMapping(
            [&](modbus_mapping_t& m) { return QVector<quint8>(m.tab_bits + address, m.tab_bits + address + count); });
    }

private:
    LibmodbusServer server;
};

class PymodbusServerPeer : public Peer {
public:
    bool start(const Contents& contents) override
    {
        // A reader left from an earlier run is connected to the server of that run; dropping it
        // makes the next read back connect anew.
        reader.reset();
        // JSON object keys are text, so address 100 becomes the key "100".
        const auto table = [](const QMap<int, quint16>& values) {
            QJsonObject object;
            for (auto it = values.begin(); it != values.end(); ++it)
                object.insert(QString::number(it.key()), int(it.value()));
            return object;
        };
        const bool started = server.start(0, {{"hr", table(contents.holding)},
                                              {"ir", table(contents.input)},
                                              {"co", table(contents.coils)},
                                              {"di", table(contents.discrete)}});
        // ADD_FAILURE puts the server's output in the test log without ending the function; the
        // false returned then ends startAndLoad() at its ASSERT_TRUE.
        if (!started)
            ADD_FAILURE() << "pymodbus server did not start: " << server.output().constData();
        return started;
    }
    void stop() override
    {
        // The reader goes first, so that no later read back tries a connection to the stopped
        // server.
        reader.reset();
        server.stop();
    }
    quint16 port() const override { return server.port(); }
    QVector<quint16> registers(int address, int count) override { return connectedReader().registers(address, count); }
    QVector<quint8> coils(int address, int count) override { return connectedReader().coils(address, count); }

private:
    // Makes the reader at the first read back and keeps it for the following ones, replacing it
    // when its connection is lost. The reference is good until the next start(), stop() or
    // reconnection.
    ModbusReader& connectedReader()
    {
        if (!reader || !reader->connected())
            reader = std::make_unique<ModbusReader>(server.port());
        return *reader;
    }

    PymodbusPeer server;
    // Declared after the server and so destroyed before it.
    std::unique_ptr<ModbusReader> reader;
};

enum class PeerKind { Libmodbus, Pymodbus };

const char* peerName(PeerKind kind) { return kind == PeerKind::Libmodbus ? "libmodbus" : "pymodbus"; }
// GoogleTest finds this overload by the argument's namespace and prints the name instead of the
// enum's raw value.
void PrintTo(PeerKind kind, std::ostream* out) { *out << peerName(kind); }

// The two registers of a float, high word first: 10.0f is 0x41200000 and gives {0x4120, 0}. memcpy
// takes the bits without breaking the aliasing rules.
QVector<quint16> floatWords(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {quint16(bits >> 16), quint16(bits)};
}

// The four registers of a double, the lowest-order word first.
QVector<quint16> doubleWordsLowFirst(double value)
{
    // For example 1.0, which is 0x3FF0000000000000, gives {0, 0, 0, 0x3FF0}.
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {quint16(bits), quint16(bits >> 16), quint16(bits >> 32), quint16(bits >> 48)};
}

// Exchanges the first two words of its own copy, so the caller's vector is untouched. It needs at
// least two words.
QVector<quint16> swapped(QVector<quint16> words)
{
    std::swap(words[0], words[1]);
    return words;
}

struct TypeCase {
    const char* name;
    LwPoint point;
    QVector<quint16> words;  // from the point's add on; a bit point's state in words[0]
    // Compared exactly with the stored value, without a tolerance.
    double expected;
};

// Kept as a float: the value decoded from two registers is this float widened to double, which
// differs from the double nearest to pi.
const float kPi = 3.14159265f;

// Each case has a store index of its own, since the test tells the results apart by index. Cases
// may share a register to read it in several ways, but then they must give the same words.
std::vector<TypeCase> typeCases()
{
    // The two scaled points each have one limit in force. Raw 100 comes out above 50 and is stored
    // as 50, raw -300 comes out below -100 and is stored as -100. limitedLow is a copy, so max has
    // to be cleared and address and index changed.
    LwPoint limitedHigh{RegHolding, TypeShort, 21, 19};
    limitedHigh.k = 0.5;
    limitedHigh.zero = 10;
    limitedHigh.max = "50";
    LwPoint limitedLow = limitedHigh;
    limitedLow.add = 22;
    limitedLow.index = 20;
    limitedLow.max.clear();
    limitedLow.min = "-100";
    // Register 0 holds 0x0F08: bit 3 is set and bit 0 is clear, and offsetadd 9 gives 0 although
    // bit 9 of the word is set, because a bit point sees the low byte only. For a word, offsetadd
    // 20 to 35 picks bit 0 to 15, so 0x8001 gives 1 at 20 and 35 and 0 at 21, while 19 still gives
    // the whole word. The Dword 0x80000001 is stored as signed, -2147483647.
    return {
        {"1 Bit, offsetadd 3", {RegHolding, TypeBit, 0, 1, 3}, {0x0F08}, 1},
        {"1 Bit, offsetadd 0", {RegHolding, TypeBit, 0, 2, 0}, {0x0F08}, 0},
        {"1 Bit, offsetadd 9: past the low byte", {RegHolding, TypeBit, 0, 3, 9}, {0x0F08}, 0},
        {"2 Byte", {RegHolding, TypeByte, 0, 4}, {0x0F08}, 8},
        {"3 Short", {RegHolding, TypeShort, 1, 5}, {0xFFFE}, -2},
        {"4 Word", {RegHolding, TypeWord, 2, 6}, {0x8001}, 32769},
        {"4 Word, offsetadd 20: bit 0", {RegHolding, TypeWord, 2, 7, 20}, {0x8001}, 1},
        {"4 Word, offsetadd 35: bit 15", {RegHolding, TypeWord, 2, 8, 35}, {0x8001}, 1},
        {"4 Word, offsetadd 21: bit 1", {RegHolding, TypeWord, 2, 9, 21}, {0x8001}, 0},
        {"4 Word, offsetadd 19: the word", {RegHolding, TypeWord, 2, 10, 19}, {0x8001}, 32769},
        {"5 Float", {RegHolding, TypeFloat, 3, 11}, floatWords(kPi), kPi},
        {"6 Dword", {RegHolding, TypeDword, 5, 12}, {0x0001, 0x0002}, 65538},
        {"6 Dword from 2^31: negative", {RegHolding, TypeDword, 7, 13}, {0x8000, 0x0001}, -2147483647.0},
        {"7 Long", {RegHolding, TypeLong, 9, 14}, {0xFFFF, 0xFFFE}, -2},
        {"8 Float_1", {RegHolding, TypeFloatLow, 11, 15}, swapped(floatWords(kPi)), kPi},
        {"9 Dword_1", {RegHolding, TypeDwordLow, 13, 16}, {0x0002, 0x0001}, 65538},
        {"10 Long_1", {RegHolding, TypeLongLow, 15, 17}, {0xFFFE, 0xFFFF}, -2},
        {"11 Double", {RegHolding, TypeDouble, 17, 18}, doubleWordsLowFirst(-1234.5678), -1234.5678},
        {"3 Short scaled, above max", limitedHigh, {100}, 50},
        {"3 Short scaled, below min", limitedLow, {quint16(-300)}, -100},
        {"8 Float_1 input register", {RegInput, TypeFloatLow, 0, 21}, swapped(floatWords(-0.5f)), -0.5},
        {"4 Word input register, offsetadd 25: bit 5", {RegInput, TypeWord, 2, 22, 25}, {0x0020}, 1},
        {"11 Double input register", {RegInput, TypeDouble, 3, 23}, doubleWordsLowFirst(2.5e10), 2.5e10},
        {"7 Long input register", {RegInput, TypeLong, 7, 24}, {0x0012, 0xD687}, 1234567},
        {"coil 0", {RegCoils, TypeBit, 0, 30}, {1}, 1},
        {"coil 1", {RegCoils, TypeBit, 1, 31}, {0}, 0},
        {"coil 9", {RegCoils, TypeBit, 9, 32}, {1}, 1},
        {"coil 17", {RegCoils, TypeBit, 17, 33}, {1}, 1},
        {"discrete input 3", {RegDiscreteInputs, TypeBit, 3, 40}, {1}, 1},
        {"discrete input 4", {RegDiscreteInputs, TypeBit, 4, 41}, {0}, 0},
    };
}

Contents contentsOf(const std::vector<TypeCase>& cases)
{
    Contents contents;
    for (const TypeCase& c : cases) {
        // Whatever is not holding, input or coils falls through to the discrete inputs.
        QMap<int, quint16>& table = c.point.reg == RegHolding ? contents.holding
            : c.point.reg == RegInput                         ? contents.input
            : c.point.reg == RegCoils                         ? contents.coils
                                                              : contents.discrete;
        // A wide value takes consecutive addresses: the Float at 3 fills 3 and 4. A later case at
        // the same address overwrites the earlier one.
        for (int j = 0; j < c.words.size(); ++j)
            table[c.point.add + j] = c.words[j];
    }
    return contents;
}

struct WriteCase {
    const char* name;
    LwPoint point;
    const char* text;
    // Chooses what is read back: coils when true, holding registers when false.
    bool coilTable;
    QVector<quint16> expected;  // from the point's add on
};

const std::vector<WriteCase>& writeCases()
{
    // Static because a reference is returned. The addresses do not overlap, so no case disturbs
    // the result of another. The mask text "65280 4" is AND 0xFF00, OR 0x0004: register 101 goes
    // from 0x1234 to 0x1204. The multiple coil case writes nine coils but expects ten, the tenth
    // being a neighbour that must stay 1.
    static const std::vector<WriteCase> cases = {
        {"5 write single coil on", {RegCoils, TypeBit, 50, 50, 0, Access::WriteOnly}, "1", true, {1}},
        {"5 write single coil off", {RegCoils, TypeBit, 51, 51, 0, Access::WriteOnly}, "2", true, {0}},
        {"15 write multiple coils", {RegCoils, TypeBit, 60, 52, 0, Access::WriteOnly}, "1 0 1 1 0 0 0 0 1", true,
         {1, 0, 1, 1, 0, 0, 0, 0, 1, 1}},
        {"6 write single register", {RegHolding, TypeWord, 100, 53, 0, Access::WriteOnly}, "100", false, {100}},
        {"22 mask write register", {RegHolding, TypeBit, 101, 54, 0, Access::WriteOnly}, "65280 4", false,
         {0x1204}},
        {"16 write multiple registers", {RegHolding, TypeWord, 102, 55, 0, Access::WriteOnly}, "100 -1", false,
         {100, 0xFFFF}},
        {"16 float, high word first", {RegHolding, TypeFloat, 104, 56, 0, Access::WriteOnly}, "16672 0", false,
         {0x4120, 0}},
        {"16 float, low word first", {RegHolding, TypeFloatLow, 106, 57, 0, Access::WriteOnly}, "0 16672", false,
         {0, 0x4120}},
        {"16 negative values as 16-bit two's complement", {RegHolding, TypeLong, 108, 58, 0, Access::WriteOnly},
         "-32768  65535", false, {0x8000, 0xFFFF}},
    };
    return cases;
}

class LwPeers : public ::testing::TestWithParam<PeerKind> {
protected:
    void SetUp() override
    {
        ensureApplication();
        if (GetParam() == PeerKind::Libmodbus)
            peer = std::make_unique<LibmodbusPeer>();
        else
            peer = std::make_unique<PymodbusServerPeer>();
    }

    // The peer starts first because its port goes into the device file. A smaller frameLen makes
    // the plan split the points over more requests.
    void startAndLoad(const Contents& contents, const QList<LwPoint>& points, int frameLen = 255)
    {
        ASSERT_TRUE(peer->start(contents));
        LwDeviceFile file;
        file.port = peer->port();
        file.frameLen = frameLen;
        lw.load(file, points);
        ASSERT_TRUE(lw.waitConnected(10000));
    }

    // Declared before the harness and so destroyed after it: the driver is gone before its server.
    std::unique_ptr<Peer> peer;
    LwHarness lw;
};

// A marker that no case expects, and a whole number, so comparing it with == is exact.
constexpr double kUnset = -7777;

TEST_P(LwPeers, EveryDataTypeLandsInTheStore)
{
    const std::vector<TypeCase> cases = typeCases();
    QList<LwPoint> points;
    for (const TypeCase& c : cases)
        points << c.point;
    startAndLoad(contentsOf(cases), points, 29);  // ten registers a request: several requests
    ASSERT_GT(lw.driver().requestCount, 3);
    // Marked before the ticks, so an index that no answer reaches is told from one that was stored
    // as 0.
    for (const TypeCase& c : cases)
        lw.setValue(c.point.index, kUnset);
    const auto allStored = [&] {
        for (const TypeCase& c : cases)
            if (lw.value(c.point.index) == kUnset)
                return false;
        return true;
    };
    // The tick limit grows with the number of requests, as all of them must be answered before
    // every index is stored.
    EXPECT_TRUE(lw.tickUntil(allStored, 20 * lw.driver().requestCount, 200));
    // EXPECT rather than ASSERT, so one run reports every data type that is off.
    for (const TypeCase& c : cases)
        EXPECT_EQ(lw.value(c.point.index), c.expected) << c.name;
    EXPECT_EQ(lw.stateVar(), 1.0);
}

TEST_P(LwPeers, EveryWriteFunctionChangesTheServer)
{
    Contents contents;
    // Starts on, so that the case switching it off has something to change; from 0 it would pass
    // without a write.
    contents.coils[51] = 1;
    contents.coils[69] = 1;        // just past the nine coils written
    // Both bytes are nonzero, so the mask write shows that the high byte is kept and the low byte
    // replaced.
    contents.holding[101] = 0x1234;
    QList<LwPoint> points;
    for (const WriteCase& c : writeCases())
        points << c.point;
    startAndLoad(contents, points);
    for (const WriteCase& c : writeCases()) {
        SCOPED_TRACE(c.name);
        lw.postControl(c.point.index, c.text);
        // The flag returns to 0 once the control is taken. ASSERT, because the next case would
        // otherwise post over one still pending.
        ASSERT_TRUE(lw.tickUntil([&] { return lw.controlFlag() == 0; }, 10));
        // Coils are widened to 16 bits to compare with the same expected type as registers. A
        // failed read is empty and so never equals a case's expected values.
        const auto readBack = [&] {
            const int n = c.expected.size();
            if (c.coilTable) {
                const QVector<quint8> bits = peer->coils(c.point.add, n);
                return QVector<quint16>(bits.begin(), bits.end());
            }
            return peer->registers(c.point.add, n);
        };
        // The write may reach the server after the flag has cleared, hence the wait. The second
        // read, below, is there to print the values when they differ.
        EXPECT_TRUE(waitUntil([&] { return readBack() == c.expected; }));
        EXPECT_EQ(readBack(), c.expected);
        // the server's answer ends the wait
        EXPECT_TRUE(lw.tickUntil([&] { return !lw.driver().awaitingAnswer; }, 3));
    }
}

TEST_P(LwPeers, WrittenValueIsPolledBack)
{
    startAndLoad({}, {{RegHolding, TypeWord, 110, 59}});
    lw.setValue(59, kUnset);
    // Register 110 is not in the contents and reads 0. Seeing that 0 replace the marker shows that
    // polling works before the write.
    ASSERT_TRUE(lw.tickUntil([&] { return lw.value(59) == 0; }, 50));
    lw.postControl(59, "777");
    EXPECT_TRUE(lw.tickUntil([&] { return lw.value(59) == 777; }, 50));
    // Asks the server itself, so a 777 that is only in the store does not pass.
    EXPECT_EQ(peer->registers(110, 1), QVector<quint16>({777}));
}

// Set points that are not integers from -32768 to 65535 (an engineering value for a Float point,
// a value past 16 bits) leave the server's registers as they were. The server takes frames in
// order, so once the good write that follows them has landed, anything sent before it would have.
TEST_P(LwPeers, RefusedControlTextsLeaveTheServerAsItWas)
{
    Contents contents;
    // Values that none of the texts would write, so a partial write shows as well: 16672 would
    // leave 0x4120 in the first register.
    contents.holding[120] = 0x1111;
    contents.holding[121] = 0x2222;
    startAndLoad(contents, {{RegHolding, TypeFloat, 120, 60, 0, Access::WriteOnly},
                            {RegHolding, TypeWord, 122, 61, 0, Access::WriteOnly}});
    for (const char* text : {"12.5", "16672 0.0", "70000 0", "nan", "1e308"}) {
        SCOPED_TRACE(text);
        lw.postControl(60, text);
        // A refused text clears the flag too, so it does not block the next control.
        ASSERT_TRUE(lw.tickUntil([&] { return lw.controlFlag() == 0; }, 3));
    }
    lw.postControl(61, "7");
    ASSERT_TRUE(lw.tickUntil([&] { return lw.controlFlag() == 0; }, 10));
    EXPECT_TRUE(waitUntil([&] { return peer->registers(122, 1) == QVector<quint16>({7}); }));
    EXPECT_EQ(peer->registers(120, 2), QVector<quint16>({0x1111, 0x2222}));
}

// The server stops: stateVar 0.0 at every tick; it starts again on the same port: stateVar 1.0
// and its new contents are polled.
TEST_P(LwPeers, ServerStoppedAndStartedAgain)
{
    Contents contents;
    contents.holding[0] = 11;
    startAndLoad(contents, {{RegHolding, TypeWord, 0, 0}});
    lw.setValue(0, kUnset);
    ASSERT_TRUE(lw.tickUntil([&] { return lw.value(0) == 11; }, 50));
    EXPECT_EQ(lw.stateVar(), 1.0);

    peer->stop();
    // The close is noticed only while the event loop runs, which waitUntil() provides.
    ASSERT_TRUE(waitUntil([&] { return !lw.clientConnected(); }));
    EXPECT_EQ(lw.driver().deviceClient->statusText(), QStringLiteral("connection closed!"));  // not an error
    for (int t = 0; t < 5; ++t) {
        // Overwritten before each tick, so the 0.0 below must come from that very tick and not
        // from an earlier one.
        lw.setValue(lw.driver().config.stateVar, -1);
        EXPECT_TRUE(lw.tick().isEmpty());
        EXPECT_EQ(lw.stateVar(), 0.0) << "tick " << t;
        // Lets an attempt begun by the tick come to its end before the next tick.
        waitUntil([&] { return lw.driver().deviceClient->connectionState() == QAbstractSocket::UnconnectedState; });
    }

    // Differs from the 11 still in the store, so 22 can only come from the restarted server.
    contents.holding[0] = 22;
    ASSERT_TRUE(peer->start(contents));
    EXPECT_TRUE(lw.tickUntil([&] { return lw.stateVar() == 1.0; }, 200));
    EXPECT_TRUE(lw.tickUntil([&] { return lw.value(0) == 22; }, 50));
}

// The last argument names the instances, as in Servers/LwPeers.WrittenValueIsPolledBack/pymodbus.
// Such names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, LwPeers, ::testing::Values(PeerKind::Libmodbus, PeerKind::Pymodbus),
                         [](const ::testing::TestParamInfo<PeerKind>& info) { return peerName(info.param); });

}  // namespace
