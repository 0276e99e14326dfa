// The application object: the command-line rule, F1 (the help file through the viewer seam, or
// the About box), restoring the window, the ways the main window's run ends, and the whole
// program's start and end with its settings.
#include "app/CCallerIdApp.h"

#include "CRingtraceProcess.h"
#include "platform/Cp1251.h"
#include "ui/CCallerIdDlg.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {

class CRecordingViewer : public CDesktopViewer {
public:
    bool OpenDocument(const QString& path) override {
        m_opened << path;
        return m_bAccept;
    }
    QStringList m_opened;
    bool m_bAccept = true;
};

// What a message box showed, closed by its OK button.
struct CShownBox {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // buttonCount and okOnly are worked out together: okOnly holds only when the box has exactly
    // one button and that button is the standard OK.
    QList<QAbstractButton*>::size_type buttonCount = 0;
    bool okOnly = false;
    Qt::TextFormat format = Qt::AutoText;
    QWidget* parent = nullptr;
};

// Watches for a modal message box while the test runs code that may show one, and closes it.
class CBoxWatcher {
public:
    // A modal box blocks the code that opened it, but its own event loop still fires timers.
    // Polling every 20 ms therefore reaches a box that the test itself could not close until the
    // call returned.
    CBoxWatcher() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The cast also gives null when no modal widget is active. A box that is not visible
            // yet is left for the next tick.
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            CShownBox shown;
            shown.text = box->text();
            shown.title = box->windowTitle();
            shown.icon = box->icon();
            shown.buttonCount = box->buttons().size();
            shown.okOnly = shown.buttonCount == 1 && box->button(QMessageBox::Ok) != nullptr;
            shown.format = box->textFormat();
            shown.parent = box->parentWidget();
            // The copy is stored before the button is clicked, because the click closes the box
            // and the code that opened it may then destroy it.
            m_boxes.push_back(shown);
            // A box without an OK button is rejected, so that an unexpected kind of box fails a
            // check rather than blocking the run.
            box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                                    : box->reject();
        });
        m_timer.start(20);
    }
    std::vector<CShownBox> m_boxes;

private:
    QTimer m_timer;
};

// The cast is unchecked. It holds because main() makes a CCallerIdApp the one application object
// before any test runs.
CCallerIdApp& App() {
    return *static_cast<CCallerIdApp*>(QCoreApplication::instance());
}

QString FromCp1251(std::string_view text) {
    return QString::fromStdString(Cp1251ToUtf8(text));
}

} // namespace

class CCallerIdAppTest : public QObject {
    Q_OBJECT

private:
    // Every test's window gets this same profile object, and init() does not reset it.
    CMemoryProfile m_profile;
    CRecordingViewer m_viewer;
    std::unique_ptr<CCallerIdDlg> m_window;
    QString m_chmBesideUs;
    std::unique_ptr<QTemporaryDir> m_config;

    void PressF1(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_window.get(), Qt::Key_F1, modifiers);
    }
    // A file that cannot be opened gives an empty array, so a missing settings file shows up as a
    // failed contains() check in the caller.
    static QByteArray Ini(const QString& configDir) {
        QFile file(configDir + "/ringtrace/ringtrace.ini");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Works out the help file's path from the test's own executable: /x/app_test gives
    // /x/app_test.chm, and completeBaseName() cuts only the last suffix. A file left by an aborted
    // run is removed, since the tests without a help file rely on its absence.
    void initTestCase() {
        App().SetViewer(m_viewer);
        const QFileInfo self(QCoreApplication::applicationFilePath());
        m_chmBesideUs = self.absolutePath() + u'/' + self.completeBaseName() + ".chm";
        QFile::remove(m_chmBesideUs);
    }

    // Runs before each test and each data row. The viewer outlives the tests, so its record and
    // its answer are reset here, and the new window is made the application's main window before
    // it is shown.
    void init() {
        m_viewer.m_opened.clear();
        m_viewer.m_bAccept = true;
        m_window = std::make_unique<CCallerIdDlg>(nullptr, m_profile);
        App().SetMainWnd(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The application lets go of the window before it is destroyed, so it is never left pointing
    // at a dead one. Removing a help file that no test created merely returns false.
    void cleanup() {
        App().SetMainWnd(nullptr);
        m_window.reset();
        QFile::remove(m_chmBesideUs);
    }

    // The rows pin down a loose rule: the switch counts wherever "/h" or "-h", in either case,
    // occurs within one argument. So "--hidden" matches from its second dash, and "calls-H.fsk"
    // matches in the middle of a file name.
    void hideSwitchIsSearchedInTheArgumentsOnly_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("/h") << QStringList{"/h"} << true;
        QTest::newRow("-h") << QStringList{"-h"} << true;
        QTest::newRow("/H") << QStringList{"/H"} << true;
        QTest::newRow("-H") << QStringList{"-H"} << true;
        QTest::newRow("-hide") << QStringList{"-hide"} << true;
        QTest::newRow("/help") << QStringList{"/help"} << true;
        QTest::newRow("--hidden") << QStringList{"--hidden"} << true;
        QTest::newRow("inside a word") << QStringList{"calls-H.fsk"} << true;
        QTest::newRow("a path with /h") << QStringList{"/home/user"} << true;
        QTest::newRow("second argument") << QStringList{"-x", "-H"} << true;
        QTest::newRow("h alone") << QStringList{"h"} << false;
        QTest::newRow("other options") << QStringList{"-x", "/y", "--verbose"} << false;
        // Joined, the two would read "-h". Each argument is searched on its own, so nothing is
        // found.
        QTest::newRow("split over two") << QStringList{"-", "h"} << false;
        QTest::newRow("backslash") << QStringList{"\\h"} << false;
    }
    void hideSwitchIsSearchedInTheArgumentsOnly() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, hidden);
        std::vector<std::string> commandLine;
        for (const QString& argument : arguments) {
            commandLine.push_back(argument.toStdString());
        }
        QCOMPARE(CCallerIdApp::HasHideSwitch(commandLine), hidden);
    }

    void aboutTextIsTheCreditLineThenTheInstructions() {
        const QString text = FromCp1251(CCallerIdApp::kAboutText);
        // section() returns the first line without its newline, which is why the remainder
        // compared below starts with "\n\n". The credit line need only be non-blank, so its
        // wording can change without touching this test.
        const auto credit = text.section(u'\n', 0, 0);
        QVERIFY(!credit.trimmed().isEmpty());
        QCOMPARE(text.mid(credit.size()),
                 "\n\nCalling line identity FSK data decoder ver. 1.0.0.1\n\n1. Ask your local "
                 "phone provider for CLIP FSK service ;\n2. Select COM port to which device is "
                 "connected;\n3. Select log file name and location;\n4. Press [Connect] "
                 "button;\n5. Have a little bit fun.\n\nRemember: telephone exchange transmits "
                 "FSK data\nbetween 1st and 2nd rings.\n\nTo hide Ringtrace in tray at start use "
                 "key /h\n");
    }

    void f1WithoutHelpFileShowsTheAboutBox() {
        for (int press = 1; press <= 2; ++press) { // the second F1 behaves like the first
            CBoxWatcher watcher;
            PressF1();
            // The box may open during the key press or later from the event loop, and the retrying
            // compare covers both cases.
            QTRY_COMPARE_WITH_TIMEOUT(watcher.m_boxes.size(), std::size_t(1), 10000);
            const CShownBox& box = watcher.m_boxes.front();
            QCOMPARE(box.text, FromCp1251(CCallerIdApp::kAboutText));
            QCOMPARE(box.title, QString::fromStdString(App().GetAppName()));
            // baseName() cuts at the first dot, while initTestCase() uses completeBaseName(),
            // which cuts at the last. The two agree as long as the executable's name has no dot.
            QCOMPARE(box.title, QFileInfo(QCoreApplication::applicationFilePath()).baseName());
            QCOMPARE(box.icon, QMessageBox::Information);
            QVERIFY(box.okOnly);
            QCOMPARE(box.format, Qt::PlainText);
            QCOMPARE(box.parent, m_window.get());
            QVERIFY(m_viewer.m_opened.isEmpty());
            QVERIFY(App().GetHelpFilePath().endsWith(".chm"));
        }
    }

    // The help file can be empty, because the recording viewer never reads it.
    void f1OpensTheHelpFileBesideTheExecutable() {
        QFile chm(m_chmBesideUs);
        QVERIFY(chm.open(QIODevice::WriteOnly));
        chm.close();
        for (int press = 1; press <= 2; ++press) {
            CBoxWatcher watcher;
            PressF1();
            // Gives an unwanted box about five of the watcher's ticks in which to appear.
            QTest::qWait(100);
            // The record is not cleared between presses, so the list must hold one path after the
            // first and two after the second.
            QCOMPARE(m_viewer.m_opened, QStringList(QStringList(press, m_chmBesideUs)));
            QVERIFY(watcher.m_boxes.empty());
        }
    }

    // Covers the fallback in order: the viewer is asked exactly once with the right path, and only
    // its refusal brings up the About box.
    void f1ShowsTheAboutBoxWhenTheViewerRefuses() {
        QFile chm(m_chmBesideUs);
        QVERIFY(chm.open(QIODevice::WriteOnly));
        chm.close();
        m_viewer.m_bAccept = false;
        CBoxWatcher watcher;
        PressF1();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.m_boxes.size(), std::size_t(1), 10000);
        QCOMPARE(m_viewer.m_opened, QStringList{m_chmBesideUs});
        QCOMPARE(watcher.m_boxes.front().text, FromCp1251(CCallerIdApp::kAboutText));
    }

    void f1WithAModifierDoesNothing_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Ctrl+Shift") << (Qt::ControlModifier | Qt::ShiftModifier);
    }
    void f1WithAModifierDoesNothing() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // The pass without a help file has to come first, because the file made in the second pass
        // stays until cleanup(). Between them they show that a modified F1 triggers neither the
        // About box nor the viewer.
        for (const bool withHelpFile : {false, true}) {
            if (withHelpFile) {
                QFile chm(m_chmBesideUs);
                QVERIFY(chm.open(QIODevice::WriteOnly));
            }
            CBoxWatcher watcher;
            PressF1(modifiers);
            QTest::qWait(200);
            QVERIFY(watcher.m_boxes.empty());
            QVERIFY(m_viewer.m_opened.isEmpty());
            QVERIFY(m_window->isVisible() && !m_window->isMinimized());
        }
    }

    void helpPathOfAnotherKindShowsTheAboutBox() {
        const QString saved = App().GetHelpFilePath();
        QTemporaryDir dir;
        const QString readme = dir.path() + "/readme.txt";
        QFile file(readme);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The paths are an empty one, an existing file with another extension, and "chm" without a
        // dot. The second shows that a file's existence is not enough for the viewer to be asked.
        for (const QString& path : {QString(), readme, QString("chm")}) {
            App().SetHelpFilePath(path);
            CBoxWatcher watcher;
            PressF1();
            QTRY_COMPARE_WITH_TIMEOUT(watcher.m_boxes.size(), std::size_t(1), 10000);
            QCOMPARE(App().GetHelpFilePath(), path); // left as it was
        }
        QVERIFY(m_viewer.m_opened.isEmpty());
        // The application object lives on through the remaining tests, which expect the original
        // path.
        App().SetHelpFilePath(saved);
    }

    void coreMessagesUseTheDesktopBox() {
        CBoxWatcher watcher;
        CMessageBox::Default().ShowAppMessage("Ошибка\r\nфайл"_cp, CMessageBox::ICON_ERROR);
        // No waiting here: ShowAppMessage() returns only once the watcher has closed the box, and
        // by then the box is recorded.
        QCOMPARE(watcher.m_boxes.size(), std::size_t(1));
        const CShownBox& box = watcher.m_boxes.front();
        QCOMPARE(box.text, QString("Ошибка\nфайл"));
        QCOMPARE(box.title, QString::fromStdString(App().GetAppName()));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(box.okOnly);
        QCOMPARE(box.parent, m_window.get());
    }

    void restoreRequestShowsTheWindowAgain() {
        m_window->showMinimized();
        QTRY_VERIFY(m_window->isMinimized());
        // A single click is answered with -1 and leaves the window minimised. Only the double
        // click restores it, and the steps below check that from both the minimised and the hidden
        // state.
        QCOMPARE(m_window->OnTrayNotify(CCallerIdDlg::TRAY_ICON_ID, 0x0201), -1L); // a click
        QVERIFY(m_window->isMinimized());
        m_window->OnTrayNotify(CCallerIdDlg::TRAY_ICON_ID, CCallerIdDlg::WM_LBUTTONDBLCLK);
        QTRY_VERIFY(m_window->isVisible() && !m_window->isMinimized());
        m_window->hide();
        m_window->OnTrayNotify(CCallerIdDlg::TRAY_ICON_ID, CCallerIdDlg::WM_LBUTTONDBLCLK);
        QTRY_VERIFY(m_window->isVisible() && !m_window->isMinimized());
    }

    // Runs the main window modally, does what the test asks inside the run, and tells whether
    // the run ended within the time.
    static bool RunEnds(CCallerIdDlg& window, const std::function<void()>& during,
                        int timeoutMs = 10000) {
        bool forced = false;
        // Queued before DoModal() blocks, so the step runs from the event loop inside the modal
        // run.
        QTimer::singleShot(50, &window, during);
        QTimer guard;
        guard.setSingleShot(true);
        // Without this guard a window that refuses to end would hang the whole test program. It is
        // a local timer, so it cannot fire after the function returns.
        connect(&guard, &QTimer::timeout, &window, [&window, &forced] {
            forced = true; // end the run anyway, so that the test goes on
            window.OnSysCommand(CCallerIdDlg::SC_CLOSE);
        });
        guard.start(timeoutMs);
        window.DoModal();
        return !forced;
    }

    void escapeAndCloseRequestsOnlyMinimise() {
        // init() leaves the window showing, and Qt applies a change of modality only when a window
        // is next shown, so it is hidden before the modal run.
        m_window->hide();
        bool minimisedByEscape = false, minimisedByClose = false;
        // The expected result is false: the run must last until the guard forces it to end after
        // 1000 ms, which proves that neither request ended it.
        QVERIFY(!RunEnds(
            *m_window,
            [this, &minimisedByEscape, &minimisedByClose] {
                QTest::keyClick(m_window.get(), Qt::Key_Escape);
                minimisedByEscape = m_window->isMinimized();
                // Restored in between, so that the second flag reflects close() alone and not the
                // earlier Escape.
                m_window->showNormal();
                m_window->close(); // not the close box
                minimisedByClose = m_window->isMinimized();
            },
            1000));
        QVERIFY(minimisedByEscape);
        QVERIFY(minimisedByClose);
    }

    void closeCommandEndsTheRun() {
        m_window->hide();
        QVERIFY(RunEnds(*m_window, [this] { m_window->OnSysCommand(CCallerIdDlg::SC_CLOSE); }));
        QVERIFY(m_window->m_bReallyClose);
    }

    // The same Escape that only minimises in escapeAndCloseRequestsOnlyMinimise() must end the run
    // once OnEndSession(true) has been called.
    void sessionEndLetsTheNextCancelEndTheRun() {
        m_window->hide();
        QVERIFY(RunEnds(*m_window, [this] {
            m_window->OnEndSession(true);
            // A failure here leaves only the lambda. Escape is then not sent and the test is
            // already marked as failed.
            QVERIFY(m_window->isVisible());                  // the run goes on...
            QTest::keyClick(m_window.get(), Qt::Key_Escape); // ...until the next cancel
        }));
    }

    void quitRequestEndsTheRunLikeTheCloseBox() {
        m_window->hide();
        QVERIFY(RunEnds(*m_window, [] {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        }));
        QVERIFY(m_window->m_bReallyClose);
    }

    void closingDismissesABoxOverTheWindowFirst() {
        m_window->hide();
        bool boxWasOpen = false;
        QVERIFY(RunEnds(*m_window, [&boxWasOpen] {
            // Must be scheduled before the message box opens, because ShowAppMessage() blocks. The
            // timer then fires inside the box's own loop. No CBoxWatcher is used here, as it would
            // close the box before CloseMainWnd() could.
            QTimer::singleShot(100, [&boxWasOpen] {
                boxWasOpen =
                    qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
                App().CloseMainWnd();
            });
            CMessageBox::Default().ShowAppMessage("x", CMessageBox::ICON_WARNING);
        }));
        QVERIFY(boxWasOpen);
    }

    // The program as a whole: started on an empty store, ended by a signal as by its close box,
    // its settings are written; started again, it reads and keeps them.
    void signalEndsTheProgramAndKeepsItsSettings_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalEndsTheProgramAndKeepsItsSettings() {
        QFETCH(int, signalNumber);
        const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        QTemporaryDir config(base + "/run-XXXXXX");
        // Set before any CRingtraceProcess is built, since its constructor copies the environment
        // for the child. The scope guard puts the old value back even when a check returns early.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const auto restoreEnvironment =
            qScopeGuard([&base] { qputenv("XDG_CONFIG_HOME", QFile::encodeName(base)); });

        {
            CRingtraceProcess program;
            QVERIFY(program.Start());
            QVERIFY2(program.WaitFor("window ready"), program.Output().constData());
            // Signal() also waits for the exit and demands a normal end with code 0, so a program
            // simply killed by the signal would fail here.
            QVERIFY2(program.Signal(signalNumber), program.Output().constData());
            QVERIFY(program.Output().contains("the main window's run ended"));
        }
        const QByteArray defaults = Ini(config.path());
        QVERIFY2(defaults.contains("Log%20file=./Logged.fsk"), defaults.constData());
        QVERIFY2(defaults.contains("COM%20port=COM1"), defaults.constData());

        QFile ini(config.path() + "/ringtrace/ringtrace.ini");
        // Truncating discards the defaults from the first run. COM7 differs from the default COM1,
        // so a program that wrote its defaults again would be caught.
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Settings]\nCOM%20port=COM7\nLog%20file=/home/user/Звонки.fsk\n");
        ini.close();
        {
            CRingtraceProcess program;
            QVERIFY(program.Start());
            QVERIFY2(program.WaitFor("window ready"), program.Output().constData());
            QVERIFY(program.Signal(signalNumber));
        }
        const QByteArray kept = Ini(config.path());
        QVERIFY2(kept.contains("Log%20file=/home/user/Звонки.fsk"), kept.constData());
        QVERIFY2(kept.contains("COM%20port=COM7"), kept.constData());
    }

    // The program path is not searched: a folder whose name holds "-h" starts the program
    // as usual.
    void programPathIsNotAHiddenStart() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("calls-h"));
        // The link puts "-h" into the path the program is started by, without copying the
        // executable.
        const QString linked = dir.path() + "/calls-h/ringtrace";
        QVERIFY(QFile::link(RINGTRACE_APP, linked));
        // The pass with "-Hide" shows that the switch is still recognised from this folder, so the
        // "no" of the first pass is not just a search that never matches.
        for (const bool withSwitch : {false, true}) {
            CRingtraceProcess program(true, linked);
            QVERIFY(program.Start(withSwitch ? QStringList{"-Hide"} : QStringList{}));
            QVERIFY2(program.WaitFor(withSwitch ? "hidden start: yes" : "hidden start: no"),
                     program.Output().constData());
            // The program admits one instance per user, so the first has to be gone before the
            // next pass starts another.
            QVERIFY(program.Signal(SIGTERM));
        }
    }
};

// The application object comes first: the tests reach it through App(), and widgets need it to
// exist. It is also destroyed last, after the test object and any window that still belongs to it.
int main(int argc, char** argv) {
    CCallerIdApp app(argc, argv, {});
    CCallerIdAppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CCallerIdAppTest.moc"
