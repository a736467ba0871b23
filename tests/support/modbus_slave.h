#pragma once
// A libmodbus slave playing a field device: it opens a plain TCP connection to a driver's
// device port (the driver is the master) and answers every request with modbus_reply from its
// mapping, on a thread of its own, until stopped, the connection ends, or its time is up.
#include <QtGlobal>
#include <modbus/modbus.h>

#include <atomic>
#include <thread>

class ModbusSlave {
public:
    // A mapping with count coils, discrete inputs, holding and input registers, all zero.
    explicit ModbusSlave(int count = 200);
    ~ModbusSlave();  // stops and joins
    ModbusSlave(const ModbusSlave&) = delete;
    ModbusSlave& operator=(const ModbusSlave&) = delete;

    // Connects to 127.0.0.1:port and hands the socket to libmodbus.
    bool connectTo(quint16 port);
    // Serves for at most maxSeconds. The mapping belongs to the thread until stop().
    void start(int maxSeconds = 30);
    void stop();

    modbus_mapping_t* const mapping;
    std::atomic<int> answered{0};  // replies sent, exception replies included

private:
    void serve(int maxSeconds);

    modbus_t* const context;
    int socket = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
