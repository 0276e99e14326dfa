// One instance per user: the lock and the hand-over within this process, then with real
// ringtrace processes: a second start hands over and ends at once, a SIGKILL leaves no stale
// rule, and a start before the first window is ready ends quietly.
#include "app/CSingleInstance.h"

#include "CRingtraceProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

class CSingleInstanceTest : public QObject {
    Q_OBJECT

private:
    static QString RuntimeDir() {
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }

private slots:
    void initTestCase() { QVERIFY(!RuntimeDir().isEmpty()); }

    // The program's files from an earlier test (a killed instance's) are gone.
    void init() {
        QFile::remove(RuntimeDir() + "/ringtrace.lock");
        QFile::remove(RuntimeDir() + "/ringtrace.socket");
    }

    void lockAdmitsOneInstanceUntilReleased() {
        auto first = std::make_unique<CSingleInstance>("lock-test");
        QVERIFY(first->IsFirst());
        {
            const CSingleInstance second("lock-test");
            QVERIFY(!second.IsFirst());
            QVERIFY(!second.RequestRestore()); // the first does not listen yet
        }
        QVERIFY(CSingleInstance("other-name").IsFirst());
        first.reset();
        QVERIFY(CSingleInstance("lock-test").IsFirst());
    }

    void restoreRequestReachesTheListener() {
        CSingleInstance first("handover-test");
        QSignalSpy restored(&first, &CSingleInstance::RestoreRequested);
        QVERIFY(first.Listen());
        const CSingleInstance second("handover-test");
        QVERIFY(second.RequestRestore());
        QVERIFY(restored.wait(CRingtraceProcess::kTimeoutMs));
        QVERIFY(second.RequestRestore());
        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 2, CRingtraceProcess::kTimeoutMs);
    }

    void onlyTheRestoreLineCounts() {
        CSingleInstance first("protocol-test");
        QSignalSpy restored(&first, &CSingleInstance::RestoreRequested);
        QVERIFY(first.Listen());
        for (const QByteArray& junk : {QByteArray("HELLO\n"), QByteArray("RESTORE"),
                                       QByteArray(4096, 'R'), QByteArray("restore\n")}) {
            QLocalSocket peer;
            peer.connectToServer(first.GetSocketPath());
            QVERIFY(peer.waitForConnected(CRingtraceProcess::kTimeoutMs));
            peer.write(junk);
            QVERIFY(peer.waitForBytesWritten(CRingtraceProcess::kTimeoutMs));
            peer.disconnectFromServer();
        }
        QTest::qWait(300);
        QCOMPARE(restored.count(), 0);
    }

    // A program started by the instance (the help viewer) must not keep the lock after the
    // instance has ended.
    void startedProgramsDoNotInheritTheLock() {
        auto first = std::make_unique<CSingleInstance>("inherit-test");
        QVERIFY(first->IsFirst());
        pid_t child = 0;
        char sleepProgram[] = "sleep";
        char seconds[] = "30";
        char* arguments[] = {sleepProgram, seconds, nullptr};
        QCOMPARE(posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
        first.reset();
        // The child drops its close-on-exec descriptors just after the spawn returns; a lock
        // it had inherited would stay held for the 30 s of its life.
        bool freed = false;
        const QDeadlineTimer deadline(5000);
        while (!(freed = CSingleInstance("inherit-test").IsFirst()) && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QVERIFY(freed);
    }

    void secondStartHandsOverAndEnds() {
        CRingtraceProcess first;
        QVERIFY(first.Start());
        QVERIFY2(first.WaitFor("window ready"), first.Output().constData());

        CRingtraceProcess second(false);
        QVERIFY(second.Start({"-h"}));
        QVERIFY2(second.WaitForExit(), second.Output().constData());
        QCOMPARE(second.Output(), QByteArray()); // no message of any kind
        QVERIFY2(first.WaitFor("restore request received"), first.Output().constData());
        QCOMPARE(first.Process().state(), QProcess::Running);
        QVERIFY(first.Signal(SIGTERM));
    }

    void killedFirstInstanceLeavesNoStaleRule() {
        {
            CRingtraceProcess killed;
            QVERIFY(killed.Start());
            QVERIFY2(killed.WaitFor("window ready"), killed.Output().constData());
            killed.Process().kill(); // SIGKILL: no clean-up of any kind
            QVERIFY(killed.Process().waitForFinished(CRingtraceProcess::kTimeoutMs));
        }
        QVERIFY(QFileInfo::exists(RuntimeDir() + "/ringtrace.socket")); // left behind

        CRingtraceProcess next;
        QVERIFY(next.Start());
        QVERIFY2(next.WaitFor("first instance"), next.Output().constData());
        QVERIFY2(next.WaitFor("window ready"), next.Output().constData());

        CRingtraceProcess later(false);
        QVERIFY(later.Start());
        QVERIFY(later.WaitForExit());
        QVERIFY2(next.WaitFor("restore request received"), next.Output().constData());
        QVERIFY(next.Signal(SIGTERM));
    }

    void startBeforeTheFirstWindowIsReadyEndsQuietly() {
        // This test holds the lock as a first instance whose window is not ready yet.
        CSingleInstance first("ringtrace");
        QVERIFY(first.IsFirst());
        QSignalSpy restored(&first, &CSingleInstance::RestoreRequested);

        CRingtraceProcess early(false);
        QVERIFY(early.Start());
        QVERIFY2(early.WaitForExit(), early.Output().constData());
        QCOMPARE(early.Output(), QByteArray());

        // Once the window is ready, the next start reaches it; the early one sent nothing.
        QVERIFY(first.Listen());
        QTest::qWait(200);
        QCOMPARE(restored.count(), 0);
        CRingtraceProcess later(false);
        QVERIFY(later.Start());
        QVERIFY(later.WaitForExit());
        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, CRingtraceProcess::kTimeoutMs);
    }
};

QTEST_GUILESS_MAIN(CSingleInstanceTest)

#include "CSingleInstanceTest.moc"
