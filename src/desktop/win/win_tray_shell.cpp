#include "desktop/win/win_tray_shell.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>

#include "desktop/win/native_handles.h"

static_assert(DWORD(NotifyOperation::Add) == NIM_ADD && DWORD(NotifyOperation::Modify) == NIM_MODIFY &&
                  DWORD(NotifyOperation::Delete) == NIM_DELETE,
              "the shell's operation numbers");
static_assert(NotifyIconData::Message == NIF_MESSAGE && NotifyIconData::Icon == NIF_ICON &&
                  NotifyIconData::Tip == NIF_TIP,
              "the shell's flag bits");

TrayShell& systemTrayShell()
{
    static WinTrayShell shell;
    return shell;
}

// The record in the shell's first form, with handles of full width and the tip, which comes in
// the local 8-bit encoding, in UTF-16. The shell refuses to add an entry it has already (as when
// "TaskbarCreated" comes without a restart, after a change of display settings): the entry is
// then brought up to date instead, and counts as added.
bool WinTrayShell::notifyIcon(NotifyOperation operation, const NotifyIconData& data)
{
    NOTIFYICONDATAW record{};
    record.cbSize = NOTIFYICONDATAW_V1_SIZE;
    record.hWnd = systemHandle<HWND>(data.hWnd);
    record.uID = data.uID;
    record.uFlags = data.uFlags;
    record.uCallbackMessage = data.uCallbackMessage;
    record.hIcon = systemHandle<HICON>(data.hIcon);
    const int tipBytes = int(strnlen(data.szTip, NotifyIconData::kTipSize - 1));
    MultiByteToWideChar(CP_ACP, 0, data.szTip, tipBytes, record.szTip, NotifyIconData::kTipSize - 1);
    return Shell_NotifyIconW(DWORD(operation), &record) ||
           (operation == NotifyOperation::Add && Shell_NotifyIconW(NIM_MODIFY, &record));
}
