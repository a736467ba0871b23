#include "platform/socket_watch.h"

// Enabled only once the object is whole: the loop learns of it as a SocketWatch, not as the
// plain notifier a base constructor would register.
SocketWatch::SocketWatch(std::intptr_t socket, Type type, std::function<void()> handler, QObject* parent)
    : QSocketNotifier(type, parent), handler(std::move(handler))
{
    connect(this, &QSocketNotifier::activated, this, [this] { this->handler(); });
    setSocket(qintptr(socket));
    setEnabled(true);
}
