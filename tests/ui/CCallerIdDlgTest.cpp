// The main window over its seams: ports that are ptys, a recording notification area, a fake
// file chooser, a fixed clock, recorded beeps and messages. Headless (offscreen platform).
#include "TitleBarSupport.h"
#include "UiTestSupport.h"

#include "audio/CFskLineSignal.h"
#include "audio/CRecording.h"
#include "calls/CCallRecArray.h"
#include "calls/CallLog.h"
#include "capture/MakeCallRecord.h"
#include "net/CTestBroker.h"
#include "net/CTestSubscriber.h"
#include "net/CallFrames.h"
#include "net/CallJson.h"
#include "platform/Beep.h"
#include "platform/CClock.h"
#include "platform/CMessageBox.h"
#include "platform/Cp1251.h"
#include "ui/CWindowMessage.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

using namespace ui_test;

namespace {

// Frames carry month, day, hour and minute but no year, so the year comes from this clock:
// "12312359" is shown as 31.12.2024 23:59, even though that lies after 9 March 2024.
const CFixedClock kClock(CLocalTime{2024, 3, 9, 17, 42, 31});
// kClock as the list shows it, with the seconds dropped. It is the date expected for messages that
// are taken as errors, so it must change together with kClock.
constexpr const char* kClockText = "09.03.2024 17:42";

// Records hold CP1251 bytes while widgets hold QString. Expected texts go through UTF-8 here
// before they are compared with what a widget shows.
QString Q(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

} // namespace

// QtTest runs each private slot as a test, with init() before and cleanup() after it, once per row
// where a slot of the same name ending in _data fills a table. A typical test writes settings or a
// log, calls Make(), then StartCapture() and Post(), and checks the list, the global g_callRecs
// and the log file read back from disk. The window works on the fixture's own profile, shell and
// chooser, so these must outlive it.
class CCallerIdDlgTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The window sees later writes to this store as well. Port mappings belong before Make(),
    // while the "Mqtt" section may follow it, as it is read when capture starts.
    CMemoryProfile m_profile;
    CRecordingTrayShell m_shell;
    CFakeChooser m_chooser;
    // One beeper and one message box serve the whole run, because their addresses are registered
    // as defaults once. init() therefore empties their records and keeps the objects.
    CRecordingBeeper m_beeper;
    CRecordingMessageBox m_box;
    // The far ends of the two ports that init() maps. The names are a useful pair: COM1 is a
    // prefix of COM10, so a lookup by prefix would show up as a wrong selection.
    std::unique_ptr<CPtyLine> m_com1, m_com10;
    // Declared last so that it is destroyed first, while the profile, the shell and the chooser it
    // uses still exist.
    std::unique_ptr<CCallerIdDlg> m_dlg;

    std::string Path(const char* name) const { return (m_dir->path() + '/' + name).toStdString(); }
    std::string LogPath() const { return Path("calls.fsk"); }

    // Settings as a test wants them; then the window is made and, unless the test runs it
    // modally (which initialises it), initialised and shown.
    void Make(const std::string& port = "COM1", std::optional<std::string> log = std::nullopt,
              bool hidden = false, bool initialise = true) {
        // The settings go in before the window is made, so it starts with them. For the log,
        // nullopt means the default path, while an explicit empty string stays empty and gives a
        // window without a log.
        m_profile.WriteProfileString("Settings", "COM port", port);
        m_profile.WriteProfileString("Settings", "Log file", log.value_or(LogPath()));
        m_dlg = std::make_unique<CCallerIdDlg>(nullptr, m_profile,
                                               TestSeams(m_shell, m_chooser, kClock));
        // Has to be set before Create() and show(), since a hidden start captures and goes to the
        // tray as part of them.
        m_dlg->m_bStartHidden = hidden;
        if (!initialise) {
            return;
        }
        m_dlg->Create();
        m_dlg->show();
        m_dlg->activateWindow();
        // A hidden start may take the window away again at once, so waiting for its exposure makes
        // sense for a visible start only.
        if (!hidden) {
            QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
        }
    }
    // Leaves Create() and show() to the modal run. Capturing and posting therefore belong inside
    // the function given to RunEnds().
    void MakeForARun() { Make("COM1", std::nullopt, false, false); }

    // The qualified name is needed: inside the class, plain StartCapture finds this member first,
    // which takes no argument.
    void StartCapture() { ui_test::StartCapture(*m_dlg); }
    // Hands the bytes of a frame to the window without going through the pty. Tests look at the
    // list straight after it, without waiting.
    void Post(const std::string& bytes) { PostFrame(*m_dlg, bytes); }

    const CCallListModel& List() { return m_dlg->CallRows(); }
    // Rows run newest first and records oldest first; a row's item data is the record's index and
    // links the two. With three records, row 0 holds 2. Needs at least one row.
    std::string TopDisplay() { return g_callRecs[List().GetItemData(0)].GetDisplay(); }

    // This and ControlsUnlocked() are not opposites. If only some of the three controls changed,
    // both return false, so a half-done lock or unlock fails the test that asks.
    bool ControlsLocked() const {
        return !m_dlg->PortBox().isEnabled() && !m_dlg->BrowseButton().isEnabled() &&
               m_dlg->LogEdit().isReadOnly();
    }
    bool ControlsUnlocked() const {
        return m_dlg->PortBox().isEnabled() && m_dlg->BrowseButton().isEnabled() &&
               !m_dlg->LogEdit().isReadOnly();
    }

    // Runs the window modally, does what the test asks inside the run; true when the run ended.
    bool RunEnds(const std::function<void()>& during) { return ui_test::RunEnds(*m_dlg, during); }

    // A port name or a log path missing, and the field that then gets the focus.
    static void MissingFieldRows() {
        // Two _data slots share these rows. The values of a row follow the order of the columns,
        // and the control's ID is an int so that it can be compared with GetDlgCtrlID().
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("focused");
        QTest::newRow("no port") << ""
                                 << "x.fsk" << int(CCallerIdDlg::IDC_PORT);
        QTest::newRow("no log") << "COM1"
                                << "" << int(CCallerIdDlg::IDC_LOG_FILE);
    }

private slots:
    void initTestCase() {
        // These defaults are static, not part of a window, so they are set once, before the first
        // window is made.
        CBeeper::SetDefault(&m_beeper);
        CMessageBox::SetDefault(&m_box);
    }
    void cleanupTestCase() {
        // Taken back while m_beeper and m_box still exist, so the defaults do not point to
        // destroyed members afterwards.
        CBeeper::SetDefault(nullptr);
        CMessageBox::SetDefault(nullptr);
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        // An empty store for each test, or a broker URL or an extra port written by one test would
        // still be there in the next.
        m_profile = CMemoryProfile();
        // Comes before the two mappings below, so that exactly COM1 and COM10 are left to list.
        // The test of the port list counts on two entries.
        UnmapAllPorts(m_profile);
        m_com1 = std::make_unique<CPtyLine>();
        m_com10 = std::make_unique<CPtyLine>();
        m_profile.WriteProfileString("Ports", "COM1", m_com1->SlavePath());
        m_profile.WriteProfileString("Ports", "COM10", m_com10->SlavePath());
        m_shell = CRecordingTrayShell();
        m_chooser = CFakeChooser();
        m_beeper.m_beeps.clear();
        m_box.m_messages.clear();
    }

    void cleanup() {
        // The window goes first, since it may still be capturing with the port and the log open.
        // The ptys follow, and the folder with the log is removed last.
        m_dlg.reset();
        m_com1.reset();
        m_com10.reset();
        m_dir.reset();
    }

    void windowHasTheTemplatesTextsAndFont() {
        Make();
        QCOMPARE(m_dlg->windowTitle(), Q("FSK-определитель номера"_cp));
        // In a Qt button text "&S" marks the mnemonic, which is what makes Alt+S press the button
        // at the end of this test.
        QCOMPARE(m_dlg->CaptureButton().text(), Q("Запись журнала входящих вызовов (Alt+&S)"_cp));
        QVERIFY(m_dlg->CaptureButton().isCheckable());
        QVERIFY(!m_dlg->BrowseButton().icon().isNull());
        QVERIFY(!m_dlg->windowIcon().isNull());
        QCOMPARE(List().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 Q("Дата, время"_cp));
        QCOMPARE(List().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 Q("Вызывающий аб-т"_cp));
        QVERIFY(QFontInfo(m_dlg->font()).fixedPitch());
        QVERIFY(m_dlg->font().bold());
        // the three columns fill the list's client width
        const CCallListView& list = m_dlg->CallList();
        // The first column has a fixed width of 20. The other two share what remains of the list's
        // width once the frame on both sides is taken off.
        QCOMPARE(list.columnWidth(0), 20);
        QCOMPARE(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2),
                 list.width() - 2 * list.frameWidth());
        QCOMPARE(m_dlg->CallList().GetHoverTime(), 60);
        QCOMPARE(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
        // Alt+S toggles capture
        QTest::keyClick(m_dlg.get(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(m_dlg->CaptureButton().isChecked());
        QVERIFY(m_dlg->Receiver().IsOpen());
    }

    void titleBarOffersMinimiseAndCloseButNoMaximise() {
        Make();
        QCOMPARE(TitleBarOf(*m_dlg), (QStringList{"window", "customised", "title", "window menu",
                                                  "minimise", "close"}));
        // a fixed frame
        QCOMPARE(m_dlg->minimumSize(), m_dlg->maximumSize());
        QCOMPARE(m_dlg->size(), m_dlg->minimumSize());
    }

    void portListIsSortedByTextAndSelectsTheStoredNameOnly_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("shown");
        QTest::newRow("COM1 stored, COM10 present") << "COM1" << 0 << "COM1";
        QTest::newRow("COM10 stored") << "COM10" << 1 << "COM10";
        QTest::newRow("empty name selects nothing") << "" << -1 << "";
        // Nothing is selected, but the stored name stays in the edit field, and GetShownPort()
        // still returns it. A port that is away for the moment does not lose its setting.
        QTest::newRow("a port not present") << "COM5" << -1 << "COM5";
    }
    void portListIsSortedByTextAndSelectsTheStoredNameOnly() {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        QFETCH(QString, shown);
        Make(stored.toStdString());
        const QComboBox& box = m_dlg->PortBox();
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.itemText(0), QString("COM1"));
        QCOMPARE(box.itemText(1), QString("COM10"));
        QCOMPARE(box.itemData(0, Qt::ToolTipRole).toString(),
                 QString::fromStdString(m_com1->SlavePath()));
        QCOMPARE(box.itemData(1, Qt::ToolTipRole).toString(),
                 QString::fromStdString(m_com10->SlavePath()));
        QCOMPARE(box.currentIndex(), selected);
        QCOMPARE(box.currentText(), shown);
        QCOMPARE(m_dlg->GetShownPort(), stored.toStdString());
    }

    void choosingAPortHandsItToTheLineAndTypedTextDoesNot() {
        Make("COM1");
        m_dlg->PortBox().setEditText("COM7"); // typed, not picked
        // Takes over what the controls show. The typed COM7 must not reach the receiver even then.
        m_dlg->UpdateData(true);
        QCOMPARE(std::string(m_dlg->Receiver().GetPortName()), std::string("COM1"));
        // Typing the text of another entry and pressing Enter does not pick that entry either.
        m_dlg->PortBox().setEditText("");
        m_dlg->PortBox().setFocus();
        // Differs from the entry COM10 only in case. An editable QComboBox would by default match
        // it on Enter and select that entry; here the index has to stay 0 and the receiver on
        // COM1.
        QTest::keyClicks(m_dlg->PortBox().lineEdit(), "com10");
        QTest::keyClick(m_dlg->PortBox().lineEdit(), Qt::Key_Return);
        QCOMPARE(std::string(m_dlg->Receiver().GetPortName()), std::string("COM1"));
        QCOMPARE(m_dlg->PortBox().currentIndex(), 0);
        m_dlg->PortBox().setCurrentIndex(1);
        // Setting the index from code is not a user's pick and does not emit the combo box's
        // activated signal, so the test calls the handler itself.
        m_dlg->OnPortSelected();
        QCOMPARE(std::string(m_dlg->Receiver().GetPortName()), std::string("COM10"));
        QCOMPARE(m_dlg->GetShownPort(), std::string("COM10"));
    }

    void loadedLogIsShownNewestFirstWithPicturesAndIndices() {
        // One record for each picture: a plain call, a redirected one with its number in the third
        // argument, and one with a note. They become records 0, 1 and 2 and so rows 2, 1 and 0. A
        // call received later is appended as record 3, which leaves the indices of the others
        // valid.
        QVERIFY(WriteLog(LogPath(),
                         {{CallMessage("03091000", "111"), ""},
                          {CallMessage("03091100", "", "222"), ""},
                          {CallMessage("03091200", "333"), "перезвонить"}},
                         kClock));
        Make();
        QCOMPARE(List().GetItemCount(), 3);
        QCOMPARE(List().GetItemData(0), 2u); // the newest record is the top row
        QCOMPARE(List().GetItemData(2), 0u);
        QCOMPARE(List().GetStateImage(0), int(CALL_NOTED));
        QCOMPARE(List().GetStateImage(1), int(CALL_REDIRECTED));
        QCOMPARE(List().GetStateImage(2), int(CALL_RECEIVED));
        QCOMPARE(List().data(List().index(1, 2), Qt::DisplayRole).toString(), Q("222 (п/адр.)"_cp));
        QCOMPARE(List().data(List().index(0, 1), Qt::DisplayRole).toString(),
                 QString("09.03.2024 12:00"));
        QVERIFY(!List().data(List().index(0, 0), Qt::DecorationRole).value<QPixmap>().isNull());
        // the selection mark is on row 0, yet no row is selected
        QCOMPARE(m_dlg->CallList().currentIndex().row(), 0);
        QCOMPARE(m_dlg->GetSelectedRow(), -1);

        // a call received now goes above all of them; their item data stay
        StartCapture();
        Post(CallMessage("03091300", "444"));
        QCOMPARE(List().GetItemCount(), 4);
        QCOMPARE(List().GetItemData(0), 3u);
        QCOMPARE(List().GetItemData(1), 2u);
        QCOMPARE(List().GetItemData(3), 0u);
    }

    void captureOnADamagedLogRepairsItAndShowsTheCallsBehindTheDamage() {
        QVERIFY(WriteLog(
            LogPath(), {{CallMessage("03091000", "111"), ""}, {CallMessage("03091100", "222"), ""}},
            kClock));
        // A second log, written only to obtain the stored bytes of a well-formed call. All but its
        // first six bytes are then put behind the damage.
        const std::string behind = LogPath() + ".behind";
        QVERIFY(WriteLog(behind, {{CallMessage("03091200", "333"), ""}}, kClock));
        {
            // Both streams close at the end of this block, so the appended bytes are in the file
            // before Make() reads it.
            std::ifstream in(behind, std::ios::binary);
            const std::string rest{std::istreambuf_iterator<char>(in), {}};
            std::ofstream out(LogPath(), std::ios::binary | std::ios::app);
            // The length 3 is needed because the second byte is zero; without it the string would
            // end after its first byte.
            out << std::string("\x05\x00\x09", 3) << rest.substr(6); // damage, then a call
        }
        Make();
        // Loading stops at the damage and shows the two calls before it. The third turns up when
        // capture starts and the log is repaired, with one warning.
        QCOMPARE(List().GetItemCount(), 2);
        StartCapture();
        QVERIFY(m_dlg->IsCapturing());
        QCOMPARE(m_box.m_messages.size(), std::size_t{1});
        QCOMPARE(m_box.m_messages[0].icon, CMessageBox::ICON_WARNING);
        QCOMPARE(List().GetItemCount(), 3);
        QCOMPARE(TopDisplay(), std::string("333"));
        Post(CallMessage("03091300", "444"));
        QCOMPARE(List().GetItemCount(), 4);
        CCallRecArray stored;
        // The repaired file must read to its end: two calls from before the damage, one from
        // behind it and the one just posted make four.
        QVERIFY(ReadCallLog(LogPath(), stored, {}).IsComplete());
        QCOMPARE(stored.GetSize(), std::size_t{4});
        // Still the one warning from the start of capture; appending to the repaired log raises no
        // other.
        QCOMPARE(m_box.m_messages.size(), std::size_t{1});
    }

    void emptyLogGivesNoRows() {
        // The folder is new, so the log file does not exist yet. That gives an empty list, and
        // g_callRecs, which is global and outlives each window, must be empty too.
        Make();
        QCOMPARE(List().GetItemCount(), 0);
        QVERIFY(!m_dlg->CallList().currentIndex().isValid());
        QVERIFY(g_callRecs.IsEmpty());
    }

    void frameBecomesTheTopRowTheLastRecordAndALogRecord_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("date");
        // Passes the size along, since a message may contain zero bytes and QByteArray would
        // otherwise stop at the first.
        const auto bytes = [](const std::string& s) {
            return QByteArray(s.data(), qsizetype(s.size()));
        };
        QTest::newRow("number") << bytes(CallMessage("03091742", "84951234567")) << 1
                                << "84951234567"
                                << "09.03.2024 17:42";
        QTest::newRow("redirected") << bytes(CallMessage("12312359", "", "7001")) << 3
                                    << Q("7001 (п/адр.)"_cp) << "31.12.2024 23:59";
        // Cuts the message to 13 bytes and ends it with 0x01, which makes the frame invalid. It is
        // still kept as a row and a log record, with status 4 and the error text in place of a
        // number.
        QTest::newRow("bad checksum") << bytes(CallMessage("03091742", "1").substr(0, 13) + "\x01")
                                      << 4 << Q("*** Ошибка приёма ***"_cp) << kClockText;
        QTest::newRow("error text from the line") << QByteArray("*** Error: parity <b>x</b>") << 4
                                                  << Q("*** Ошибка приёма ***"_cp) << kClockText;
    }
    void frameBecomesTheTopRowTheLastRecordAndALogRecord() {
        QFETCH(QByteArray, message);
        QFETCH(int, status);
        QFETCH(QString, display);
        QFETCH(QString, date);
        Make();
        StartCapture();
        Post(message.toStdString());
        QCOMPARE(List().GetItemCount(), 1);
        QCOMPARE(List().GetItemData(0), 0u);
        QCOMPARE(List().GetStateImage(0), status);
        QCOMPARE(List().data(List().index(0, 2), Qt::DisplayRole).toString(), display);
        QCOMPARE(List().data(List().index(0, 1), Qt::DisplayRole).toString(), date);
        QCOMPARE(g_callRecs.GetSize(), std::size_t(1));
        QVERIFY(m_shell.Balloons().empty()); // the window is visible: no balloon
        // appended to the log at once
        const auto stored = ReadLog(LogPath(), kClock);
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(Cp1251ToUtf8(stored[0].GetDisplay())), display);
        // The row shows a fixed text for such a message, but the log keeps the line's own words,
        // with "<b>x</b>" stored character for character.
        if (message.startsWith("***")) {
            QCOMPARE(std::string(stored[0].GetErrorText()), message.toStdString());
        }
        // A received call is already in the file, so it does not count as a change. The flag is
        // for edits that closing still has to write.
        QVERIFY(!m_dlg->IsChanged());
    }

    // With a broker URL in the store's "Mqtt" section, each call the window takes is also
    // published, to a real broker of the test's own.
    void aCallIsPublishedWhenTheStoreHasABroker() {
        net_test::CTestBroker broker;
        // Subscribed before the call is made, so that its publication cannot be missed.
        net_test::CTestSubscriber calls(broker.Port(), "rt/desk/call");
        m_profile.WriteProfileString("Mqtt", "Url", broker.Url());
        m_profile.WriteProfileString("Mqtt", "Topic", "rt/desk");
        Make();
        StartCapture();
        Post(CallMessage("03091742", "84951234567"));
        const auto published = calls.WaitForTopic("rt/desk/call", 1);
        QCOMPARE(published.size(), std::size_t(1));
        const nlohmann::json call = nlohmann::json::parse(published[0].payload);
        QCOMPARE(call["number"].get<std::string>(), std::string("84951234567"));
        QCOMPARE(call["port"].get<std::string>(), std::string("COM1"));
        // Compares the first 19 characters, the date and time down to the second. The seconds are
        // 00 because the frame carries only minutes; the clock's 31 is not used.
        QCOMPARE(call["datetime"].get<std::string>().substr(0, 19),
                 std::string("2024-03-09T17:42:00"));
        QCOMPARE(ReadLog(LogPath(), kClock).size(), std::size_t(1));
    }

    // The store's "Mqtt" section is read when capture starts: "online" only from then on, and
    // "offline" when it ends.
    void publisherIsOnlineOnlyWhileCapturing() {
        net_test::CTestBroker broker;
        net_test::CTestSubscriber status(broker.Port(), "rt/online/status");
        Make();
        m_profile.WriteProfileString("Mqtt", "Url", broker.Url());
        m_profile.WriteProfileString("Mqtt", "Topic", "rt/online");
        // The settings are in the store and the window is open, yet a second of listening must
        // bring nothing. Only the start of capture below may publish "online".
        QVERIFY(
            status.WaitForTopic("rt/online/status", 1, std::chrono::milliseconds(1000)).empty());
        StartCapture();
        QVERIFY(m_dlg->Publisher() != nullptr);
        const auto online = status.WaitForTopic("rt/online/status", 1);
        QCOMPARE(online.size(), std::size_t(1));
        QCOMPARE(online[0].payload, std::string("online"));
        m_dlg->CaptureButton().click(); // off
        QVERIFY(m_dlg->Publisher() == nullptr);
        // The wait counts from the start of the subscription, so two messages are the "online"
        // seen above and the "offline" that follows the click.
        const auto both = status.WaitForTopic("rt/online/status", 2);
        QVERIFY(both.size() >= 2);
        QCOMPARE(both[0].payload, std::string("online"));
        // The broker may follow the goodbye's "offline" with its will's, on a loaded machine.
        for (std::size_t i = 1; i < both.size(); ++i) {
            QCOMPARE(both[i].payload, std::string("offline"));
        }
    }

    // A port that maps to a broker: ticking capture takes the calls published under its prefix
    // into the list, the log and the balloon, each once, and publishes none of them again.
    void aPortFedByABrokerTakesEachCallOnce() {
        net_test::CTestBroker broker;
        net_test::CTestSubscriber republished(broker.Port(), "rt/desk/call");
        // The value of a port may be a broker's URL with a topic prefix; calls are then taken from
        // "rt/feed/call". Publishing to "rt/desk" is set up as well, to show that a port of this
        // kind does not use it.
        m_profile.WriteProfileString("Ports", "COM7", broker.Url() + "/rt/feed");
        m_profile.WriteProfileString("Mqtt", "Url", broker.Url());
        m_profile.WriteProfileString("Mqtt", "Topic", "rt/desk");
        Make("COM7");
        QVERIFY(m_dlg->PortBox().findText("COM7") >= 0);
        m_dlg->CaptureButton().click();
        QVERIFY(m_dlg->CaptureButton().isChecked() && m_dlg->IsLogOpen());
        // The feed takes the place of the serial receiver: capture is on and the log is open while
        // the receiver stays closed.
        QVERIFY(m_dlg->Feed() != nullptr && !m_dlg->Receiver().IsOpen());
        QVERIFY(m_dlg->Publisher() == nullptr);
        // Publishing has to wait for this. The messages are not retained, so one sent before the
        // subscription would never arrive.
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->Feed()->Subscribed(), 20000);
        m_dlg->OnSysCommand(CCallerIdDlg::SC_MINIMIZE); // an open line: to the tray
        QVERIFY(m_dlg->TrayIcon().IsShown());

        // A clock in June, unlike the window's in March. If the window stamped incoming calls with
        // its own time, the comparison of the stored dates below would fail.
        const CFixedClock there(CLocalTime{2024, 6, 1, 9, 15, 0});
        // The first record takes its time, 1 June 09:14, from field 0x01. The error frame has no
        // such field and gets 09:15 from the clock.
        const CCallRec sent[] = {
            MakeCallRecord(net_test::Frame({{0x01, "06010914"}, {0x02, "84951234567"}}), there),
            MakeCallRecord(net_test::ErrorFrame("*** noise"), there),
        };
        std::vector<std::string> payloads;
        for (const CCallRec& rec : sent) {
            payloads.push_back(CallToJson(rec, {"COM5", "kitchen"}).dump());
        }
        payloads.push_back(payloads[0]); // sent again
        for (const std::string& payload : payloads) {
            // One process per message, each finished before the next starts, keeps the order. With
            // QoS 1 the program waits for the broker's acknowledgement before it ends.
            QCOMPARE(net_test::RunProgram({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                           std::to_string(broker.Port()), "-q", "1", "-t",
                                           "rt/feed/call", "-m", payload}),
                     0);
        }
        // A last call behind the one sent again: once it is in, so would the other be.
        const CCallRec last = MakeCallRecord(net_test::Frame({{0x02, "84950000222"}}), there);
        QCOMPARE(
            net_test::RunProgram({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                  std::to_string(broker.Port()), "-q", "1", "-t", "rt/feed/call",
                                  "-m", CallToJson(last, {"COM5", "kitchen"}).dump()}),
            0);
        // Four messages went out, and the repeated one must not count, which leaves three rows.
        QTRY_COMPARE_WITH_TIMEOUT(List().GetItemCount(), 3, 20000);
        // Time for a fourth row to appear, should the repeated call be taken after all.
        QTest::qWait(200);
        QCOMPARE(List().GetItemCount(), 3);
        QCOMPARE(QString::fromStdString(TopDisplay()), QString("84950000222"));

        const auto stored = ReadLog(LogPath(), kClock);
        QCOMPARE(stored.size(), std::size_t(3));
        // In the order of sending, which is also the order in the log and of the balloons. The
        // last call has no time field either, so its time is 09:15 as well.
        const CCallRec* expected[] = {&sent[0], &sent[1], &last};
        const auto balloons = m_shell.Balloons();
        QCOMPARE(balloons.size(), std::size_t(3));
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(stored[i].GetDateTime(), expected[i]->GetDateTime());
            QCOMPARE(stored[i].GetDisplay(), expected[i]->GetDisplay());
            QCOMPARE(stored[i].GetStatus(), expected[i]->GetStatus());
            QCOMPARE(std::string(balloons[i].data.szInfo), expected[i]->GetDisplay());
        }
        QCOMPARE(stored[1].GetErrorText(), std::string_view("*** noise"));
        QVERIFY(
            republished.WaitForTopic("rt/desk/call", 1, std::chrono::milliseconds(500)).empty());

        // The broker away is a lost line in the tray, and back again.
        const auto tip = [this] { return std::string(m_dlg->TrayIcon().Data().szTip); };
        broker.Stop();
        // The macro evaluates tip() anew on each try, so it sees the change when the lost
        // connection is noticed.
        QTRY_COMPARE_WITH_TIMEOUT(tip(), std::string("Определитель номера: линия потеряна"_cp),
                                  10000);
        QCOMPARE(std::string(m_shell.Balloons().back().data.szInfo),
                 std::string("Линия потеряна"_cp));
        broker.Start();
        // The broker is back at the same URL, and the feed has to reconnect by itself, as nothing
        // here starts capture again. The longer limit leaves room for that.
        QTRY_COMPARE_WITH_TIMEOUT(tip(), std::string("Определитель номера"_cp), 20000);
    }

    void frameAfterCaptureEndedIsDropped() {
        Make();
        StartCapture();
        m_dlg->CaptureButton().click(); // off
        QVERIFY(!m_dlg->Receiver().IsOpen() && !m_dlg->IsLogOpen());
        // Stands for a frame that was still on its way when capture stopped. The log is closed by
        // now, so the call must not get into the list or the records either.
        Post(CallMessage("03091742", "1"));
        QCOMPARE(List().GetItemCount(), 0);
        QVERIFY(g_callRecs.IsEmpty());
        QVERIFY(ControlsUnlocked());
    }

    void aCallOnTheLineReachesTheListAndTheLog() {
        Make();
        StartCapture();
        const std::string message = CallMessage("03091742", "84951234567");
        // The bytes are played from a thread of their own because this one has to run the event
        // loop, which the waiting macro does, for the window to take the call. The thread uses
        // message by reference, so it is joined before the test ends.
        std::thread player([this, &message] {
            // A lead-in of alternating bits and a pause come before the message. The window must
            // make a single row of it all, so the lead-in may not turn into a call or an error.
            m_com1->Play(std::vector<std::uint8_t>(30, 0x55));
            m_com1->Quiet(std::chrono::milliseconds(150));
            m_com1->Play(std::vector<std::uint8_t>(message.begin(), message.end()));
        });
        QTRY_COMPARE_WITH_TIMEOUT(List().GetItemCount(), 1, 10000);
        player.join();
        QCOMPARE(TopDisplay(), std::string("84951234567"));
        QCOMPARE(ReadLog(LogPath(), kClock).size(), std::size_t(1));
    }

    // A port mapped to a recording of the line: listed, captured in real time like a serial
    // line, the call in the list and the log.
    void aCallInARecordingPortReachesTheListAndTheLog() {
        const std::string message = CallMessage("03091742", "84951234567");
        // Builds the line in order of time: silence, the 0x55 lead-in, mark bits, the message and
        // silence again. At the 1200 bit/s of V.23 the 180 mark bits last 150 ms, as long as the
        // pause in the pty test above.
        CFskLineSignal line(EFskStandard::V23, -20);
        line.Quiet(300);
        line.Characters(std::vector<std::uint8_t>(30, 0x55));
        line.MarkBits(180);
        line.Characters(std::vector<std::uint8_t>(message.begin(), message.end()));
        line.MarkBits(5);
        line.Quiet(500);
        const std::string wav = Path("line.wav");
        // An empty string means the recording was written; on failure the comparison prints the
        // returned text.
        QCOMPARE(WriteRecording(wav, line.Samples(20.0, 3), 16000), std::string());
        // The "wav:" prefix in front of a path is what makes the port a recording and not a
        // device.
        m_profile.WriteProfileString("Ports", "COM3", "wav:" + wav);
        Make("COM3");
        QVERIFY(m_dlg->PortBox().findText("COM3") >= 0);
        StartCapture();
        QTRY_COMPARE_WITH_TIMEOUT(List().GetItemCount(), 1, 10000);
        QCOMPARE(TopDisplay(), std::string("84951234567"));
        QCOMPARE(ReadLog(LogPath(), kClock).size(), std::size_t(1));
        QVERIFY(m_box.m_messages.empty());
    }

    void captureWithoutAPortOrALogBeepsAndFocusesTheField_data() { MissingFieldRows(); }
    void captureWithoutAPortOrALogBeepsAndFocusesTheField() {
        QFETCH(QString, port);
        QFETCH(QString, log);
        QFETCH(int, focused);
        Make("COM1");
        // Without an active window there is no focus widget, and the check of the focused field
        // below would have nothing to look at.
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        // Make() used a valid port and log. The fields are emptied only now, so the test shows
        // that capture goes by what the controls hold at the click.
        m_dlg->PortBox().setEditText(port);
        m_dlg->LogEdit().setText(log);
        // The focus starts on the button, so finding it in the field afterwards proves that the
        // window moved it there.
        m_dlg->CaptureButton().setFocus();
        m_dlg->CaptureButton().click();
        QCOMPARE(m_beeper.m_beeps, (std::vector<std::pair<unsigned, unsigned>>{{3300, 20}}));
        QCOMPARE(m_dlg->GetDlgCtrlID(QApplication::focusWidget()), focused);
        QVERIFY(!m_dlg->CaptureButton().isChecked());
        QVERIFY(!m_dlg->IsCapturing());
        QVERIFY(!m_dlg->Receiver().IsOpen());
        QVERIFY(!m_dlg->IsLogOpen());
    }

    void portThatDoesNotOpenUnticksAndUnlocks() {
        // A mapping to a path that does not exist. The window knows the port, but opening it
        // fails. Unlike a field left empty, this gives no beep.
        m_profile.WriteProfileString("Ports", "COM7", Path("no-such-device"));
        Make("COM7");
        m_dlg->CaptureButton().click();
        QVERIFY(!m_dlg->CaptureButton().isChecked());
        QVERIFY(!m_dlg->IsCapturing());
        QVERIFY(ControlsUnlocked());
        QVERIFY(!m_dlg->IsLogOpen());
        QVERIFY(m_beeper.m_beeps.empty()); // no sound, no message
        QVERIFY(m_box.m_messages.empty());
    }

    void logThatCannotBeOpenedClosesThePortAgain() {
        // The folder is missing, so the log cannot be created, while COM1 itself opens. A failed
        // start must leave neither of them open.
        Make("COM1", Path("missing-folder/calls.fsk"));
        m_box.m_messages.clear();
        m_dlg->CaptureButton().click();
        QVERIFY(!m_dlg->CaptureButton().isChecked());
        QVERIFY(!m_dlg->IsCapturing());
        QVERIFY(!m_dlg->Receiver().IsOpen());
        QVERIFY(ControlsUnlocked());
        QVERIFY(m_beeper.m_beeps.empty());
    }

    void captureLocksTheControlsAndUntickingUnlocks() {
        Make();
        StartCapture();
        QVERIFY(m_dlg->IsCapturing());
        QVERIFY(ControlsLocked());
        m_dlg->CaptureButton().click();
        QVERIFY(!m_dlg->IsCapturing());
        QVERIFY(!m_dlg->Receiver().IsOpen());
        QVERIFY(!m_dlg->IsLogOpen());
        QVERIFY(ControlsUnlocked());
    }

    void enterActsByTheFocusedControl() {
        Make();
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        m_dlg->CaptureButton().setFocus();
        QTest::keyClick(&m_dlg->CaptureButton(), Qt::Key_Return);
        QVERIFY(m_dlg->CaptureButton().isChecked());
        QVERIFY(m_dlg->Receiver().IsOpen());
        // Key_Enter is the key on the keypad and has its own code in Qt, apart from Key_Return.
        // Either one toggles the button, so the first starts capture and this one ends it.
        QTest::keyClick(&m_dlg->CaptureButton(), Qt::Key_Enter);
        QVERIFY(!m_dlg->Receiver().IsOpen());
        // elsewhere Enter does nothing and never ends the window
        m_dlg->LogEdit().setFocus();
        QTest::keyClick(&m_dlg->LogEdit(), Qt::Key_Return);
        QVERIFY(!m_dlg->CaptureButton().isChecked());
        QVERIFY(m_dlg->isVisible());
    }

    void escapeMinimisesToTheTaskbarEvenWhileCapturing() {
        Make();
        StartCapture();
        // Escape takes another path than SC_MINIMIZE, which would hide a capturing window in the
        // tray. Here the window stays on the taskbar and no icon is added.
        QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
        QTRY_VERIFY(m_dlg->isMinimized());
        QVERIFY(m_dlg->isVisible());
        QVERIFY(m_shell.Of(CTrayShell::NIM_ADD).empty());
        QVERIFY(m_dlg->Receiver().IsOpen());
        QVERIFY(m_dlg->IsLogOpen());
    }

    void minimiseWhileCapturingHidesInTheTrayAndADoubleClickRestores() {
        Make();
        StartCapture();
        m_dlg->OnSysCommand(CCallerIdDlg::SC_MINIMIZE);
        QVERIFY(m_dlg->TrayIcon().IsShown());
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_shell.Of(CTrayShell::NIM_ADD).size(), std::size_t(1));
        // The icon names the window as the receiver of its notifications, which is how the
        // messages posted below find it.
        QCOMPARE(m_shell.Of(CTrayShell::NIM_ADD)[0].data.hWnd, m_dlg.get());

        // the shell's notification for a double-click, through the window's event loop
        PostWindowMessage(m_dlg.get(), WM_TRAYNOTIFY, 128, 0x0201); // a click does nothing
        // Delivers the posted message at once. Without this the next check would pass simply
        // because the click had not arrived yet.
        QCoreApplication::sendPostedEvents(m_dlg.get());
        QVERIFY(!m_dlg->isVisible());
        PostWindowMessage(m_dlg.get(), WM_TRAYNOTIFY, 128, 0x0203);
        QCoreApplication::sendPostedEvents(m_dlg.get());
        QTRY_VERIFY(m_dlg->isVisible() && !m_dlg->isMinimized());
        QVERIFY(!m_dlg->TrayIcon().IsShown());
        QCOMPARE(m_shell.Of(CTrayShell::NIM_DELETE).size(), std::size_t(1));
    }

    void minimiseBoxWhileCapturingHidesInTheTray() {
        // the window system minimises the window first; then it goes to the tray
        Make();
        StartCapture();
        // Changes the state on the native window, without OnSysCommand(). The window has to notice
        // the change itself and then move to the tray, hence the wait.
        m_dlg->windowHandle()->setWindowStates(Qt::WindowMinimized);
        QTRY_VERIFY(m_dlg->TrayIcon().IsShown());
        QVERIFY(!m_dlg->isVisible());
    }

    void minimiseWithoutCaptureOrTrayIsAnOrdinaryOne() {
        Make();
        m_dlg->OnSysCommand(CCallerIdDlg::SC_MINIMIZE);
        QTRY_VERIFY(m_dlg->isMinimized());
        QVERIFY(m_shell.Of(CTrayShell::NIM_ADD).empty());

        // capturing, but the desktop has no notification area: the window stays as it was
        m_dlg->showNormal();
        QTRY_VERIFY(!m_dlg->isMinimized());
        StartCapture();
        // Makes the recording shell refuse new icons. If the window hid anyway, the user would
        // have no icon to bring it back with.
        m_shell.m_bAcceptAdd = false;
        m_dlg->OnSysCommand(CCallerIdDlg::SC_MINIMIZE);
        QVERIFY(!m_dlg->TrayIcon().IsShown());
        QVERIFY(m_dlg->isVisible() && !m_dlg->isMinimized());
    }

    void balloonAnnouncesACallOnlyWhileInTheTray() {
        Make();
        StartCapture();
        // Received while the window is visible, so it gets no balloon, and none later either: the
        // two counted below belong to the call and the error that follow.
        Post(CallMessage("03091742", "111"));
        QVERIFY(m_shell.Balloons().empty());
        m_dlg->OnSysCommand(CCallerIdDlg::SC_MINIMIZE);
        Post(CallMessage("03091743", "84951234567"));
        Post("*** line error");
        const auto balloons = m_shell.Balloons();
        QCOMPARE(balloons.size(), std::size_t(2));
        QCOMPARE(std::string(balloons[0].data.szInfoTitle), std::string("Определитель номера"_cp));
        QCOMPARE(std::string(balloons[0].data.szInfo), std::string("84951234567"));
        QCOMPARE(balloons[0].data.uTimeout, 10000u);
        QCOMPARE(std::string(balloons[1].data.szInfo), std::string("*** Ошибка приёма ***"_cp));
    }

    void lostLineIsToldInTheTrayAndTheListStays() {
        // COM1 behind a link, so that another pty can come back at the same path.
        const std::filesystem::path link = Path("line");
        // The test maps COM1 again, this time to the link, which replaces the direct mapping made
        // by init().
        std::filesystem::create_symlink(m_com1->SlavePath(), link);
        m_profile.WriteProfileString("Ports", "COM1", link.string());
        Make();
        StartCapture();
        // Arrives before the window goes to the tray and so raises no balloon. The counts of 1, 2
        // and 3 below are then only about the line being lost, back and lost again.
        Post(CallMessage("03091742", "84951234567"));
        m_dlg->OnSysCommand(CCallerIdDlg::SC_MINIMIZE);
        QVERIFY(m_dlg->TrayIcon().IsShown());
        const auto balloonTexts = [this] {
            std::vector<std::string> texts;
            for (const auto& balloon : m_shell.Balloons()) {
                texts.emplace_back(balloon.data.szInfo);
            }
            return texts;
        };
        const auto tip = [this] { return std::string(m_dlg->TrayIcon().Data().szTip); };

        m_com1->CloseMaster(); // unplugged
        QTRY_COMPARE_WITH_TIMEOUT(balloonTexts().size(), std::size_t(1), 5000);
        QCOMPARE(balloonTexts()[0], std::string("Линия потеряна"_cp));
        QCOMPARE(tip(), std::string("Определитель номера: линия потеряна"_cp));
        // Compares the tip the window keeps with the last one it sent to the shell, since a tip
        // changed only in memory would not be seen by the user.
        QCOMPARE(std::string(m_shell.Of(CTrayShell::NIM_MODIFY).back().data.szTip), tip());

        CPtyLine second; // back, behind the same path
        // The old link has to go first: create_symlink fails when the path already exists.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(second.SlavePath(), link);
        QTRY_COMPARE_WITH_TIMEOUT(balloonTexts().size(), std::size_t(2), 10000);
        QCOMPARE(balloonTexts()[1], std::string("Линия восстановлена"_cp));
        QCOMPARE(tip(), std::string("Определитель номера"_cp));
        QCOMPARE(List().GetItemCount(), 1);
        QCOMPARE(TopDisplay(), std::string("84951234567"));
        QVERIFY(m_dlg->Receiver().IsOpen());

        // Lost again, then capture switched off: the tip is the plain one again.
        second.CloseMaster();
        // Waits until the loss has been noticed. Stopping earlier would leave the plain tip in
        // place from before, and the check below would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(balloonTexts().size(), std::size_t(3), 5000);
        m_dlg->StopCapture();
        QCOMPARE(tip(), std::string("Определитель номера"_cp));
        QCOMPARE(List().GetItemCount(), 1);
    }

    void closeBoxEndsTheRunAndRewritesTheLogOnlyWhenChanged_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing changed") << false;
        QTest::newRow("a note added") << true;
    }
    void closeBoxEndsTheRunAndRewritesTheLogOnlyWhenChanged() {
        QFETCH(bool, changed);
        QVERIFY(WriteLog(LogPath(), {{CallMessage("03091000", "111"), ""}}, kClock));
        MakeForARun();
        QByteArray before;
        QVERIFY(RunEnds([this, changed, &before] {
            StartCapture();
            Post(CallMessage("03091100", "222"));
            // Taken after the posted call was appended, so any later difference can only come from
            // closing.
            before = FileBytes(LogPath());
            if (changed) {
                // Record 0 is the call that was in the log from the start. Setting a note does not
                // mark the records as changed by itself, hence the call to SetChanged() after it.
                g_callRecs[0].SetNote("перезвонить"_cp);
                m_dlg->SetChanged();
            }
            m_dlg->OnSysCommand(CCallerIdDlg::SC_CLOSE);
        }));
        QVERIFY(m_dlg->m_bReallyClose);
        QVERIFY(!m_dlg->Receiver().IsOpen());
        QVERIFY(!m_dlg->IsLogOpen());
        const auto stored = ReadLog(LogPath(), kClock);
        QCOMPARE(stored.size(), std::size_t(2));
        if (changed) {
            QCOMPARE(stored[0].GetNote(), std::string("перезвонить"_cp));
            QVERIFY(QFile::exists(QString::fromStdString(LogPath() + ".bak")));
        } else {
            QCOMPARE(FileBytes(LogPath()), before);
            // Equal bytes alone could also come from rewriting the same content. A rewrite leaves
            // a ".bak" file, so its absence shows that the log was not touched.
            QVERIFY(!QFile::exists(QString::fromStdString(LogPath() + ".bak")));
        }
    }

    void sessionEndClosesPortAndLogKeepsTheNotesAndTheRun() {
        QVERIFY(WriteLog(LogPath(), {{CallMessage("03091000", "111"), ""}}, kClock));
        MakeForARun();
        // Kept outside the run, because the window is closed by the time RunEnds() returns.
        bool visibleAfter = false;
        QVERIFY(RunEnds([this, &visibleAfter] {
            StartCapture();
            g_callRecs[0].SetNote("заметка"_cp);
            m_dlg->SetChanged();
            // The notes are written within this call, not when the run ends: the log is read back
            // below while the window is still open.
            m_dlg->OnEndSession(true);
            visibleAfter = m_dlg->isVisible();
            QVERIFY(!m_dlg->Receiver().IsOpen());
            QVERIFY(!m_dlg->IsLogOpen());
            QVERIFY(m_dlg->CaptureButton().isChecked()); // as it was
            QCOMPARE(ReadLog(LogPath(), kClock).at(0).GetNote(), std::string("заметка"_cp));
            // Escape normally minimises the window. After the end of the session it ends the run,
            // and without that RunEnds() would not return true.
            QTest::keyClick(m_dlg.get(), Qt::Key_Escape); // the next cancel ends the program
        }));
        QVERIFY(visibleAfter);
        QVERIFY(m_dlg->m_bReallyClose);
    }

    void anotherLogIsShownAfterTheCurrentOneIsSaved() {
        QVERIFY(WriteLog(LogPath(), {{CallMessage("03091000", "111"), ""}}, kClock));
        const std::string other = Path("other.fsk");
        QVERIFY(WriteLog(
            other, {{CallMessage("01010101", "aaa"), ""}, {CallMessage("01010202", "bbb"), ""}},
            kClock));
        Make();
        g_callRecs[0].SetNote("не забыть"_cp);
        m_dlg->SetChanged();

        m_chooser.m_answer.clear(); // cancelled: nothing changes
        m_dlg->BrowseButton().click();
        // The chooser starts from the log in use.
        QCOMPARE(m_chooser.m_asked.back(), QString::fromStdString(LogPath()));
        QCOMPARE(m_dlg->m_strLogFile, LogPath());
        QCOMPARE(List().GetItemCount(), 1);

        m_chooser.m_answer = QString::fromStdString(other);
        m_dlg->BrowseButton().click();
        QCOMPARE(m_dlg->m_strLogFile, other);
        QCOMPARE(m_dlg->LogEdit().text().toStdString(), other);
        QCOMPARE(List().GetItemCount(), 2);
        QCOMPARE(TopDisplay(), std::string("bbb"));
        // The flag stays set across the switch, although the note has already been written to the
        // first log.
        QVERIFY(m_dlg->IsChanged());
        // the note reached the first log before the other one was shown
        QCOMPARE(ReadLog(LogPath(), kClock).at(0).GetNote(), std::string("не забыть"_cp));
    }

    void typedLogPathNeverReceivesTheShownRecordsOnARewrite() {
        QVERIFY(WriteLog(LogPath(), {{CallMessage("03091000", "111"), ""}}, kClock));
        const std::string other = Path("other.fsk");
        QVERIFY(WriteLog(other, {{CallMessage("01010101", "aaa"), ""}}, kClock));
        MakeForARun();
        QVERIFY(RunEnds([this, &other] {
            // Typing a path does not load that file. The list keeps showing the records of the
            // first log, while capture appends to the one named here.
            m_dlg->LogEdit().setText(QString::fromStdString(other));
            StartCapture(); // the calls now go to the other log
            Post(CallMessage("03091100", "222"));
            // Record 0 still belongs to the first log. Closing must write the note back there,
            // because a rewrite of the typed path would replace its record "aaa".
            g_callRecs[0].SetNote("заметка"_cp);
            m_dlg->SetChanged();
            m_dlg->OnSysCommand(CCallerIdDlg::SC_CLOSE);
        }));
        const auto others = ReadLog(other, kClock);
        QCOMPARE(others.size(), std::size_t(2)); // its own record and the appended call
        QCOMPARE(others[0].GetDisplay(), std::string("aaa"));
        QCOMPARE(ReadLog(LogPath(), kClock).at(0).GetNote(), std::string("заметка"_cp));
    }

    void hiddenStartCapturesAndGoesToTheTray() {
        // The third argument asks for the hidden start. Capture must be on straight after Make(),
        // without a click on the button.
        Make("COM1", std::nullopt, true);
        QVERIFY(m_dlg->CaptureButton().isChecked());
        QVERIFY(m_dlg->Receiver().IsOpen());
        QTRY_VERIFY(m_dlg->TrayIcon().IsShown()); // once the window has been shown
        QVERIFY(!m_dlg->isVisible());
    }

    void hiddenStartWithoutPortOrLogStaysVisibleAtTheField_data() { MissingFieldRows(); }
    void hiddenStartWithoutPortOrLogStaysVisibleAtTheField() {
        QFETCH(QString, port);
        QFETCH(QString, log);
        QFETCH(int, focused);
        // An empty log is passed as an empty string, for Path("") would give the folder's name
        // with a slash, which is not empty. Leaving the argument out would select the default log.
        Make(port.toStdString(), log.isEmpty() ? "" : Path(qPrintable(log)), true);
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        QCOMPARE(m_dlg->GetDlgCtrlID(QApplication::focusWidget()), focused);
        QVERIFY(!m_dlg->CaptureButton().isChecked());
        // Going to the tray happens a little after the window is shown, so a wrong move there
        // needs this time to become visible.
        QTest::qWait(100);
        QVERIFY(m_dlg->isVisible());
        QVERIFY(m_shell.Of(CTrayShell::NIM_ADD).empty());
    }

    void keysMoveAsInAWindowsList_data() {
        QTest::addColumn<int>("from"); // the selected row before the key
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // The selected row and the current row are tracked apart. Plain keys move both; with Ctrl
        // only the current row moves, so Ctrl+Down from row 1 leaves 1 selected and makes 2
        // current.
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("current");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Home: the first call") << 2 << int(Qt::Key_Home) << 0 << 0 << 0;
        QTest::newRow("End: the last call") << 1 << int(Qt::Key_End) << 0 << 3 << 3;
        QTest::newRow("Down selects the next row") << 1 << int(Qt::Key_Down) << 0 << 2 << 2;
        QTest::newRow("Ctrl+Down keeps the selection") << 1 << int(Qt::Key_Down) << ctrl << 1 << 2;
        QTest::newRow("Ctrl+Up keeps the selection") << 2 << int(Qt::Key_Up) << ctrl << 2 << 1;
        QTest::newRow("Ctrl+Home keeps the selection") << 2 << int(Qt::Key_Home) << ctrl << 2 << 0;
        QTest::newRow("Ctrl+End keeps the selection") << 1 << int(Qt::Key_End) << ctrl << 1 << 3;
        QTest::newRow("Ctrl+Right keeps the selection")
            << 1 << int(Qt::Key_Right) << ctrl << 1 << 1;
    }
    void keysMoveAsInAWindowsList() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, selected);
        QFETCH(int, current);
        QVERIFY(WriteLog(LogPath(),
                         {{CallMessage("03091000", "111"), ""},
                          {CallMessage("03091100", "222"), ""},
                          {CallMessage("03091200", "333"), ""},
                          {CallMessage("03091300", "444"), ""}},
                         kClock));
        Make();
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        CCallListView& list = m_dlg->CallList();
        list.SelectRow(from);
        // Starting in the middle column separates moves between rows from moves along a row: Home
        // must reach row 0, not merely the first column of the same row.
        list.setCurrentIndex(List().index(from, 1)); // in the middle of the row
        // Confirms that setting the current cell has left the selection alone, so both start from
        // the same row.
        QCOMPARE(list.GetSelectedRow(), from);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(list.GetSelectedRow(), selected);
        QCOMPARE(list.currentIndex().row(), current);
        QVERIFY(m_beeper.m_beeps.empty());
    }

    void hoverSelectsTheRowUnderARestingPointer() {
        QVERIFY(WriteLog(
            LogPath(), {{CallMessage("03091000", "111"), ""}, {CallMessage("03091100", "222"), ""}},
            kClock));
        Make();
        CCallListView& list = m_dlg->CallList();
        // visualRect() gives viewport coordinates, which is why the mouse is moved over the
        // viewport and not over the list itself.
        const QRect second = list.visualRect(List().index(1, 1));
        QTest::mouseMove(list.viewport(), second.center());
        // The row is selected only after the pointer has rested for the hover time, so the check
        // has to wait.
        QTRY_COMPARE(list.GetSelectedRow(), 1);
        // Row 1 is the older of the two calls, record 0, so the item data must lead to "111".
        QCOMPARE(g_callRecs[List().GetItemData(list.GetSelectedRow())].GetDisplay(),
                 std::string("111"));
    }
};

int main(int argc, char** argv) {
    // Qt needs the application object before any widget is made, and it must outlive the fixture,
    // which is therefore declared after it.
    QApplication app(argc, argv);
    CCallerIdDlgTest test;
    // The result becomes the exit code, which is not zero when a test has failed.
    return QTest::qExec(&test, argc, argv);
}

#include "CCallerIdDlgTest.moc"
