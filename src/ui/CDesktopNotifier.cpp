/*
 * Shows a message through the session bus in up to two asynchronous steps: Notify first learns
 * whether the service reads markup, then Send posts the message. Both replies arrive through the
 * event loop, so the calling thread needs one running. The markup answer and the last message's id
 * are kept between calls, and a failure at either step hands the message to the fallback.
 */
#include "ui/CDesktopNotifier.h"

#ifdef RINGTRACE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#endif

#include <utility>

namespace {

#ifdef RINGTRACE_HAVE_DBUS
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage Call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}
#endif

} // namespace

CDesktopNotifier::CDesktopNotifier(CFallback fallback, QObject* parent)
    : QObject(parent), m_fallback(std::move(fallback)) {}

bool CDesktopNotifier::IsAvailable() {
#ifdef RINGTRACE_HAVE_DBUS
    return QDBusConnection::sessionBus().isConnected();
#else
    return false;
#endif
}

QString CDesktopNotifier::EscapeMarkup(const QString& text) {
    // For example, "R&D" becomes "R&amp;D", which a markup reader shows as "R&D" again.
    return text.toHtmlEscaped();
}

void CDesktopNotifier::Notify(const QString& appName, const QString& title, const QString& text,
                              int timeoutMs) {
#ifdef RINGTRACE_HAVE_DBUS
    // Without a bus the fallback runs at once, inside this call; after a failed request it runs
    // later, from the reply's handler.
    if (!IsAvailable()) {
        m_fallback(title, text, timeoutMs);
        return;
    }
    if (m_bodyMarkup.has_value()) {
        Send(appName, title, text, timeoutMs);
        return;
    }
    // Whether the service reads markup in the text decides how the text goes; asked once.
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(Call(QStringLiteral("GetCapabilities"))), this);
    // The strings are captured by value because the caller's references may be gone when the reply
    // comes. With this as context, the handler is not run once the notifier is destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, appName, title, text, timeoutMs] {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> reply = *watcher;
                if (reply.isError()) {
                    m_fallback(title, text, timeoutMs); // no service
                    return;
                }
                m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                Send(appName, title, text, timeoutMs);
            });
#else
    (void)appName;
    m_fallback(title, text, timeoutMs);
#endif
}

void CDesktopNotifier::Send(const QString& appName, const QString& title, const QString& text,
                            int timeoutMs) {
#ifdef RINGTRACE_HAVE_DBUS
    // The order and types of the arguments must match the service's Notify method. The id is 0 at
    // first, which asks for a new message.
    QDBusMessage message = Call(QStringLiteral("Notify"));
    // The title (summary) is always plain text to the service; the body only without markup.
    message << appName << m_lastId << QString() << title
            << (m_bodyMarkup.value_or(true) ? EscapeMarkup(text) : text) << QStringList()
            << QVariantMap() << timeoutMs;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, title, text, timeoutMs] {
                watcher->deleteLater();
                const QDBusPendingReply<unsigned> reply = *watcher;
                if (reply.isError()) {
                    m_bodyMarkup.reset(); // the service went away; ask again next time
                    m_fallback(title, text, timeoutMs);
                    return;
                }
                // If the service returns 7, the next message is sent with 7 and takes the place of
                // this one.
                m_lastId = reply.value();
            });
#else
    (void)appName;
    m_fallback(title, text, timeoutMs);
#endif
}
