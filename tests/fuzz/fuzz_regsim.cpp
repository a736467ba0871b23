// regsim's request handling: the byte stream of a connection cut into requests, each answered
// from a bank of its own for the input, as regsim does, until the stream is lost.
//
// Input: byte 0 bit 0 chooses the answers' length field (echoed 6 or standard); the rest is
// what the connection received.
#include "fuzz_support.h"
#include "toolsupport/sim_bank.h"
#include "toolsupport/sim_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUpOnce();
    fuzz::Input input(data, size);
    const bool echoHeader = input.byte() & 1;
    QByteArray received = input.rest();
    sim::Bank bank(256);
    while (true) {
        const int length = sim::requestSize(received);
        if (length <= 0)
            break;
        if (length > received.size())
            __builtin_trap();  // a request is only taken whole
        sim::serveRequest(bank, received.left(length), echoHeader);
        received.remove(0, length);
    }
    return 0;
}
