#pragma once
// The read requests sent so far, by the tag their byte 0 carries (the plan index, low 8 bits). A
// device's answer repeats that byte; it belongs to the most recent request sent with it, on the
// connection it was sent on, and answers it only with the same function code. So every answer
// finds its own plan entry also in plans of more than 256 requests, and a write echo, an
// exception or a stray block on another connection is no answer to a read.
#include <QObject>
#include <QPointer>
#include <array>

class SentRequests {
public:
    // A read request for plan entry `index` with read function `function` went out on `connection`.
    void record(int index, int function, QObject* connection);
    // The plan entry that `block` (at least 8 bytes, received on `connection`) answers, or -1.
    int match(const quint8* block, const QObject* connection) const;

private:
    struct Sent {
        int index = -1;
        int function = 0;
        QPointer<QObject> connection;
    };
    std::array<Sent, 256> byTag;
};
