// The settings store over QSettings: defaults from an empty store, values kept exactly across
// processes as UTF-8 text in the INI file, merging with another process's writes, and failures
// that give defaults (reads) or a false result (writes).
#include "settings/CSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Names both the folder and the INI file in it, as IniPath spells out.
constexpr const char* kApp = "ringtrace";

// The program run again as a child: "--get SECTION ENTRY" prints the value (or "<default>"),
// "--set SECTION ENTRY VALUE" writes it; both through a store of their own.
int RunAsChild(int argc, char** argv) {
    // The child gets here without a QCoreApplication, so the store has to work without one.
    CSettingsStore store(kApp);
    const std::string verb = argv[1];
    if (verb == "--get" && argc == 4) {
        std::fputs(store.GetProfileString(argv[2], argv[3], "<default>").c_str(), stdout);
        return 0;
    }
    if (verb == "--set" && argc == 5) {
        return store.WriteProfileString(argv[2], argv[3], argv[4]) ? 0 : 1;
    }
    return 2;
}

// Starts this same program, which inherits the environment and so the XDG_CONFIG_HOME set by init,
// and opens the same INI file. A timeout or a non-zero exit gives a text that no test expects, so
// a failed child cannot pass for an empty answer.
QByteArray RunChild(const QStringList& arguments) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(30000) || child.exitCode() != 0) {
        return "<child failed>";
    }
    return child.readAllStandardOutput();
}

} // namespace

class CSettingsStoreTest : public QObject {
    Q_OBJECT

private:
    QString m_base;
    std::unique_ptr<QTemporaryDir> m_config;

    QString IniPath() const { return m_config->path() + "/ringtrace/ringtrace.ini"; }
    QByteArray IniText() const {
        QFile file(IniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteIni(const QByteArray& text) const {
        QDir().mkpath(m_config->path() + "/ringtrace");
        QFile file(IniPath());
        // On failure QVERIFY returns from this helper only; the calling test runs on, already
        // marked as failed.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    // Runs once, before init first overwrites the variable. Read later, it would name the folder
    // of the previous test, which is deleted when the next one replaces it.
    void initTestCase() { m_base = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::tempPath()); }

    // Every test starts on an empty store of its own.
    void init() {
        m_config = std::make_unique<QTemporaryDir>(m_base + "/store-XXXXXX");
        QVERIFY(m_config->isValid());
        // Must be set before a test constructs its store or starts a child, as both find the INI
        // file through it. QTest calls init before each data row too, so rows do not see each
        // other's values.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    }

    void emptyStoreGivesDefaults() {
        const CSettingsStore store(kApp);
        QCOMPARE(store.Location(), IniPath().toStdString());
        QCOMPARE(store.GetProfileString("Settings", "COM port", "COM1"), std::string("COM1"));
        QCOMPARE(store.GetProfileString("Settings", "Log file", "./Logged.fsk"),
                 std::string("./Logged.fsk"));
        QCOMPARE(store.GetProfileString("Ports", "COM5", "/dev/ttyUSB0"),
                 std::string("/dev/ttyUSB0"));
        QVERIFY(!QFile::exists(IniPath())); // reading creates nothing
    }

    // Several rows hold text that the INI format would change if written bare: QSettings splits at
    // commas into a list, drops outer spaces, and treats backslashes as escapes. The empty row
    // must come back as an empty value and not as the default.
    void valuesSurviveExactlyInAnotherProcess_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty (a rejected port name)") << "";
        QTest::newRow("port") << "COM7";
        QTest::newRow("windows default") << ".\\Logged.fsk";
        QTest::newRow("cyrillic path") << "/home/user/Журнал звонков.fsk";
        QTest::newRow("comma") << "/data/a,b/calls.fsk";
        QTest::newRow("outer spaces") << "  spaced  ";
        QTest::newRow("ini syntax") << "x=y;#z [Ports] \"q\"";
        QTest::newRow("backslashes") << "\\\\server\\share\\";
        QTest::newRow("controls") << "tab\tline\nend";
    }
    void valuesSurviveExactlyInAnotherProcess() {
        QFETCH(QString, value);
        CSettingsStore store(kApp);
        QVERIFY(store.WriteProfileString("Settings", "Log file", value.toStdString()));
        QCOMPARE(store.GetProfileString("Settings", "Log file", "<default>"), value.toStdString());
        // The store that wrote the value could answer from memory; the child can only know it from
        // the file, so this proves that it was written out.
        QCOMPARE(QString::fromUtf8(RunChild({"--get", "Settings", "Log file"})), value);
    }

    void iniHoldsPlainUtf8Text() {
        CSettingsStore store(kApp);
        QVERIFY(store.WriteProfileString("Settings", "Log file", "/home/Иван/Logged.fsk"));
        QVERIFY(store.WriteProfileString("Ports", "COM5", "/dev/ttyUSB1"));
        const QByteArray ini = IniText();
        QVERIFY2(ini.contains("[Settings]"), ini.constData());
        // The match starts at the equals sign because QSettings writes the space in the key as
        // %20. The letters must stand there as they are, not as escapes.
        QVERIFY2(ini.contains("=/home/Иван/Logged.fsk"), ini.constData());
        QVERIFY2(ini.contains("[Ports]\nCOM5=/dev/ttyUSB1"), ini.constData());
    }

    void writesOfAnotherProcessAreSeenAndKept() {
        CSettingsStore program(kApp);
        QVERIFY(program.WriteProfileString("Ports", "COM5", "/dev/ttyUSB3"));
        // ringtrace-cli maps a port while the program runs...
        QCOMPARE(RunChild({"--set", "Ports", "COM6", "/dev/pts/9"}), QByteArray());
        // This store was created before the child wrote, so reading has to pick up changes made to
        // the file since then.
        QCOMPARE(program.GetProfileString("Ports", "COM6", ""), std::string("/dev/pts/9"));
        // ...and the program's own write at its end keeps the mapping.
        QVERIFY(program.WriteProfileString("Settings", "Log file", "/tmp/x.fsk"));
        // A store that wrote back only what it knew at its start would have dropped COM6 here.
        QCOMPARE(RunChild({"--get", "Ports", "COM6"}), QByteArray("/dev/pts/9"));
        QCOMPARE(RunChild({"--get", "Ports", "COM5"}), QByteArray("/dev/ttyUSB3"));
    }

    void removedEntryGivesTheDefaultAgain() {
        CSettingsStore store(kApp);
        QVERIFY(store.WriteProfileString("Ports", "COM5", ""));
        // An empty string is a stored value and hides the default; only removing the entry brings
        // the default back.
        QCOMPARE(store.GetProfileString("Ports", "COM5", "/dev/ttyUSB0"), std::string());
        QVERIFY(store.RemoveProfileEntry("Ports", "COM5"));
        QCOMPARE(store.GetProfileString("Ports", "COM5", "/dev/ttyUSB0"),
                 std::string("/dev/ttyUSB0"));
        QCOMPARE(RunChild({"--get", "Ports", "COM5"}), QByteArray("<default>"));
    }

    void handTypedFileIsRead() {
        // Written as a person would type it: a bare space in a key, spaces around an equals sign,
        // and an unquoted comma that must not cut the path in two.
        WriteIni("[Settings]\nCOM port=COM3\nLog file=/data/a,b/calls.fsk\n\n[Ports]\nCOM3 = "
                 "/dev/ttyUSB2\n");
        const CSettingsStore store(kApp);
        QCOMPARE(store.GetProfileString("Settings", "COM port", "COM1"), std::string("COM3"));
        QCOMPARE(store.GetProfileString("Settings", "Log file", ""),
                 std::string("/data/a,b/calls.fsk"));
        QCOMPARE(store.GetProfileString("Ports", "COM3", ""), std::string("/dev/ttyUSB2"));
    }

    void unreadableStoreGivesDefaults_data() {
        QTest::addColumn<QByteArray>("content");
        // The length is given because the first byte is zero, where a plain C string would end.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[\x01=\x80\x81\n", 9);
        // Here the entry does exist, but its value is in QSettings' notation for serialized data
        // and not plain text, so the default must be given.
        QTest::newRow("not a value of ours")
            << QByteArray("[Settings]\nCOM%20port=@Variant(\\0\\0\\0\\x7f)\n");
    }
    void unreadableStoreGivesDefaults() {
        QFETCH(QByteArray, content);
        WriteIni(content);
        const CSettingsStore store(kApp);
        QCOMPARE(store.GetProfileString("Settings", "COM port", "COM1"), std::string("COM1"));
    }

    void failedWritesAreReportedAndChangeNothing() {
        // The store's folder is taken by a plain file: nothing can be written or read there.
        QFile blocker(m_config->path() + "/ringtrace");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CSettingsStore store(kApp);
        QVERIFY(!store.WriteProfileString("Settings", "Log file", "/tmp/x.fsk"));
        // The default shows that the refused value left no trace that another process could read.
        QCOMPARE(RunChild({"--get", "Settings", "Log file"}), QByteArray("<default>"));
        // The file in the way must be neither replaced by a folder nor written to.
        QCOMPARE(QFileInfo(blocker.fileName()).size(), 0);
    }
};

int main(int argc, char** argv) {
    // Handled before QTest sees the arguments, as it would reject these options as unknown. The
    // child therefore runs no tests and prints nothing but the value.
    if (argc > 1 && (std::string(argv[1]) == "--get" || std::string(argv[1]) == "--set")) {
        return RunAsChild(argc, argv);
    }
    // Needed before the tests run, since RunChild asks it for the program's own path.
    QCoreApplication app(argc, argv);
    CSettingsStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CSettingsStoreTest.moc"
