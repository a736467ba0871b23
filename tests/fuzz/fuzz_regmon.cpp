// regmon's record stream: what arrives on the monitor connection cut into 1032-byte records, as
// the client cuts it, each described with and without its Modbus reading.
#include <cstring>

#include "fuzz_support.h"
#include "toolsupport/monitor_describe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setUpOnce();
    // Short inputs are spread over whole records: the first bytes of a record's data, its length
    // and kind; longer ones fill records in turn.
    fuzz::Input input(data, size);
    while (!input.atEnd()) {
        MonitorRecord record;
        record.bytes.fill(0);
        if (size < std::size_t(MonitorRecord::kSize)) {
            const QByteArray head = input.bytes(6);
            std::memcpy(record.bytes.data() + MonitorRecord::kLengthOffset, head.constData(), std::size_t(head.size()));
            const QByteArray frame = input.bytes(MonitorRecord::kDataSize);
            std::memcpy(record.bytes.data(), frame.constData(), std::size_t(frame.size()));
        } else {
            const QByteArray whole = input.bytes(MonitorRecord::kSize);
            if (whole.size() < MonitorRecord::kSize)
                break;  // a record cut short waits for the rest of it
            std::memcpy(record.bytes.data(), whole.constData(), MonitorRecord::kSize);
        }
        describeRecord(record, false);
        describeRecord(record, true);
    }
    return 0;
}
