#pragma once
// A shell that keeps a copy of every operation, for checking what is sent. It accepts them all
// unless told otherwise (a desktop whose tray has not appeared yet).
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
        return accepting;
    }

    std::vector<Call> calls;
    bool accepting = true;
};
