// What a window's flags ask of its title bar, for the tests of the two windows' templates.
#pragma once

#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace ui_test {

// The window's type, then by name each title-bar hint that flags hold, in a fixed order.
inline QStringList TitleBar(Qt::WindowFlags flags) {
    QStringList parts{(flags & Qt::WindowType_Mask) == Qt::Dialog   ? "dialog"
                      : (flags & Qt::WindowType_Mask) == Qt::Window ? "window"
                                                                    : "other"};
    const std::pair<Qt::WindowType, const char*> hints[] = {
        {Qt::CustomizeWindowHint, "customised"},    {Qt::WindowTitleHint, "title"},
        {Qt::WindowSystemMenuHint, "window menu"},  {Qt::WindowMinimizeButtonHint, "minimise"},
        {Qt::WindowMaximizeButtonHint, "maximise"}, {Qt::WindowCloseButtonHint, "close"},
        {Qt::WindowContextHelpButtonHint, "help"},  {Qt::WindowStaysOnTopHint, "on top"},
    };
    for (const auto& [hint, name] : hints) {
        if (flags.testFlag(hint)) {
            parts << name;
        }
    }
    return parts;
}

// The title bar as a shown widget asks for it and as its native window hands it on to the
// window manager; a mismatch is reported as such.
inline QStringList TitleBarOf(const QWidget& shown) {
    const QStringList asked = TitleBar(shown.windowFlags());
    if (shown.windowHandle() == nullptr || TitleBar(shown.windowHandle()->flags()) != asked) {
        return {"native window differs"};
    }
    return asked;
}

} // namespace ui_test
