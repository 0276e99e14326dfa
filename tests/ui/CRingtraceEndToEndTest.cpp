// The real ringtrace program, started hidden ("-h") on settings of its own that map a COM name
// to a pty which ringtrace-cli simulate plays a call into: the call reaches the log file on
// disk while the program runs, and a SIGTERM ends the program as its close box does.
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ui_test;

namespace {

// Generous: a loaded machine or a sanitizer build may take many times the usual second.
constexpr int kTimeoutMs = 30000;

} // namespace

class CRingtraceEndToEndTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;

    QString Path(const char* name) const { return m_dir.path() + '/' + name; }

    // Runs ringtrace-cli to its end with the test's settings; its exit code.
    int Cli(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess cli;
        cli.setProcessEnvironment(m_environment);
        cli.setProcessChannelMode(QProcess::MergedChannels);
        cli.start(RINGTRACE_CLI, arguments);
        if (!cli.waitForFinished(kTimeoutMs)) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        if (output != nullptr) {
            *output = cli.readAll();
        }
        return cli.exitCode();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(Path("config")));
        QVERIFY(QDir().mkpath(Path("runtime")));
        QVERIFY(QFile::setPermissions(Path("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("XDG_CONFIG_HOME", Path("config"));
        m_environment.insert("XDG_RUNTIME_DIR", Path("runtime"));
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_environment.remove("DBUS_SESSION_BUS_ADDRESS");
    }

    void hiddenStartLogsACallFromTheLine() {
        const QString line = Path("line");
        const QString log = Path("calls.fsk");

        // The line: a pty that plays one call once the program has opened it.
        QProcess simulator;
        simulator.setProcessEnvironment(m_environment);
        simulator.start(RINGTRACE_CLI, {"simulate", "--pty", "--link", line, "--number",
                                        "84951234567", "--date", "03091742", "--linger", "2000"});
        QVERIFY(simulator.waitForStarted(kTimeoutMs));
        QVERIFY(simulator.waitForReadyRead(kTimeoutMs)); // the pty's path: the link exists now
        QVERIFY(QFile::exists(line));

        // The settings: COM7 is that pty, the port and the log of the program.
        QByteArray output;
        QCOMPARE(Cli({"ports", "map", "COM7", line}, &output), 0);
        {
            QSettings settings(Path("config") + "/ringtrace/ringtrace.ini", QSettings::IniFormat);
            settings.beginGroup("Settings");
            settings.setValue("COM port", "COM7");
            settings.setValue("Log file", log);
            settings.endGroup();
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }

        QProcess program;
        program.setProcessEnvironment(m_environment);
        program.setWorkingDirectory(m_dir.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(RINGTRACE_APP, {"-h"});
        QVERIFY(program.waitForStarted(kTimeoutMs));

        // The call reaches the log on disk while the program runs.
        std::vector<CCallRec> stored;
        const QDeadlineTimer deadline(kTimeoutMs);
        while (stored.empty() && !deadline.hasExpired() && program.state() == QProcess::Running) {
            QTest::qWait(100);
            stored = ReadLog(log.toStdString(), CClock::System());
        }
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(stored[0].GetDisplay(), std::string("84951234567"));
        QCOMPARE(stored[0].GetStatus(), CALL_RECEIVED);

        // A SIGTERM ends it as the close box does: the port is given back, settings kept.
        program.terminate();
        QVERIFY(program.waitForFinished(kTimeoutMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(simulator.waitForFinished(kTimeoutMs));
        QSettings settings(Path("config") + "/ringtrace/ringtrace.ini", QSettings::IniFormat);
        QCOMPARE(settings.value("Settings/COM port").toString(), QString("COM7"));
        QCOMPARE(settings.value("Settings/Log file").toString(), log);
        QCOMPARE(ReadLog(log.toStdString(), CClock::System()).size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(CRingtraceEndToEndTest)

#include "CRingtraceEndToEndTest.moc"
