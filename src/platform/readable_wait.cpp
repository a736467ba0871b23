#include "platform/readable_wait.h"

namespace socketwait {

Readiness waitReadable(NativeSocket socket)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Readiness readiness = awaitReadable(socket, kWaitMs);
        if (readiness != Readiness::Nothing)
            return readiness;
    }
    return Readiness::Nothing;
}

}  // namespace socketwait
