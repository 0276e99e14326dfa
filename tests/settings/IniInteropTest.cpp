// The desktop program's store (CSettingsStore over QSettings) and the command line's
// (OpenSystemProfile: the INI file without Qt) on one file: each reads what the other wrote,
// both write the same bytes, neither loses the other's entries, also when both write at once,
// and each waits for the other's lock.
#include "platform/CIniFileProfile.h"
#include "platform/SystemProfile.h"
#include "platform/posix/CPosixLockFile.h"
#include "settings/CSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

// Makes the same edits through two implementations of one INI store, compares the files byte for
// byte, and then reads each file through the other side. UseConfig points XDG_CONFIG_HOME at a
// folder of the test's own, and a store opened afterwards works on the file there, so that call
// has to come before the store is made. The lock test holds the lock file from each side in turn.
// The race test needs a second process: the same executable, started with --qt-writer, becomes the
// other writer and inherits the folder through its environment.
constexpr const char* kApp = "ringtrace";
// Entries per writer, so "Ports" holds 120 entries after the race: M0 to M59 from the test and Q0
// to Q59 from the child.
constexpr int kConcurrentEntries = 60;

// A file that cannot be opened gives a marker instead of an empty array, so a missing file never
// compares equal to an empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// The program run again as the desktop program's store: "--qt-writer N" writes the entries
// Q0..QN-1 of "Ports", each through a store of its own, once it has said "go".
int RunAsQtWriter(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // main has checked that there are three arguments, so argv[2] exists. Text that is not a
    // number gives 0, and then nothing is written.
    const int count = QByteArray(argv[2]).toInt();
    std::fputs("go\n", stdout);
    // Output to a pipe is buffered until the program ends. Without the flush the parent would see
    // "go" only after the last write, and the two writers would never overlap.
    std::fflush(stdout);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        CSettingsStore store(kApp);
        // A failed write is counted and the loop goes on. The parent learns only through the exit
        // status whether there was one.
        failures += store.WriteProfileString("Ports", "Q" + std::to_string(i), "/dev/q") ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

// QTest runs the private slots as tests. A slot named like a test with _data added supplies its
// rows, and init runs before each row, so each row starts with an empty folder.
class IniInteropTest : public QObject {
    Q_OBJECT

private:
    // The configuration folder from before the tests changed the variable. Taking the current
    // value in init instead would place the new folder inside the previous test's folder, which is
    // deleted as soon as m_root is replaced.
    QString m_base;
    std::unique_ptr<QTemporaryDir> m_root;

    // A configuration folder of its own for each store, so that no cached view of a file
    // (QSettings keeps one per process) stands between a write and the read that checks it.
    QString UseConfig(const QString& name) const {
        const QString folder = m_root->path() + '/' + name;
        QDir().mkpath(folder);
        // The variable belongs to the whole process and is inherited by a child started later,
        // which is how the race test's writer finds the same file.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
        // For "qt" this is <root>/qt/ringtrace/ringtrace.ini. Only <root>/qt has been created, so
        // a test that puts a file there without a store must make the inner folder itself.
        return folder + "/ringtrace/ringtrace.ini";
    }

private slots:
    void initTestCase() { m_base = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::tempPath()); }
    void init() {
        m_root = std::make_unique<QTemporaryDir>(m_base + "/interop-XXXXXX");
        QVERIFY(m_root->isValid());
    }

    // Each row is one entry as UTF-8 bytes, chosen for a place where INI syntax or QSettings'
    // escaping could change it.
    void eachStoreReadsTheOthersValueAndBothWriteTheSameBytes_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("port") << QByteArray("Settings") << QByteArray("COM port")
                              << QByteArray("COM5");
        QTest::newRow("log") << QByteArray("Settings") << QByteArray("Log file")
                             << QByteArray("/home/Иван/Журнал звонков.fsk");
        QTest::newRow("windows log")
            << QByteArray("Settings") << QByteArray("Log file") << QByteArray(".\\Logged.fsk");
        QTest::newRow("map") << QByteArray("Ports") << QByteArray("COM5")
                             << QByteArray("/dev/ttyUSB0");
        // An empty value must read back as empty and not as the default, which would mean that the
        // entry is missing.
        QTest::newRow("no device") << QByteArray("Ports") << QByteArray("COM9") << QByteArray();
        QTest::newRow("wav") << QByteArray("Ports") << QByteArray("COM12")
                             << QByteArray("wav:/tmp/a b.wav?standard=bell202");
        QTest::newRow("broker") << QByteArray("Mqtt") << QByteArray("Url")
                                << QByteArray("mqtts://user@127.0.0.1:8883/ring,trace");
        QTest::newRow("outer spaces")
            << QByteArray("Mqtt") << QByteArray("Topic") << QByteArray("  spaced  ");
        QTest::newRow("ini syntax") << QByteArray("Settings") << QByteArray("Log file")
                                    << QByteArray("x=y;#z [Ports] \"q\" a,b");
        // The trailing backslash must be escaped, or it would run into whatever follows the value
        // in the file.
        QTest::newRow("backslashes") << QByteArray("Settings") << QByteArray("Log file")
                                     << QByteArray("\\\\server\\share\\");
        // QSettings marks typed values with a leading @, as in @Invalid(), so a text that begins
        // with @ is stored with the sign doubled: @home becomes @@home.
        QTest::newRow("at") << QByteArray("Settings") << QByteArray("Log file")
                            << QByteArray("@home");
        QTest::newRow("at at") << QByteArray("Settings") << QByteArray("Log file")
                               << QByteArray("@@Invalid()");
        // The literal is split because \x takes every hex digit after it. The same trap exists in
        // the file: a 0 written plainly after \x1 would read back as \x10.
        QTest::newRow("controls") << QByteArray("Settings") << QByteArray("Log file")
                                  << QByteArray("tab\tline\nend\r\x01"
                                                "0f\x1b");
        // The length is given because the text contains a zero byte: a, NUL, 7 and the two bytes
        // of é make 5. The split keeps the 7 out of the octal escape.
        QTest::newRow("nul") << QByteArray("Settings") << QByteArray("Log file")
                             << QByteArray("a\0"
                                           "7é",
                                           5);
        QTest::newRow("emoji") << QByteArray("Settings") << QByteArray("Log file")
                               << QByteArray("😀 \x7f end");
        QTest::newRow("odd entry")
            << QByteArray("Ports") << QByteArray("ключ ;=%\\ 😀") << QByteArray("1");
        // A slash separates groups in QSettings keys, so this entry name could be mistaken for a
        // group.
        QTest::newRow("entry with slash")
            << QByteArray("Ports") << QByteArray("a/b") << QByteArray("2");
        QTest::newRow("odd section")
            << QByteArray("Звонки [1]") << QByteArray("k") << QByteArray("3");
        // QSettings writes keys without a group under [General], so a real group of that name has
        // to be written differently.
        QTest::newRow("section General")
            << QByteArray("General") << QByteArray("k") << QByteArray("4");
    }
    void eachStoreReadsTheOthersValueAndBothWriteTheSameBytes() {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, value);
        const std::string s = section.toStdString();
        const std::string e = entry.toStdString();
        const std::string v = value.toStdString();

        // A file of the desktop program, with other entries around the one written.
        const auto seed = [](CProfile& store) {
            // The "port" row later replaces this value, while other rows add an entry or a
            // section. Both paths of a write are covered that way.
            QVERIFY(store.WriteProfileString("Settings", "COM port", "COM3"));
            QVERIFY(store.WriteProfileString("Ports", "COM1", "/dev/ttyS0"));
            QVERIFY(store.WriteProfileString("Zeta", "last", "z"));
        };
        const QString byQt = UseConfig("qt");
        CSettingsStore qt(kApp);
        seed(qt);
        QVERIFY(qt.WriteProfileString(s, e, v));
        const QString byUs = UseConfig("us");
        const auto us = OpenSystemProfile(kApp);
        QCOMPARE(us->Location(), byUs.toStdString());
        seed(*us);
        QVERIFY(us->WriteProfileString(s, e, v));
        QCOMPARE(ReadAll(byUs), ReadAll(byQt));

        // Each reads the other's file.
        UseConfig("qt");
        // The default differs from each row's value, so an entry that was lost or could not be
        // parsed shows up as "<default>".
        QCOMPARE(OpenSystemProfile(kApp)->GetProfileString(s, e, "<default>"), v);
        UseConfig("us");
        QCOMPARE(CSettingsStore(kApp).GetProfileString(s, e, "<default>"), v);
        QCOMPARE(CSettingsStore(kApp).GetProfileString("Zeta", "last", ""), std::string("z"));

        // And the removal leaves the same file too.
        UseConfig("qt");
        QVERIFY(CSettingsStore(kApp).RemoveProfileEntry(s, e));
        UseConfig("us");
        QVERIFY(OpenSystemProfile(kApp)->RemoveProfileEntry(s, e));
        // Some rows created a section for their single entry, so this also compares what each side
        // does with a section that has become empty.
        QCOMPARE(ReadAll(byUs), ReadAll(byQt));
    }

    // One file written by QSettings is copied, each store makes the same two edits on its own
    // copy, and the results are compared as bytes and then as typed values.
    void entriesTheCommandLineDoesNotTouchAreKept() {
        // Whatever QSettings keeps in the file, of any type.
        const QString path = UseConfig("qt");
        {
            // The inner scope closes this object before the file is copied and edited.
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue("Settings/COM port", "COM5");
            settings.setValue("Settings/Log file", "/home/user/Logged.fsk");
            settings.setValue("Settings/Columns", QStringList{"Дата", "Номер, имя", "@x"});
            // The length is explicit because the fifth of the six bytes is zero.
            settings.setValue("Window/Geometry", QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6));
            settings.setValue("Window/Frame", QRect(10, 20, 640, 480));
            settings.setValue("Window/Zoom", 1.25);
            settings.setValue("Window/Visible", true);
            settings.setValue("Ports/COM7", "/dev/pts/3");
            settings.setValue("Top level", "root");
            settings.sync();
        }
        const QString copy = UseConfig("us");
        // QFile::copy does not create folders.
        QDir().mkpath(QFileInfo(copy).path());
        QVERIFY(QFile::copy(path, copy));
        UseConfig("qt");
        QVERIFY(CSettingsStore(kApp).WriteProfileString("Ports", "COM5", "/dev/ttyUSB1"));
        QVERIFY(CSettingsStore(kApp).RemoveProfileEntry("Ports", "COM7"));
        UseConfig("us");
        QVERIFY(OpenSystemProfile(kApp)->WriteProfileString("Ports", "COM5", "/dev/ttyUSB1"));
        QVERIFY(OpenSystemProfile(kApp)->RemoveProfileEntry("Ports", "COM7"));
        QCOMPARE(ReadAll(copy), ReadAll(path));

        QSettings ours(copy, QSettings::IniFormat);
        QSettings theirs(path, QSettings::IniFormat);
        QCOMPARE(ours.allKeys(), theirs.allKeys());
        for (const QString& key : theirs.allKeys()) {
            QCOMPARE(ours.value(key), theirs.value(key));
        }
        // Equal values in both files could still be equally wrong, so one is also checked against
        // what was stored.
        QCOMPARE(ours.value("Window/Frame").toRect(), QRect(10, 20, 640, 480));
        // A list reads as the desktop program's store reads it: joined with commas.
        QCOMPARE(OpenSystemProfile(kApp)->GetProfileString("Settings", "Columns", ""),
                 CSettingsStore(kApp).GetProfileString("Settings", "Columns", "other"));
        QCOMPARE(OpenSystemProfile(kApp)->GetProfileString("Window", "Geometry", "<none>"),
                 std::string("<none>"));
    }

    void eachWaitsForTheOthersLock() {
        const QString path = UseConfig("locks");
        QDir().mkpath(QFileInfo(path).path());
        // QSettings locks an INI file through this name, the file's path with ".lock" added, so
        // both sides have to use it to exclude each other.
        const QString lockPath = path + ".lock";

        // QSettings' lock, held: the command line's write waits, then gives up.
        QLockFile theirs(lockPath);
        QVERIFY(theirs.tryLock(0));
        CIniFileProfile profile(path.toStdString(), 300ms);
        QVERIFY(!profile.WriteProfileString("Settings", "COM port", "COM5"));
        // Giving up must leave the lock file alone, since it still belongs to the other holder.
        QVERIFY(QFile::exists(lockPath));
        theirs.unlock();
        QVERIFY(profile.WriteProfileString("Settings", "COM port", "COM5"));

        // Ours, held: QLockFile sees a live owner, not a stale file.
        CPosixLockFile ours(lockPath.toStdString());
        QVERIFY(ours.Lock(0ms));
        QLockFile waiting(lockPath);
        QVERIFY(!waiting.tryLock(300));
        // This error means that someone else holds the lock, as opposed to a missing permission or
        // another failure.
        QCOMPARE(waiting.error(), QLockFile::LockFailedError);
        qint64 pid = 0;
        QString host;
        QString program;
        // QLockFile reads the owner from the file's contents, so this succeeds only if
        // CPosixLockFile writes them in the form that Qt expects.
        QVERIFY(waiting.getLockInfo(&pid, &host, &program));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        ours.Unlock();
        QVERIFY(waiting.tryLock(0));
        waiting.unlock();
    }

    void bothWritingAtOnceLoseNoEntry() {
        const QString path = UseConfig("race");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--qt-writer", QString::number(kConcurrentEntries)});
        QVERIFY(child.waitForStarted(30000));
        // Waiting for the child's first output keeps its start-up time out of the race; otherwise
        // this process could finish its writes before the child began.
        QVERIFY(child.waitForReadyRead(30000)); // "go": both start now
        const auto us = OpenSystemProfile(kApp);
        int failures = 0;
        for (int i = 0; i < kConcurrentEntries; ++i) {
            failures += us->WriteProfileString("Ports", "M" + std::to_string(i), "/dev/m") ? 0 : 1;
        }
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(failures, 0);
        // Opened only after both writers are done, while us has been open all along and must still
        // see the child's entries.
        CSettingsStore qt(kApp);
        for (int i = 0; i < kConcurrentEntries; ++i) {
            for (const char* prefix : {"M", "Q"}) {
                const std::string entry = prefix + std::to_string(i);
                QCOMPARE(us->GetProfileString("Ports", entry, "lost"),
                         std::string(*prefix == 'M' ? "/dev/m" : "/dev/q"));
                QCOMPARE(qt.GetProfileString("Ports", entry, "lost"),
                         std::string(*prefix == 'M' ? "/dev/m" : "/dev/q"));
            }
        }
        QVERIFY(!QFile::exists(path + ".lock"));
    }
};

int main(int argc, char** argv) {
    // Checked before any application object is made, because RunAsQtWriter creates its own and a
    // process may have only one. Other arguments go to QTest.
    if (argc == 3 && std::string(argv[1]) == "--qt-writer") {
        return RunAsQtWriter(argc, argv);
    }
    QCoreApplication app(argc, argv);
    IniInteropTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "IniInteropTest.moc"
