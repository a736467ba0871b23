/*
 * Keeps a stack of requests with room for each unit and register type; filling the newest uncovers
 * the one opened before it.
 */
#include "config/open_requests.h"

int OpenRequests::newest(qint32 id, RegCode reg) const
{
    const auto found = positions.constFind(key(id, reg));
    return found == positions.constEnd() || found->isEmpty() ? -1 : found->constLast();
}

void OpenRequests::opened(qint32 id, RegCode reg, int position)
{
    positions[key(id, reg)] << position;
}

void OpenRequests::filled(qint32 id, RegCode reg)
{
    // Needs an earlier newest() that gave a position, since removeLast() must not meet an empty
    // list.
    positions[key(id, reg)].removeLast();
}
