/*
 * Provides window messages within the process: a window is a procedure in a table, and sending a
 * message calls it directly, before the send returns. Message names get numbers from a second
 * table that only grows.
 */
#include "desktop/window_messages.h"

#include <QByteArray>
#include <QHash>

namespace {

constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;

HandleTable<WindowProcedure>& windows()
{
    static HandleTable<WindowProcedure> table;
    return table;
}

}  // namespace

std::uint32_t registerWindowMessage(const char* name)
{
    static QHash<QByteArray, std::uint32_t> registered;
    const QByteArray key(name);
    const auto found = registered.constFind(key);
    if (found != registered.constEnd())
        return *found;
    // The size before the insertion is the next free offset: the first name gets 0xC000, the
    // second 0xC001. Removing names would make numbers repeat.
    const std::uint32_t number = kFirstRegisteredMessage + std::uint32_t(registered.size());
    registered.insert(key, number);
    return number;
}

NativeHandle createWindowHandle(WindowProcedure procedure)
{
    return windows().issue(std::move(procedure));
}

void destroyWindowHandle(NativeHandle window)
{
    windows().release(window);
}

bool sendWindowMessage(NativeHandle window, const NativeMessage& message)
{
    const WindowProcedure* procedure = windows().find(window);
    if (!procedure)
        return false;
    // A copy, so that a handler may destroy its own window while it runs.
    const WindowProcedure call = *procedure;
    return call(message);
}
