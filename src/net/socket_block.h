#pragma once
// Block read and block write shared by the device connections of both programs: every block is
// at most kBlockSize bytes.
#include <QtGlobal>

class QAbstractSocket;

namespace socketblock {

constexpr int kBlockSize = 1024;
// Bytes that may wait in a socket's own buffer for a peer that does not read; more are refused.
constexpr qint64 kMaxQueued = 64 * 1024;

// Takes what has arrived, at most min(maxLen, kBlockSize) bytes (the rest stays for the next
// read), after the bounded wait when nothing is waiting. Sets lastReadLength when something was
// read. Returns the bytes read, 0 when nothing came.
int read(QAbstractSocket& socket, char* buffer, int maxLen, int& lastReadLength);

// Writes len bytes at once: straight to the kernel when the socket's own buffer is empty (one
// system call, no write notifier), the rest of a block the kernel took only in part through the
// socket's buffer. Returns the bytes accepted: 0 while kMaxQueued bytes or more wait in the
// socket's buffer (the block is refused whole); -1 when len is outside 0..kBlockSize (nothing is
// written), the socket is not open for writing or the connection has failed.
int write(QAbstractSocket& socket, const char* data, int len);

}  // namespace socketblock
