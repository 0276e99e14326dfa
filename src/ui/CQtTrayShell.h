// The shell of the desktop: the tray icon as the desktop's status icon (QSystemTrayIcon), its
// clicks turned into the callback message of the block, and its balloon sent to the desktop's
// notification service, or shown in a balloon window of the program's own where no service
// runs. A desktop without a notification area refuses the icon.
#pragma once

#include "ui/CBalloonWindow.h"
#include "ui/CDesktopNotifier.h"
#include "ui/CTrayShell.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class CQtTrayShell : public QObject, public CTrayShell {
    Q_OBJECT

public:
    CQtTrayShell();
    ~CQtTrayShell() override;

    bool Shell_NotifyIconA(EMessage message, const CNotifyIconData& data) override;
    QIcon LoadIconA(unsigned id) override;

    // The balloon: through the notification service, else the own window.
    void ShowBalloon(const QString& title, const QString& text, int timeoutMs);
    // The own balloon window, once one was shown.
    CBalloonWindow* BalloonWindow() const { return m_pBalloon.get(); }

private:
    void Apply(const CNotifyIconData& data);
    void ShowOwnBalloon(const QString& title, const QString& text, int timeoutMs);

    std::unique_ptr<QSystemTrayIcon> m_pIcon; // while an icon is added
    QPointer<QWidget> m_pWindow;              // the window the icon notifies
    unsigned m_uID = 0;
    unsigned m_uCallbackMessage = 0;
    std::unique_ptr<CBalloonWindow> m_pBalloon;
    CDesktopNotifier m_notifier;
};
