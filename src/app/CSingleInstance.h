// One running instance per user: the first start holds a per-user lock, and once its window is
// ready it listens on a local socket through which a later start asks it to restore its window.
// The lock is an flock on a file in the user's runtime directory ($XDG_RUNTIME_DIR): the kernel
// drops it when the holder ends in any way (exit, crash, SIGKILL), so the rule never goes stale.
// A later start that finds the lock held but nobody listening (the first window is not ready
// yet) sends nothing.
//
// Set QT_LOGGING_RULES="ringtrace.instance.info=true" to see each start's decision on stderr.
#pragma once

#include "platform/CInstanceLock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <string>

class CSingleInstance : public QObject {
    Q_OBJECT

public:
    // Takes the lock when it is free. applicationName (UTF-8) names the lock and the socket.
    explicit CSingleInstance(const std::string& applicationName);
    // Stops listening, then releases the lock.
    ~CSingleInstance() override;
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True for the first instance (the lock is ours), and also when no lock can be had for any
    // reason but another instance holding it: the program then runs rather than not at all,
    // and takes no part in hand-overs.
    bool IsFirst() const { return m_bFirst; }

    // The first instance, once its window can be restored: accepts requests from later starts.
    // False when the socket cannot be set up (later starts then end without a hand-over).
    bool Listen();

    // A later start: asks the first instance to restore its window. False when the first
    // instance does not listen (yet); nothing is sent then.
    bool RequestRestore() const;

    const QString& GetLockPath() const { return m_lockPath; }
    const QString& GetSocketPath() const { return m_socketPath; }

    // What a later start sends, one line.
    static constexpr const char* kRestoreRequest = "RESTORE\n";

signals:
    // A later start asked for the window; delivered through the event loop.
    void RestoreRequested();

private:
    void OnNewConnection();

    QString m_lockPath;
    QString m_socketPath;
    CInstanceLock m_lock;
    bool m_bFirst = false;
    QLocalServer m_server;
};
