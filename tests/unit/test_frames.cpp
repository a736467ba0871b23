// Read request frames, and the standard frames as an independent Modbus server takes them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <array>
#include <thread>

#include "modbus/frames.h"
#include "modbus/lw_write_frames.h"
#include "modbus/write_frames.h"
#include "support/records.h"

namespace {

// Compares read request frames with expected hex, then sends read and write frames over loopback
// to a libmodbus server and checks both its answers and the coils and registers it ends up with.
// The server answers in a thread of its own, while the test's thread acts as the client. Both use
// the same mapping without a lock, so the order matters: fill the mapping, start the server,
// exchange the frames, close the client, join, and only then read the mapping.
PollRequest requestOf(RegCode reg, int id, int doubledStart, int quantity)
{
    PollRequest request;
    request.reg = reg;
    request.id = id;
    request.doubledStart = doubledStart;
    request.quantity = quantity;
    return request;
}

// An empty array stands for the builder's refusal, which is what the row with the unknown register
// type expects.
QByteArray readRequest(const PollRequest& request, int index)
{
    std::array<quint8, kReadRequestSize> frame{};
    if (!buildReadRequest(frame.data(), request, index))
        return {};
    return QByteArray(reinterpret_cast<const char*>(frame.data()), frame.size());
}

TEST(Frames, ReadRequests)
{
    struct Case {
        const char* name;
        PollRequest request;
        int index;
        const char* frameHex;
    };
    // The start is given doubled, so 200 asks for address 100 (0x0064). Oversized numbers lose
    // their high bits: 140000 halves to 70000, which is 0x11170 and goes out as 1170, and unit 300
    // (0x12C) goes out as 2C. Halving -3 gives -1 (FFFF); an arithmetic shift would give -2
    // (FFFE).
    const Case cases[] = {
        {"holding registers from add 100", requestOf(RegHolding, 1, 200, 5), 2, "020000000006010300640005"},
        {"coils", requestOf(RegCoils, 1, 0, 16), 0, "000000000006010100000010"},
        {"discrete inputs", requestOf(RegDiscreteInputs, 9, 14, 3), 1, "010000000006090200070003"},
        {"input registers", requestOf(RegInput, 9, 14, 3), 1, "010000000006090400070003"},
        {"index and unit as their low 8 bits", requestOf(RegHolding, 300, 2, 1), 300, "2C00000000062C0300010001"},
        {"start and quantity as their low 16 bits", requestOf(RegHolding, 1, 140000, 65537), 0,
         "000000000006010311700001"},
        {"start truncates toward zero", requestOf(RegHolding, 1, -3, 1), 0, "0000000000060103FFFF0001"},
        {"no frame for an unknown register type", requestOf(RegUnknown, 1, 200, 5), 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readRequest(c.request, c.index).toHex(), QByteArray::fromHex(c.frameHex).toHex());
    }
}

// A libmodbus TCP server on a loopback port of its own, answering one client until it closes.
class ModbusServer {
public:
    // Port 0 lets the system pick a free port, so parallel runs do not collide; getsockname then
    // tells which one it was. The mapping has 100 coils and 100 holding registers but no discrete
    // inputs or input registers, so the frames must stay below address 100 and within those two
    // kinds.
    ModbusServer() : context(modbus_new_tcp("127.0.0.1", 0)), mapping(modbus_mapping_new(100, 0, 100, 0))
    {
        listener = modbus_tcp_listen(context, 1);
        sockaddr_in address{};
        socklen_t size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        const timeval wait{10, 0};
        setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);  // bounds the accept
        // Bounds the wait for each query, so that the server thread ends, and join returns, even
        // if the client falls silent.
        modbus_set_indication_timeout(context, 10, 0);
    }
    ~ModbusServer()
    {
        // A failed ASSERT leaves the test before its own join. The thread must be finished before
        // the context and the mapping it uses are freed, and destroying a std::thread that is
        // still joinable would terminate the program.
        if (thread.joinable())
            thread.join();
        close(listener);
        modbus_close(context);
        modbus_free(context);
        modbus_mapping_free(mapping);
    }
    void start() { thread = std::thread([this] { serve(); }); }
    void join() { thread.join(); }

    modbus_t* context;
    modbus_mapping_t* mapping;
    int listener = -1;
    int port = 0;

private:
    void serve()
    {
        if (modbus_tcp_accept(context, &listener) < 0)
            return;
        std::array<uint8_t, MODBUS_TCP_MAX_ADU_LENGTH> query{};
        // A limit well above the eight frames sent; normally the loop ends when modbus_receive
        // fails because the client has closed.
        for (int i = 0; i < 100; ++i) {
            const int length = modbus_receive(context, query.data());
            if (length < 0)
                return;
            if (length > 0)
                modbus_reply(context, query.data(), length, mapping);
        }
    }
    std::thread thread;
};

// TCP may deliver an answer in pieces, so this reads on until count bytes are there. A closed
// connection, an error or the receive timeout gives false.
bool receiveExactly(int socket, char* into, int count)
{
    for (int got = 0; got < count;) {
        const ssize_t n = recv(socket, into + got, count - got, 0);
        if (n <= 0)
            return false;
        got += int(n);
    }
    return true;
}

// One Modbus TCP answer: the header, then as many bytes as its length field says.
QByteArray receiveAnswer(int socket)
{
    QByteArray answer(6, '\0');
    if (!receiveExactly(socket, answer.data(), 6))
        return {};
    // The length field is big-endian and counts from the unit byte on: 00 07 means 7 more bytes,
    // 13 in all. The casts keep bytes above 7F from turning negative where char is signed.
    const int rest = quint8(answer[4]) << 8 | quint8(answer[5]);
    answer.resize(6 + rest);
    return receiveExactly(socket, answer.data() + 6, rest) ? answer : QByteArray();
}

QByteArray lwWrite(const RegisterPoint& point, const QByteArray& text)
{
    return lw::buildControlWrite(point, parseValueList(text)).bytes;
}

TEST(Frames, StandardFramesAreTakenByAnIndependentModbusServer)
{
    ModbusServer server;
    ASSERT_GE(server.listener, 0);
    // These values must be in place before start(), since the server thread uses the mapping from
    // then on. Register 20 and coil 3 feed the two read rows; register 41 is what the mask write
    // changes.
    server.mapping->tab_registers[20] = 0x1234;
    server.mapping->tab_registers[41] = 0x0F0F;
    server.mapping->tab_bits[3] = 1;
    server.start();

    // The socket has been listening since the constructor, so the connection succeeds even if the
    // server thread has not reached its accept yet.
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const timeval wait{10, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(server.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        QByteArray frame;
        const char* answerHex;  // the answer from byte 7 on
    };
    // The rows share one server and run in order. The coil read has to come before the write to
    // coil 5: it expects 08 for coil 3 alone and would get 28 afterwards. The last row names a
    // coil point but is sent with function 6, so it changes register 60 and not a coil.
    const Case cases[] = {
        {"read holding registers", readRequest(requestOf(RegHolding, 1, 40, 2), 7), "03" "04" "12340000"},
        {"read coils", readRequest(requestOf(RegCoils, 1, 0, 9), 3), "01" "02" "0800"},
        {"single coil", lwWrite(pointOf(RegCoils, 5, 1), "1"), "05" "0005FF00"},
        {"multiple coils", lwWrite(pointOf(RegCoils, 16, 1), "1 0 1 1 0 0 0 0 1"), "0F" "00100009"},
        {"single register", lwWrite(pointOf(RegHolding, 40, 1), "100"), "06" "00280064"},
        {"mask write", lwWrite(pointOf(RegHolding, 41, 1, TypeBit), "65280 4"), "16" "0029FF000004"},
        {"multiple registers", lwWrite(pointOf(RegHolding, 50, 1), "100 -1"), "10" "00320002"},
        {"regbridge single write", buildControlWrite(pointOf(RegCoils, 60, 1), parseValueList("7")), "06" "003C0007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.frame.isEmpty());
        // The length field leaves out the six bytes up to and including itself.
        EXPECT_EQ((quint8(c.frame[4]) << 8 | quint8(c.frame[5])), c.frame.size() - 6) << "length field";
        ASSERT_EQ(send(client, c.frame.constData(), size_t(c.frame.size()), 0), c.frame.size());
        const QByteArray answer = receiveAnswer(client);
        ASSERT_FALSE(answer.isEmpty());
        EXPECT_EQ(answer.left(2).toHex(), c.frame.left(2).toHex()) << "transaction";
        // Skips transaction, protocol, length and unit, so the comparison starts at the function
        // code.
        EXPECT_EQ(answer.mid(7).toHex(), QByteArray::fromHex(c.answerHex).toHex());
    }
    // Closing makes the server's modbus_receive fail and ends its loop; without it the join would
    // last until the indication timeout.
    close(client);
    server.join();

    const modbus_mapping_t* m = server.mapping;
    EXPECT_EQ(m->tab_bits[5], 1);
    // The same nine values as in the multiple coils row, which the server must have unpacked from
    // the lowest bit of each byte up.
    const int coils[] = {1, 0, 1, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m->tab_bits[16 + i], coils[i]) << "coil " << 16 + i;
    EXPECT_EQ(m->tab_registers[40], 100);
    EXPECT_EQ(m->tab_registers[41], 0x0F04);  // (0x0F0F AND 0xFF00) OR (4 AND NOT 0xFF00)
    EXPECT_EQ(m->tab_registers[50], 100);
    EXPECT_EQ(m->tab_registers[51], 0xFFFF);
    EXPECT_EQ(m->tab_registers[60], 7);
}

}  // namespace
