// The shell's side of the notification area: every request of the tray icon goes through it
// (Shell_NotifyIconA), and so does the loading of the icon. The program uses the desktop's
// status icon (CQtTrayShell); tests put a recorder in its place.
#pragma once

#include "ui/CNotifyIconData.h"

#include <QIcon>

class CTrayShell {
public:
    enum EMessage : unsigned { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };

    virtual ~CTrayShell() = default;

    // Adds, changes or removes the icon that the block names (window and uID); NIF_INFO in a
    // change shows the balloon. True when the shell carried the request out.
    virtual bool Shell_NotifyIconA(EMessage message, const CNotifyIconData& data) = 0;

    // The icon with that resource number; a null icon when it does not load.
    virtual QIcon LoadIconA(unsigned id) = 0;
};
