/*
 * Counts handles up from 1 without locking, so callers share one thread.
 */
#include "desktop/native_handle.h"

NativeHandle nextNativeHandle()
{
    static NativeHandle last = 0;
    return ++last;
}
