#pragma once
// A Modbus TCP server built on libmodbus, on 127.0.0.1: it serves one connection after another
// on its own thread from a modbus_mapping_new mapping, until stop(). Every blocking call on that
// thread is bounded, so stop() always returns promptly.
#include <QtGlobal>
#include <atomic>
#include <modbus/modbus.h>
#include <mutex>
#include <thread>

class LibmodbusServer {
public:
    static constexpr int kItems = 200;  // coils, discrete inputs, holding and input registers each

    LibmodbusServer();
    ~LibmodbusServer();
    LibmodbusServer(const LibmodbusServer&) = delete;
    LibmodbusServer& operator=(const LibmodbusServer&) = delete;

    // Listens on port (0: the port chosen the first time, or one the system picks) and serves.
    bool start(quint16 port = 0);
    // Closes the connection in service and the listener; the mapping stays.
    void stop();
    quint16 port() const { return listenPort; }
    // Requests answered so far.
    int served() const { return replies; }

    // Runs f on the mapping while no request is being answered.
    template <class F>
    auto withMapping(F f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return f(*mapping);
    }

    // Pins the serving thread to one CPU (for benchmarks); call before start().
    void pinTo(int cpu) { pinnedCpu = cpu; }

private:
    void serve();

    modbus_t* context = nullptr;
    modbus_mapping_t* mapping = nullptr;
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> replies{0};
    int listenSocket = -1;
    quint16 listenPort = 0;
    int pinnedCpu = -1;
};
