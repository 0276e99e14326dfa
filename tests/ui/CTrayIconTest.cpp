// The tray icon's rules over a recording shell, the program's own balloon window and the
// desktop shell as far as a headless run shows it.
#include "CRecordingTrayShell.h"

#include "platform/Cp1251.h"
#include "ui/CBalloonWindow.h"
#include "ui/CQtTrayShell.h"
#include "ui/CTrayIcon.h"
#include "ui/CWindowMessage.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <string>

namespace {

// Used with both shells: the recording one loads any id that is not in m_missingIcons, while
// CQtTrayShell has to find it in the resources, so another value must exist there too.
constexpr unsigned kIcon = 128;
constexpr unsigned kMessage = WM_TRAYNOTIFY;
// Notifications that must leave the icon in place and the window hidden; they feed the rows of
// onlyADoubleClickRestores.
constexpr std::intptr_t kClick = 0x0201, kRightClick = 0x0204, kMove = 0x0200;

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

} // namespace

class CTrayIconTest : public QObject {
    Q_OBJECT

private:
    // Shared by the tests. Each CTrayIcon holds on to this shell but is local to its test, so its
    // destructor has made its last request before init() replaces the contents.
    CRecordingTrayShell m_shell;
    QWidget m_window;

private slots:
    // QtTest calls this before each test function and again before each data row. The fresh shell
    // drops old requests, accepts NIM_ADD again and has no missing icons; show() brings back a
    // window that the previous test left hidden.
    void init() {
        m_shell = CRecordingTrayShell();
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void initSetsIconMessageAndTip() {
        CTrayIcon tray(m_shell);
        QVERIFY(tray.Init(&m_window, kIcon, kMessage, "Определитель номера"_cp.data()));
        const CNotifyIconData& nid = tray.Data();
        QCOMPARE(nid.cbSize, 488u);
        QCOMPARE(nid.hWnd, &m_window);
        QCOMPARE(nid.uID, kIcon);
        QCOMPARE(nid.uCallbackMessage, kMessage);
        QCOMPARE(nid.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
        QCOMPARE(std::string(nid.szTip), std::string("Определитель номера"_cp));
        QVERIFY(m_shell.m_requests.empty()); // nothing is shown before the window hides
        QVERIFY(!tray.IsShown());
    }

    // A failed Init leaves uID at 0, and HideToTray then gives up before it asks the shell, hence
    // no NIM_ADD. Hiding anyway would leave the user with neither a window nor an icon to bring it
    // back.
    void iconThatDoesNotLoadMakesHidingImpossible() {
        m_shell.m_missingIcons.insert(kIcon);
        CTrayIcon tray(m_shell);
        QVERIFY(!tray.Init(&m_window, kIcon, kMessage, "tip"));
        QCOMPARE(tray.Data().uID, 0u);
        QVERIFY(!tray.HideToTray());
        QVERIFY(m_shell.Of(CTrayShell::NIM_ADD).empty());
        QVERIFY(m_window.isVisible());
    }

    void hideAddsTheIconOnceAndHidesTheWindow() {
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        QVERIFY(tray.HideToTray());
        QVERIFY(!m_window.isVisible());
        QVERIFY(tray.HideToTray()); // shown already: nothing more is added
        QCOMPARE(m_shell.Of(CTrayShell::NIM_ADD).size(), std::size_t(1));
        QCOMPARE(m_shell.Of(CTrayShell::NIM_ADD)[0].data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    }

    // Here the icon loads but the shell answers NIM_ADD with false. The window may be hidden only
    // after the add has succeeded.
    void refusedIconLeavesTheWindowAsItWas() {
        m_shell.m_bAcceptAdd = false;
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        QVERIFY(!tray.HideToTray());
        QVERIFY(!tray.IsShown());
        QVERIFY(m_window.isVisible());
    }

    void onlyADoubleClickRestores_data() {
        QTest::addColumn<qintptr>("lParam");
        QTest::newRow("click") << qintptr(kClick);
        QTest::newRow("right click") << qintptr(kRightClick);
        QTest::newRow("movement") << qintptr(kMove);
        QTest::newRow("zero") << qintptr(0);
    }
    void onlyADoubleClickRestores() {
        QFETCH(qintptr, lParam);
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        tray.HideToTray();
        // The result tells the cases apart: -1 for a notification that is ignored, 0 when a shown
        // icon was removed and the window restored, 1 when there was no icon to remove and the
        // window was only restored.
        QCOMPARE(tray.OnTrayNotify(kIcon, lParam), std::intptr_t(-1));
        QVERIFY(tray.IsShown());
        QVERIFY(!m_window.isVisible());
        QVERIFY(m_shell.Of(CTrayShell::NIM_DELETE).empty());
    }

    void doubleClickRemovesTheIconAndRestores() {
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        tray.HideToTray();
        QCOMPARE(tray.OnTrayNotify(kIcon, CTrayIcon::WM_LBUTTONDBLCLK), std::intptr_t(0));
        QVERIFY(!tray.IsShown());
        QVERIFY(m_window.isVisible() && !m_window.isMinimized());
        QCOMPARE(m_shell.Of(CTrayShell::NIM_DELETE).size(), std::size_t(1));
    }

    void doubleClickWhileVisibleOnlyRestores() {
        // what a later start of the program sends
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        m_window.showMinimized();
        // Minimizing may take effect only once events are processed, so wait for it; otherwise the
        // restore below could pass without having had anything to undo.
        QTRY_VERIFY(m_window.isMinimized());
        QCOMPARE(tray.OnTrayNotify(kIcon, CTrayIcon::WM_LBUTTONDBLCLK), std::intptr_t(1));
        QVERIFY(m_shell.Of(CTrayShell::NIM_DELETE).empty());
        QTRY_VERIFY(m_window.isVisible() && !m_window.isMinimized());
    }

    // Each text keeps one byte of its field for the terminator: 70 characters of title become 63,
    // and 300 of text become 255.
    void balloonTextsAreCutAndTheInfoFlagDoesNotStay() {
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        tray.HideToTray();
        tray.ShowBalloon(Repeat('T', 70).c_str(), Repeat('x', 300).c_str());
        // The recorder copied the data at the moment of the request, so this shows what the shell
        // received, while tray.Data() shows what remained afterwards. The vector needs a name
        // because sent refers into it.
        const auto balloons = m_shell.Balloons();
        QCOMPARE(balloons.size(), std::size_t(1));
        const CNotifyIconData& sent = balloons[0].data;
        QCOMPARE(std::string(sent.szInfoTitle), Repeat('T', 63));
        QCOMPARE(std::string(sent.szInfo), Repeat('x', 255));
        QCOMPARE(sent.uTimeout, 10000u);
        QCOMPARE(sent.dwInfoFlags, 0u);
        // Were the flag to stay, the next NIM_MODIFY, such as a change of tip, would carry the old
        // balloon along with it.
        QVERIFY(!(tray.Data().uFlags & NIF_INFO));

        tray.ShowBalloon("Определитель номера"_cp.data(), "*** Ошибка приёма ***"_cp.data());
        QCOMPARE(std::string(m_shell.Balloons().back().data.szInfo),
                 std::string("*** Ошибка приёма ***"_cp));
        // a shorter text leaves nothing of the longer one behind it
        const CNotifyIconData second = m_shell.Balloons().back().data;
        // Starts at the terminator and runs to the end of the field, which held 255 times 'x' from
        // the first balloon.
        for (std::size_t i = std::string(second.szInfo).size(); i < sizeof second.szInfo; ++i) {
            QCOMPARE(second.szInfo[i], '\0');
        }
    }

    void tipIsCutToItsField_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        QTest::newRow("127 fits") << 127 << 127;
        QTest::newRow("128 loses one") << 128 << 127;
        QTest::newRow("empty") << 0 << 0;
    }
    void tipIsCutToItsField() {
        QFETCH(int, length);
        QFETCH(int, kept);
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        // With true as second argument the change goes out as one NIM_MODIFY, even though the icon
        // has not been shown here; nullTipClearsTheTipFlag passes false and sees no request.
        tray.SetTip(Repeat('a', static_cast<std::size_t>(length)).c_str(), true);
        QCOMPARE(std::string(tray.Data().szTip), Repeat('a', static_cast<std::size_t>(kept)));
        // An empty tip counts as no tip: the flag goes, just as it does for a null pointer.
        QCOMPARE(bool(tray.Data().uFlags & NIF_TIP), kept > 0);
        QCOMPARE(m_shell.Of(CTrayShell::NIM_MODIFY).size(), std::size_t(1));
    }

    void nullTipClearsTheTipFlag() {
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        tray.SetTip(nullptr, false);
        QVERIFY(!(tray.Data().uFlags & NIF_TIP));
        QVERIFY(m_shell.m_requests.empty());
    }

    void iconChangeWhileShownAddsItAgainOrDropsIt() {
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        tray.HideToTray();
        tray.SetIcon(130);
        QCOMPARE(tray.Data().uID, 130u);
        // uID follows the icon's id, so a new icon is a new entry for the shell and needs another
        // NIM_ADD: one from HideToTray, one from SetIcon.
        QCOMPARE(m_shell.Of(CTrayShell::NIM_ADD).size(), std::size_t(2));
        QVERIFY(tray.IsShown());

        m_shell.m_bAcceptAdd = false; // the shell refuses the new icon: given up, window back
        tray.SetIcon(kIcon);
        QVERIFY(!tray.IsShown());
        QCOMPARE(tray.Data().uID, 0u);
        QTRY_VERIFY(m_window.isVisible());
    }

    void missingIconWhileShownRestoresTheWindow() {
        CTrayIcon tray(m_shell);
        tray.Init(&m_window, kIcon, kMessage, "tip");
        tray.HideToTray();
        // Marked missing only after Init, so that icon 128 loads and is shown first and just the
        // change to 131 fails.
        m_shell.m_missingIcons.insert(131);
        tray.SetIcon(131);
        QVERIFY(!tray.IsShown());
        QVERIFY(!(tray.Data().uFlags & NIF_ICON));
        QTRY_VERIFY(m_window.isVisible());
        QVERIFY(!tray.HideToTray());
    }

    // The inner blocks end the life of each tray icon before the requests are counted.
    void destructionRemovesAShownIconOnly() {
        {
            CTrayIcon tray(m_shell);
            tray.Init(&m_window, kIcon, kMessage, "tip");
        }
        QVERIFY(m_shell.Of(CTrayShell::NIM_DELETE).empty());
        {
            CTrayIcon tray(m_shell);
            tray.Init(&m_window, kIcon, kMessage, "tip");
            tray.HideToTray();
        }
        QCOMPARE(m_shell.Of(CTrayShell::NIM_DELETE).size(), std::size_t(1));
    }

    void ownBalloonShowsPlainTextAndGoesAfterItsTime() {
        CBalloonWindow balloon;
        // The markup must appear literally. A QLabel left at its default format could take such
        // text for rich text, so the labels are checked for Qt::PlainText as well. The balloon is
        // given 300 ms, and the wait below allows 5000 for a slow machine.
        balloon.ShowMessage("Определитель номера", "<b>84951234567</b><img src=x>", 300);
        QVERIFY(balloon.isVisible());
        QCOMPARE(balloon.Text(), QString("<b>84951234567</b><img src=x>"));
        for (QLabel* label : balloon.findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!balloon.isVisible(), 5000);
    }

    void desktopShellWithoutTrayOrNotificationService() {
        // The headless platform has no notification area and no session bus here.
        CQtTrayShell shell;
        QWidget window;
        CTrayIcon tray(shell);
        QVERIFY(tray.Init(&window, kIcon, kMessage, "tip")); // icon 128 is in the resources
        window.show();
        QVERIFY(!tray.HideToTray()); // refused: the window stays
        QVERIFY(window.isVisible());

        // The balloon itself still reaches the user, in the program's own window.
        tray.ShowBalloon("Определитель номера"_cp.data(), "84951234567");
        // The pointer is tested first because the balloon window may not exist yet while this
        // polls.
        QTRY_VERIFY(shell.BalloonWindow() != nullptr && shell.BalloonWindow()->isVisible());
        // The title went in as _cp bytes and must come out as the same text in Unicode.
        QCOMPARE(shell.BalloonWindow()->Title(), QString("Определитель номера"));
        QCOMPARE(shell.BalloonWindow()->Text(), QString("84951234567"));
    }

    void postedWindowMessageArrivesWithItsParameters() {
        // The way the desktop shell hands a click on the icon to the window.
        struct CReceiver : QWidget {
            bool event(QEvent* e) override {
                // The type has to match before the cast; other events go on to QWidget, which
                // still needs them.
                if (e->type() == CWindowMessage::EventType()) {
                    const auto* m = static_cast<CWindowMessage*>(e);
                    m_got = {m->m_message, m->m_wParam, m->m_lParam};
                    return true;
                }
                return QWidget::event(e);
            }
            // Starts as zeros, so the wait below ends when the message number arrives. All three
            // values are stored in one assignment, which is why the other two need no waiting.
            std::tuple<unsigned, std::uintptr_t, std::intptr_t> m_got{};
        } receiver;
        PostWindowMessage(&receiver, kMessage, kIcon, CTrayIcon::WM_LBUTTONDBLCLK);
        QTRY_COMPARE(std::get<0>(receiver.m_got), kMessage);
        QCOMPARE(std::get<1>(receiver.m_got), std::uintptr_t(kIcon));
        QCOMPARE(std::get<2>(receiver.m_got), CTrayIcon::WM_LBUTTONDBLCLK);
    }
};

int main(int argc, char** argv) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no desktop's notification service in these tests
    QApplication app(argc, argv);
    // Must come after the QApplication: the test object holds a QWidget member, and Qt allows no
    // widget to be built before the application exists.
    CTrayIconTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CTrayIconTest.moc"
