/*
 * A libmodbus server with one serving thread. start() opens the listener on the calling thread and
 * then launches serve(), which accepts one connection at a time and answers its requests from the
 * mapping. The caller and the thread share the mapping under the mutex, and the stop request and
 * reply count as atomics. The context, listener and CPU number are plain members, set before the
 * thread starts and released after it is joined.
 */
#include "support/libmodbus_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kPollMs = 20;            // how often the serving thread looks at the stop request
constexpr uint32_t kIndicationUs = 20000;
}

LibmodbusServer::LibmodbusServer()
    : mapping(modbus_mapping_new(kItems, kItems, kItems, kItems))
{
}

LibmodbusServer::~LibmodbusServer()
{
    stop();
    modbus_mapping_free(mapping);
}

bool LibmodbusServer::start(quint16 port)
{
    stop();
    if (port == 0)
        port = listenPort;
    context = modbus_new_tcp("127.0.0.1", port);
    if (!context)
        return false;
    listenSocket = modbus_tcp_listen(context, 1);
    if (listenSocket < 0) {
        modbus_free(context);
        context = nullptr;
        return false;
    }
    // With port 0 the system has just picked a port, so the real one is read back. A later
    // start(0) then listens on it again.
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &size);
    listenPort = ntohs(address.sin_port);
    modbus_set_indication_timeout(context, 0, kIndicationUs);
    stopping = false;
    thread = std::thread([this] { serve(); });
    return true;
}

void LibmodbusServer::stop()
{
    if (!context)
        return;
    stopping = true;
    // The join comes before the close and the free because serve() uses both the listener and the
    // context until it returns.
    thread.join();
    ::close(listenSocket);
    listenSocket = -1;
    modbus_free(context);
    context = nullptr;
}

void LibmodbusServer::serve()
{
    if (pinnedCpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(pinnedCpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    }
    uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stopping) {
        pollfd waiting{listenSocket, POLLIN, 0};
        if (poll(&waiting, 1, kPollMs) <= 0)
            continue;
        // modbus_tcp_accept() takes the listener by pointer; the copy leaves the listenSocket that
        // stop() closes unchanged.
        int listening = listenSocket;
        if (modbus_tcp_accept(context, &listening) < 0)
            continue;
        while (!stopping) {
            const int length = modbus_receive(context, request);
            if (length > 0) {
                std::lock_guard<std::mutex> lock(mutex);
                modbus_reply(context, request, length, mapping);
                ++replies;
            } else if (length < 0 && errno != ETIMEDOUT) {
                break;  // the peer closed the connection, or sent what libmodbus cannot read
            }
        }
        modbus_close(context);  // the accepted connection; the listener stays open
    }
}
