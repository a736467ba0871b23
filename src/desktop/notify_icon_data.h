#pragma once
// The notification-area record in its first, 88-byte form, and the operations that take it.
#include <cstdint>

#include "desktop/native_handle.h"

enum class NotifyOperation : std::uint32_t { Add = 0, Modify = 1, Delete = 2 };

struct NotifyIconData {
    static constexpr std::uint32_t kSize = 88;
    static constexpr int kTipSize = 64;
    enum Flag : std::uint32_t { Message = 1, Icon = 2, Tip = 4 };

    std::uint32_t cbSize = 0;
    NativeHandle hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    NativeHandle hIcon = 0;
    char szTip[kTipSize] = {};
};
static_assert(sizeof(NotifyIconData) == NotifyIconData::kSize, "the record is 88 bytes");
