#pragma once
// Handles of the notification layer: small numbers that stand for objects the layer keeps.
// 0 is never issued and means "none"; a number is never issued twice in a process.
#include <cstdint>
#include <map>
#include <utility>

using NativeHandle = std::uint32_t;

NativeHandle nextNativeHandle();

// The objects of one kind behind their handles. Used on the event-loop thread only.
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
