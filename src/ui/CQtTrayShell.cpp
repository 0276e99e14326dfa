/*
 * Carries out tray requests on a QSystemTrayIcon that exists from a successful NIM_ADD until
 * NIM_DELETE. Activations of the icon are posted to the window named in the add, as the callback
 * message given there. Balloons go to m_notifier, which holds ShowOwnBalloon as a callback for
 * showing them in a window of the program's own.
 */
#include "ui/CQtTrayShell.h"

#include "platform/Cp1251.h"
#include "ui/CTrayIcon.h"
#include "ui/CWindowMessage.h"
#include "ui/Resources.h"

#include <QCoreApplication>
#include <QWidget>

#ifdef RINGTRACE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

namespace {

QString FieldText(const char* field) {
    return QString::fromStdString(Cp1251ToUtf8(field));
}

// On a desktop whose status icons go over D-Bus (a StatusNotifierWatcher runs), the host sends
// a plain activation for a click and never a double-click.
bool IconsGoOverDBus() {
#ifdef RINGTRACE_HAVE_DBUS
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() != nullptr &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
#else
    return false;
#endif
}

} // namespace

// The callback uses m_pBalloon and m_pIcon. m_notifier is declared after both, so it is destroyed
// first, while they still exist.
CQtTrayShell::CQtTrayShell()
    : m_notifier([this](const QString& title, const QString& text, int timeoutMs) {
          ShowOwnBalloon(title, text, timeoutMs);
      }) {}

CQtTrayShell::~CQtTrayShell() = default;

QIcon CQtTrayShell::LoadIconA(unsigned id) {
    return LoadIconResource(id);
}

bool CQtTrayShell::Shell_NotifyIconA(EMessage message, const CNotifyIconData& data) {
    switch (message) {
    case NIM_ADD:
        if (m_pIcon || !QSystemTrayIcon::isSystemTrayAvailable() || !(data.uFlags & NIF_ICON)) {
            return false;
        }
        m_pIcon = std::make_unique<QSystemTrayIcon>();
        // The window, number and message are kept from the add; a later NIM_MODIFY changes only
        // the icon picture and the tip.
        m_pWindow = data.hWnd;
        m_uID = data.uID;
        m_uCallbackMessage = data.uCallbackMessage;
        connect(m_pIcon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A single click (Trigger) restores only where icons go over D-Bus; elsewhere
                    // it takes a double-click.
                    const bool restore = reason == QSystemTrayIcon::DoubleClick ||
                                         (reason == QSystemTrayIcon::Trigger && IconsGoOverDBus());
                    if (restore && m_pWindow && (m_uCallbackMessage != 0)) {
                        // The message is posted rather than handled here because
                        // CTrayIcon::OnTrayNotify answers it with NIM_DELETE, which would destroy
                        // m_pIcon inside its own signal.
                        PostWindowMessage(m_pWindow, m_uCallbackMessage, m_uID,
                                          CTrayIcon::WM_LBUTTONDBLCLK);
                    }
                });
        Apply(data);
        m_pIcon->show();
        return true;
    case NIM_MODIFY:
        // The balloon comes before the icon check, so it is shown even with no icon added,
        // although the request then returns false.
        if (data.uFlags & NIF_INFO) {
            ShowBalloon(FieldText(data.szInfoTitle), FieldText(data.szInfo),
                        static_cast<int>(data.uTimeout));
        }
        if (!m_pIcon) {
            return false;
        }
        Apply(data);
        return true;
    case NIM_DELETE:
        if (!m_pIcon) {
            return false;
        }
        m_pIcon->hide();
        m_pIcon.reset();
        return true;
    }
    return false;
}

void CQtTrayShell::Apply(const CNotifyIconData& data) {
    if (data.uFlags & NIF_ICON) {
        m_pIcon->setIcon(data.hIcon);
    }
    // Without NIF_TIP the tip is cleared, whereas without NIF_ICON the old picture stays.
    m_pIcon->setToolTip((data.uFlags & NIF_TIP) ? FieldText(data.szTip) : QString());
}

void CQtTrayShell::ShowBalloon(const QString& title, const QString& text, int timeoutMs) {
    m_notifier.Notify(QCoreApplication::applicationName(), title, text, timeoutMs);
}

void CQtTrayShell::ShowOwnBalloon(const QString& title, const QString& text, int timeoutMs) {
    if (!m_pBalloon) {
        m_pBalloon = std::make_unique<CBalloonWindow>();
    }
    // With no icon to point at, the balloon window gets an empty rectangle.
    m_pBalloon->ShowMessage(title, text, timeoutMs, m_pIcon ? m_pIcon->geometry() : QRect());
}
