#pragma once
// Handles of the notification layer, 0 meaning "none". On Windows they are the system's own
// window, icon and bitmap handles, which hold 32 significant bits. The Linux side keeps the objects
// itself behind small numbers from nextNativeHandle(), never issuing a number twice in a process.
#include <cstdint>
#include <map>
#include <utility>

using NativeHandle = std::uint32_t;

NativeHandle nextNativeHandle();

// The Linux side's objects of one kind behind their handles. Used on the event-loop thread only.
template <typename T>
class HandleTable {
public:
    NativeHandle issue(T object)
    {
        const NativeHandle handle = nextNativeHandle();
        objects.emplace(handle, std::move(object));
        return handle;
    }
    T* find(NativeHandle handle)
    {
        const auto found = objects.find(handle);
        return found == objects.end() ? nullptr : &found->second;
    }
    bool release(NativeHandle handle) { return objects.erase(handle) > 0; }

private:
    std::map<NativeHandle, T> objects;
};
