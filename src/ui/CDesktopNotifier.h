// The desktop's notification service (org.freedesktop.Notifications on the session bus), used
// for the tray icon's balloon where one runs. Each message is sent without waiting; when no
// service answers, the fallback shows the message instead. The text goes as plain text: where
// the service reads markup, the text's markup characters are escaped.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CDesktopNotifier : public QObject {
    Q_OBJECT

public:
    // fallback: shows title and text for timeoutMs when the service does not.
    using CFallback = std::function<void(const QString& title, const QString& text, int timeoutMs)>;

    explicit CDesktopNotifier(CFallback fallback, QObject* parent = nullptr);

    // True when the build can reach a session bus at all.
    static bool IsAvailable();

    void Notify(const QString& appName, const QString& title, const QString& text, int timeoutMs);

    // The text as a service that reads markup shows it literally.
    static QString EscapeMarkup(const QString& text);

private:
    void Send(const QString& appName, const QString& title, const QString& text, int timeoutMs);

    CFallback m_fallback;
    std::optional<bool> m_bodyMarkup; // what the service said it reads; asked once
    unsigned m_lastId = 0;            // the message shown last, replaced by the next one
};
