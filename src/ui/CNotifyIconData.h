// The notification-area icon's block as the tray icon keeps it between requests and hands it to
// the shell with each one. Texts are cp1251, NUL-terminated in their fixed fields.
#pragma once

#include <QIcon>

#include <cstdint>

class QWidget;

// Which fields of the block a request carries.
inline constexpr std::uint32_t NIF_MESSAGE = 0x01;
inline constexpr std::uint32_t NIF_ICON = 0x02;
inline constexpr std::uint32_t NIF_TIP = 0x04;
inline constexpr std::uint32_t NIF_INFO = 0x10;

struct CNotifyIconData {
    static constexpr std::uint32_t BLOCK_SIZE = 488; // the size of the shell's published form

    std::uint32_t cbSize = 0;
    QWidget* hWnd = nullptr; // the window the icon stands for; it gets the callback message
    std::uint32_t uID = 0;   // the icon's resource number; 0 when no icon is held
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    QIcon hIcon;
    char szTip[128] = {};
    std::uint32_t dwState = 0;
    std::uint32_t dwStateMask = 0;
    char szInfo[256] = {};
    std::uint32_t uTimeout = 0; // of a balloon, in milliseconds
    char szInfoTitle[64] = {};
    std::uint32_t dwInfoFlags = 0; // 0: no icon in the balloon
};
