#include "net/client_socket.h"

#include "net/connection_log.h"

ClientSocket::ClientSocket(qintptr socketDescriptor, QObject* parent)
    : QTcpSocket(parent)
{
    connect(this, &QTcpSocket::readyRead, this, &ClientSocket::readClient);
    setReadBufferSize(kReadBufferSize);
    setSocketDescriptor(socketDescriptor);
    peer = connectionlog::endpoint(peerAddress(), peerPort());
}

void ClientSocket::readClient() {}

int ClientSocket::writeSocketBlock(const unsigned char* Buf, int iLen)
{
    return socketblock::write(*this, reinterpret_cast<const char*>(Buf), iLen);
}

int ClientSocket::readSocketBlock(unsigned char* Buf, int maxLen)
{
    return socketblock::read(*this, reinterpret_cast<char*>(Buf), maxLen, lastReadLength);
}
