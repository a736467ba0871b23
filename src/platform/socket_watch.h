#pragma once
// A socket notifier with a handler of its own, for the connections the drivers poll. On the
// drivers' own event loop the loop calls the handler straight from the pass that found the
// socket ready: no event is sent and no signal emitted, so event filters never see it. Under
// Qt's dispatchers the notifier's activated signal calls the handler. Either way it runs on the
// loop's thread, once a pass while the socket is ready and the watch enabled.
#include <QSocketNotifier>
#include <cstdint>
#include <functional>

class SocketWatch : public QSocketNotifier {
    Q_OBJECT
public:
    // Enabled from the start.
    SocketWatch(std::intptr_t socket, Type type, std::function<void()> handler, QObject* parent);

    void ready() { handler(); }  // the own loop's call

private:
    std::function<void()> handler;
};
