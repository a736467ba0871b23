#include "support/modbus_slave.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

ModbusSlave::ModbusSlave(int count)
    : mapping(modbus_mapping_new(count, count, count, count)), context(modbus_new_tcp("127.0.0.1", 0))
{
    // Each receive gives up after 50 ms, so that the thread sees stop() and its deadline.
    modbus_set_indication_timeout(context, 0, 50000);
    // libmodbus waits this long before it answers an unknown function with an exception.
    modbus_set_response_timeout(context, 0, 50000);
}

ModbusSlave::~ModbusSlave()
{
    stop();
    modbus_close(context);  // closes the socket handed over
    modbus_free(context);
    modbus_mapping_free(mapping);
}

bool ModbusSlave::connectTo(quint16 port)
{
    socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    return modbus_set_socket(context, socket) == 0;
}

void ModbusSlave::start(int maxSeconds)
{
    thread = std::thread([this, maxSeconds] { serve(maxSeconds); });
}

void ModbusSlave::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

void ModbusSlave::serve(int maxSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
    std::array<uint8_t, MODBUS_TCP_MAX_ADU_LENGTH> query{};
    while (!stopping && std::chrono::steady_clock::now() < deadline) {
        const int length = modbus_receive(context, query.data());
        if (length > 0) {
            if (modbus_reply(context, query.data(), length, mapping) > 0)
                ++answered;
        } else if (length < 0 && errno != ETIMEDOUT) {
            return;  // the connection ended
        }
    }
}
