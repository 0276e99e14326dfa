#include "app/CSingleInstance.h"

#include "platform/CInstanceLock.h"

#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcInstance, "ringtrace.instance", QtWarningMsg)

// How long a later start waits for each step of the hand-over. The first instance's socket
// accepts at once (the kernel queues the connection), so this only bounds a broken peer.
constexpr int kHandOverTimeoutMs = 2000;
constexpr qint64 kLongestRequest = 64;

} // namespace

CSingleInstance::CSingleInstance(const std::string& applicationName) {
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtimeDir.isEmpty()) {
        qCInfo(lcInstance) << "no runtime directory; running without the instance rule";
        m_bFirst = true;
        return;
    }
    const QString name = QString::fromStdString(applicationName);
    m_lockPath = runtimeDir + u'/' + name + ".lock";
    m_socketPath = runtimeDir + u'/' + name + ".socket";

    // Close-on-exec, so that a program we start (the help viewer) never inherits the lock.
    const CInstanceLock::ETake taken = m_lock.Take(QFile::encodeName(m_lockPath).toStdString());
    if (taken == CInstanceLock::ETake::CannotOpen) {
        qCInfo(lcInstance) << "cannot open" << m_lockPath << "; running without the instance rule";
        m_bFirst = true;
        return;
    }
    if (taken == CInstanceLock::ETake::Held) {
        m_bFirst = true;
        qCInfo(lcInstance) << "first instance";
        return;
    }
    // Busy: another instance holds it. Any other failure: run, but never touch the socket.
    m_bFirst = taken != CInstanceLock::ETake::Busy;
    qCInfo(lcInstance) << (m_bFirst ? "cannot lock; running without the instance rule"
                                    : "another instance runs");
}

CSingleInstance::~CSingleInstance() {
    m_server.close(); // the lock goes after, with the member
}

bool CSingleInstance::Listen() {
    if (!m_lock.IsHeld()) {
        return false;
    }
    // Only the lock holder gets here, so a socket file left on disk is a dead instance's.
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection,
            Qt::UniqueConnection);
    const bool listening = m_server.listen(m_socketPath);
    qCInfo(lcInstance) << (listening ? "window ready, listening on" : "cannot listen on")
                       << m_socketPath;
    return listening;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* peer = m_server.nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const auto readRequest = [this, peer] {
            while (peer->canReadLine()) {
                if (peer->readLine(kLongestRequest) == kRestoreRequest) {
                    qCInfo(lcInstance) << "restore request received";
                    emit RestoreRequested();
                }
            }
            if (peer->bytesAvailable() >= kLongestRequest) {
                peer->abort(); // not one of ours
            }
        };
        connect(peer, &QLocalSocket::readyRead, this, readRequest);
        readRequest(); // bytes that came with the connection
    }
}

bool CSingleInstance::RequestRestore() const {
    if (m_bFirst || m_socketPath.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kHandOverTimeoutMs)) {
        qCInfo(lcInstance) << "the first instance's window is not ready; ending quietly";
        return false;
    }
    socket.write(kRestoreRequest);
    const bool sent = socket.waitForBytesWritten(kHandOverTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kHandOverTimeoutMs);
    }
    qCInfo(lcInstance) << (sent ? "restore request sent" : "restore request not sent");
    return sent;
}
