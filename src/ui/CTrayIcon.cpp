/*
 * Keeps one CNotifyIconData block and sends it to the shell to swap the main window for a tray
 * icon and back. Init fills the block, HideToTray adds the icon and hides the window, and
 * OnTrayNotify and DropIcon do the reverse. NIF_ICON and NIF_MESSAGE in uFlags tell whether hiding
 * is possible, and m_bShown whether the icon was added.
 */
#include "ui/CTrayIcon.h"

#include <QWidget>

#include <cstring>

CTrayIcon::CTrayIcon(CTrayShell& shell) : m_shell(shell) {
    m_nid.cbSize = CNotifyIconData::BLOCK_SIZE;
}

CTrayIcon::~CTrayIcon() {
    if (m_bShown) {
        m_shell.Shell_NotifyIconA(CTrayShell::NIM_DELETE, m_nid);
    }
}

void CTrayIcon::CopyText(char* field, std::size_t size, const char* text) {
    std::size_t length = 0;
    // One byte is held back for the terminator: with a 64-byte field the loop stops at 63.
    while (text != nullptr && length + 1 < size && text[length] != '\0') {
        ++length;
    }
    if (length > 0) {
        std::memcpy(field, text, length);
    }
    std::memset(field + length, 0, size - length);
}

bool CTrayIcon::Init(QWidget* window, unsigned iconId, unsigned message, const char* tip) {
    // The window is set first because SetIcon falls back to DropIcon when the icon does not load,
    // and that restores the window through hWnd.
    m_nid.hWnd = window;
    SetIcon(iconId);
    m_nid.uFlags |= NIF_MESSAGE;
    m_nid.uCallbackMessage = message;
    SetTip(tip, false);
    return (m_nid.uFlags & (NIF_ICON | NIF_MESSAGE)) == (NIF_ICON | NIF_MESSAGE);
}

void CTrayIcon::SetIcon(unsigned id) {
    m_nid.hIcon = QIcon(); // the held icon is released
    const QIcon icon = m_shell.LoadIconA(id);
    if (!icon.isNull()) {
        m_nid.uFlags |= NIF_ICON;
        if (m_bShown) {
            // The old icon is removed while uID still holds its number; only then does the block
            // take the new one.
            m_shell.Shell_NotifyIconA(CTrayShell::NIM_DELETE, m_nid);
            m_nid.hIcon = icon;
            m_nid.uID = id;
            // If the new icon is refused, the user would have nothing to click, so the hidden
            // window is brought back.
            if (!m_shell.Shell_NotifyIconA(CTrayShell::NIM_ADD, m_nid)) {
                DropIcon();
            }
        } else {
            m_nid.uID = id;
            m_nid.hIcon = icon;
        }
        return;
    }
    DropIcon(); // no icon: hiding is refused from now on, a hidden window comes back
}

void CTrayIcon::SetTip(const char* text, bool update) {
    CopyText(m_nid.szTip, sizeof m_nid.szTip, text);
    if (m_nid.szTip[0] != '\0') {
        m_nid.uFlags |= NIF_TIP;
    } else {
        m_nid.uFlags &= ~NIF_TIP;
    }
    if (update) {
        m_shell.Shell_NotifyIconA(CTrayShell::NIM_MODIFY, m_nid);
    }
}

void CTrayIcon::ShowBalloon(const char* title, const char* text) {
    CopyText(m_nid.szInfoTitle, sizeof m_nid.szInfoTitle, title);
    CopyText(m_nid.szInfo, sizeof m_nid.szInfo, text);
    m_nid.uFlags |= NIF_INFO;
    m_nid.uTimeout = BALLOON_TIMEOUT_MS;
    m_nid.dwInfoFlags = 0;
    m_shell.Shell_NotifyIconA(CTrayShell::NIM_MODIFY, m_nid);
    m_nid.uFlags &= ~NIF_INFO; // a later change of the icon must not repeat the balloon
}

bool CTrayIcon::HideToTray() {
    if (!m_bShown && (m_nid.uFlags & (NIF_ICON | NIF_MESSAGE)) == (NIF_ICON | NIF_MESSAGE)) {
        // The window is hidden only after the shell took the icon, so it cannot vanish with no way
        // back.
        m_bShown = m_shell.Shell_NotifyIconA(CTrayShell::NIM_ADD, m_nid) ? 1 : 0;
        if (m_bShown) {
            ShowWindow(false);
        }
    }
    return m_bShown != 0;
}

std::intptr_t CTrayIcon::OnTrayNotify(std::uintptr_t, std::intptr_t lParam) {
    if (lParam != WM_LBUTTONDBLCLK) {
        return -1;
    }
    // With no icon shown, no removal is sent, but the window is still restored and raised.
    if (m_bShown) {
        m_shell.Shell_NotifyIconA(CTrayShell::NIM_DELETE, m_nid);
    }
    m_bShown = 0;
    return ShowWindow(true) ? 1 : 0;
}

void CTrayIcon::DropIcon() {
    m_nid.uID = 0;
    m_nid.uFlags &= ~NIF_ICON;
    if (m_bShown) {
        m_shell.Shell_NotifyIconA(CTrayShell::NIM_DELETE, m_nid);
    }
    m_bShown = 0;
    ShowWindow(true);
}

bool CTrayIcon::ShowWindow(bool restore) {
    QWidget* window = m_nid.hWnd;
    if (window == nullptr) {
        return false;
    }
    // Visibility is read before the change, since the result describes the earlier state.
    const bool wasVisible = window->isVisible();
    if (!restore) {
        window->hide();
        return wasVisible;
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
    return wasVisible;
}
