#pragma once
// A shell that accepts every operation and keeps a copy of each, for checking what is sent.
#include <vector>

#include "desktop/tray_shell.h"

class RecordingTrayShell : public TrayShell {
public:
    struct Call {
        NotifyOperation operation;
        NotifyIconData data;
    };

    bool notifyIcon(NotifyOperation operation, const NotifyIconData& data) override
    {
        calls.push_back({operation, data});
        return true;
    }

    std::vector<Call> calls;
};
