#pragma once
// The layer's 32-bit handles and the system's own. Window, icon and bitmap handles hold 32
// significant bits on 64-bit Windows and are sign-extended back.
#include <cstdint>

#include "desktop/native_handle.h"

template <typename Handle>
Handle systemHandle(NativeHandle handle)
{
    return reinterpret_cast<Handle>(std::intptr_t(std::int32_t(handle)));
}

template <typename Handle>
NativeHandle layerHandle(Handle handle)
{
    return NativeHandle(reinterpret_cast<std::uintptr_t>(handle));
}
