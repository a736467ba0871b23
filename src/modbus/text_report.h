#pragma once
// Text reports: blocks with function code 0x30 that carry a device's message, stored with the
// driver's date and time in front in the store's ring of message slots.
#include <QByteArray>
#include <QDateTime>

#include "rtdb/rtdb_layout.h"

constexpr quint8 kTextReportFunction = 0x30;
constexpr int kTextLengthAt = 12;           // text length L, then L text bytes
constexpr int kTextAt = 13;
constexpr int kMaxMessageLength = 199;      // a message slot holds 199 bytes and the zero byte
constexpr const char* kTimeFormat = "yyyy-MM-dd hh:mm:ss";

// Whether a received block (at least 8 bytes) is a text report.
bool isTextReport(const quint8* block);

// The message of the report `block`, of which `length` bytes were received: `now` formatted, two
// spaces, and the text after its first pair of spaces (the text without its first byte when it has
// no pair). The text ends at its first zero byte and where the block ends; the message is cut to
// kMaxMessageLength bytes.
QByteArray composeTextReport(const quint8* block, int length, const QDateTime& now);

// Writes `message` into the slot the store's message count names (slot 0 when the count is
// outside the ring) and sets the count to that slot plus one. Store: anything with RtdbView's
// messageCount(), setMessage(int, const char*) and setMessageCount(int).
template <typename Store>
void storeMessage(Store& store, const QByteArray& message)
{
    int slot = store.messageCount();
    if (slot < 0 || slot >= rtdb::kMessageSlots)
        slot = 0;
    store.setMessage(slot, message.constData());
    store.setMessageCount(slot + 1);
}
