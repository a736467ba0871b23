#include "driver/sent_requests.h"

#include "modbus/frame_layout.h"

void SentRequests::record(int index, int function, QObject* connection)
{
    Sent& sent = byTag[std::size_t(index & 0xFF)];
    sent.index = index;
    sent.function = function;
    sent.connection = connection;
}

int SentRequests::match(const quint8* block, const QObject* connection) const
{
    const Sent& sent = byTag[block[mbap::kTransaction]];
    // A connection that has gone cannot have sent this block, whatever its address was.
    if (sent.index < 0 || !sent.connection || sent.connection.data() != connection
        || block[mbap::kFunction] != sent.function)
        return -1;
    return sent.index;
}
