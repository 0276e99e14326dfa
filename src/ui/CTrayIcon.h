// The program in the notification area. While capture is on, minimising hides the main window
// and shows this icon instead; a left double-click on it (or the same notification from a
// later start of the program) restores the window and removes the icon. While the window is
// hidden here, each call is announced by a balloon. The icon is in the area only while the
// window is hidden.
#pragma once

#include "ui/CNotifyIconData.h"
#include "ui/CTrayShell.h"

#include <cstdint>

class QWidget;

class CTrayIcon {
public:
    // A left double-click on the icon, as the callback message's lParam.
    static constexpr std::intptr_t WM_LBUTTONDBLCLK = 0x0203;
    static constexpr std::uint32_t BALLOON_TIMEOUT_MS = 10000;

    // shell: where every request goes; it must outlive the icon.
    explicit CTrayIcon(CTrayShell& shell);
    // Removes the icon from the area if it is shown.
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // window: the window that HideToTray hides and the others restore, and that gets message
    // (with wParam the icon number and lParam the mouse event) from the icon. True when both
    // an icon and the callback message are set.
    bool Init(QWidget* window, unsigned iconId, unsigned message, const char* tip);
    // Adds the icon and hides the window, unless shown already. Returns IsShown afterwards; a
    // refused icon leaves the window as it was.
    bool HideToTray();
    // The icon's callback: a left double-click removes the icon and restores the window (the
    // result says whether the window had been visible); anything else returns -1.
    std::intptr_t OnTrayNotify(std::uintptr_t wParam, std::intptr_t lParam);
    // Shows a balloon on the icon for 10 seconds; texts are cut to 63 and 255 characters.
    void ShowBalloon(const char* title, const char* text);
    bool IsShown() const { return m_bShown != 0; }

    // Loads icon id and puts it in place of the held one (on the shown icon too); an icon that
    // does not load makes hiding impossible and restores a hidden window.
    void SetIcon(unsigned id);
    // Sets the tip (cut to 127 characters); update: send it to the shown icon at once.
    void SetTip(const char* text, bool update);
    // Gives up the icon: removes it, restores the window.
    void DropIcon();

    // The block as it stands, for a look from outside.
    const CNotifyIconData& Data() const { return m_nid; }

    // Copies text into a field of size bytes: up to the first NUL or size - 1 characters,
    // always terminated, zero-filled behind; null counts as empty.
    static void CopyText(char* field, std::size_t size, const char* text);

private:
    // The window's ShowWindow: hide, or restore (shown, normal size, raised); returns whether
    // the window had been visible.
    bool ShowWindow(bool restore);

    std::int32_t m_bShown = 0;
    CNotifyIconData m_nid;
    CTrayShell& m_shell;
};
