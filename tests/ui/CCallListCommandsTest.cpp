// The call list's commands in the main window over its seams: the context menu with its
// entries, anchor and greyed entry, each command, clicks and Enter on the list, the details
// dialog opened from the list while calls arrive, the rewrite that drops the rows to be
// deleted, and changes reaching the log at the close box. Headless (offscreen platform).
#include "UiTestSupport.h"

#include "calls/CCallRecArray.h"
#include "platform/Beep.h"
#include "platform/CClock.h"
#include "platform/CMessageBox.h"
#include "platform/Cp1251.h"
#include "ui/CCallRecEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace ui_test;

namespace {

// Drives the main window as a user would, with mouse and keys, and checks the outcome in four
// places: the rows, the global g_callRecs, the log file and the recorded beeps and messages. A
// test writes a log, opens the window on it and gives commands through the list's menu. Menus and
// dialogs hold up the call that opens them, so a timer that will deal with them must be armed
// beforehand. The list shows the newest call on top while records and log run from the oldest, so
// row numbers and record numbers run in opposite directions.
const CFixedClock kClock(CLocalTime{2024, 3, 9, 17, 42, 31});

using CBeeps = std::vector<std::pair<unsigned, unsigned>>;
// The beep expected when a command is refused, here for copying a reception error and for clearing
// during capture.
const CBeeps kRefused{{3300, 20}};
const CBeeps kNoRow{{7700, 20}};

// Record texts and the _cp literals are in code page 1251, so they have to pass through this
// before they are compared with the window's Unicode text.
QString Q(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

// Copies by length and not up to a terminator, so a message with a zero byte in it arrives whole.
QByteArray AsBytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A message that fails the check: its checksum is off by one.
std::string DamagedMessage(const std::string& date, const std::string& number) {
    std::string message = CallMessage(date, number);
    // The checksum is the last byte. Adding one always changes it, even at 0xFF, which becomes
    // 0x00 in the cast.
    message.back() = static_cast<char>(message.back() + 1);
    return message;
}

// What the context menu showed while it was open.
struct CMenuSeen {
    // Stays false when no popup was open at the time of the look. The other members are then
    // empty.
    bool shown = false;
    QStringList texts;   // an entry's text, or "-" for a separator
    QList<bool> enabled; // of the entries, separators left out
    QRect geometry;      // on the screen
};

// Null when the dialog has no such control or it is not a push button. Callers use the result
// unchecked, so the id must be that of a button.
QPushButton* Button(const CCallRecEdit& dialog, int id) {
    return qobject_cast<QPushButton*>(dialog.GetDlgItem(id));
}

QPlainTextEdit* NoteField(const CCallRecEdit& dialog) {
    return qobject_cast<QPlainTextEdit*>(dialog.GetDlgItem(CCallRecEdit::IDC_NOTE));
}

} // namespace

// The fixture owns the window and everything the window is given. The members passed to it are
// declared before m_dlg, so they are destroyed after it. init renews the state for each test or
// data row, and cleanup takes it down in a fixed order.
class CCallListCommandsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    CMemoryProfile m_profile;
    CRecordingTrayShell m_shell;
    CFakeChooser m_chooser;
    CRecordingBeeper m_beeper;
    CRecordingMessageBox m_box;
    // The line behind COM1: init maps the port to this object's slave path, and it has to exist
    // before the window starts capturing.
    std::unique_ptr<CPtyLine> m_com1;
    std::unique_ptr<CCallerIdDlg> m_dlg;

    // The details dialog: looked for while armed, handled once, then the look stops.
    QTimer m_detailsLook;
    // Must be callable whenever the timer runs. init sets one that does nothing, and OnDetails
    // replaces it.
    std::function<void(CCallRecEdit&)> m_onDetails;
    // Lets a test tell that the dialog opened exactly once, or not at all; otherwise checks made
    // inside a handler that never ran would go unnoticed.
    int m_detailsSeen = 0;

    std::string Path(const char* name) const { return (m_dir->path() + '/' + name).toStdString(); }
    std::string LogPath() const { return Path("calls.fsk"); }

    // The window on the log at LogPath, initialised; shown unless a test runs it modally.
    void Make(bool show = true) {
        // The settings are written before the window is made, so it starts with this port and this
        // log.
        m_profile.WriteProfileString("Settings", "COM port", "COM1");
        m_profile.WriteProfileString("Settings", "Log file", LogPath());
        m_dlg = std::make_unique<CCallerIdDlg>(nullptr, m_profile,
                                               TestSeams(m_shell, m_chooser, kClock));
        if (!show) {
            return;
        }
        m_dlg->Create();
        // Room on the screen for the menu where it is anchored.
        m_dlg->move(200, 80);
        m_dlg->show();
        m_dlg->activateWindow();
        // Key presses and popups depend on the window being active, so a test must not go on
        // before that.
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    }
    // Entries are given oldest first and become records 0, 1 and so on, while the list is newest
    // first. With "111" and "222", record 0 is in row 1 and record 1 in row 0.
    void MakeWithLog(const std::vector<CLogEntry>& entries) {
        QVERIFY(WriteLog(LogPath(), entries, kClock));
        Make();
    }

    // The qualified name is required: inside the class the plain name finds this member and hides
    // the function of the same name in ui_test.
    void StartCapture() { ui_test::StartCapture(*m_dlg); }
    void Post(const std::string& bytes) { PostFrame(*m_dlg, bytes); }

    const CCallListModel& List() { return m_dlg->CallRows(); }
    CCallListView& View() { return m_dlg->CallList(); }
    // A row's item data is its record's index in g_callRecs. Do not keep the reference while calls
    // arrive, since adding records may move the others.
    const CCallRec& RecOfRow(int row) { return g_callRecs[List().GetItemData(row)]; }
    QStringList Displays() {
        QStringList shown;
        for (int row = 0; row < List().GetItemCount(); ++row) {
            shown << Q(RecOfRow(row).GetDisplay());
        }
        return shown;
    }

    // In the coordinates of the viewport, which is also where the clicks are sent. The row has to
    // be scrolled into view for the point to hit it.
    QPoint RowPoint(int row) { return View().visualRect(List().index(row, 2)).center(); }
    // A point of the list below its last row.
    QPoint BelowTheRows() {
        // The point is 10 pixels below the last row, or 10 pixels from the top in an empty list.
        // Without room there the result is a null point, which QTest takes as the widget's centre,
        // so tests need a list short enough to leave free space.
        const int rows = List().GetItemCount();
        const int top = rows == 0 ? 0 : View().visualRect(List().index(rows - 1, 2)).bottom();
        const QPoint point(View().viewport()->width() / 2, top + 10);
        return View().viewport()->rect().contains(point) ? point : QPoint();
    }

    // Does what opens the menu. While the menu is shown, notes what it shows and clicks the
    // entry of command (0: none); the menu is then closed with Escape should it still be open.
    CMenuSeen WithMenu(const std::function<void()>& open, unsigned command) {
        CMenuSeen seen;
        // An open menu runs its own event loop inside open(), and the timer fires in that loop.
        // Being local, it is gone before seen is, so a late look cannot write to a dead object.
        QTimer look;
        look.setSingleShot(true);
        connect(&look, &QTimer::timeout, this, [&seen, command] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            seen.shown = true;
            seen.geometry = menu->geometry();
            QAction* target = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) {
                    seen.texts << "-";
                    continue;
                }
                seen.texts << action->text();
                // Only real entries add to this list, so the nine texts of the full menu go with
                // five flags, and the indexes of the two lists do not match.
                seen.enabled << action->isEnabled();
                if (action->data().toUInt() == command) {
                    target = action;
                }
            }
            if (target != nullptr) {
                // A real click at the entry's middle, not a trigger of the action, so a greyed
                // entry reacts as it does for a user.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
            }
            // With no command asked for, or a greyed one, the menu is still open. Escape ends its
            // event loop; without it open() would not return.
            if (menu->isVisible()) {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        // Armed before open(), because that call returns only once the menu has closed.
        look.start(0);
        open();
        return seen;
    }
    // Right-clicks the list at a point of its rows' area.
    CMenuSeen RightClick(QPoint at, unsigned command = 0) {
        return WithMenu(
            [this, at] { QTest::mouseClick(View().viewport(), Qt::RightButton, {}, at); }, command);
    }
    // Presses a key on the list, which has the focus.
    CMenuSeen KeyOnTheList(Qt::Key key, Qt::KeyboardModifiers modifiers, unsigned command = 0) {
        View().setFocus();
        return WithMenu([this, key, modifiers] { QTest::keyClick(&View(), key, modifiers); },
                        command);
    }
    // The row is selected first, so the command has a record to act on. Callers check shown in the
    // result to be sure that the menu really opened.
    CMenuSeen Choose(int row, unsigned command) {
        View().SelectRow(row);
        return RightClick(RowPoint(row), command);
    }

    // Does what a test asks to the next details dialog once it runs; a dialog still open then
    // is left with "Оставить как есть".
    void OnDetails(std::function<void(CCallRecEdit&)> with) {
        // Call this before the action that opens the dialog, since that action does not return
        // until the dialog is closed.
        m_onDetails = std::move(with);
        m_detailsLook.start();
    }
    void LookForDetails() {
        // The pointer turns null if the handler's work destroys the dialog, which makes the check
        // after the handler possible.
        QPointer<CCallRecEdit> dialog =
            qobject_cast<CCallRecEdit*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        // Stopped before the handler runs: the handler may process events, and another tick would
        // then handle the same dialog a second time.
        m_detailsLook.stop();
        ++m_detailsSeen;
        m_onDetails(*dialog);
        // A handler that did not accept leaves the dialog open. Cancelling it here lets the
        // blocked caller go on, and it is also how the Cancel rows of the tests are played.
        if (dialog != nullptr && dialog->isVisible()) {
            Button(*dialog, CCallRecEdit::IDCANCEL)->click();
        }
    }
    static void Accept(CCallRecEdit& dialog) { Button(dialog, CCallRecEdit::IDOK)->click(); }

    bool RunEnds(const std::function<void()>& during) { return ui_test::RunEnds(*m_dlg, during); }

private slots:
    void initTestCase() {
        CBeeper::SetDefault(&m_beeper);
        CMessageBox::SetDefault(&m_box);
        m_detailsLook.setInterval(10);
        // Connected once for all tests. Connecting in init would add a further call per tick with
        // each test.
        connect(&m_detailsLook, &QTimer::timeout, this, &CCallListCommandsTest::LookForDetails);
    }
    void cleanupTestCase() {
        CBeeper::SetDefault(nullptr);
        CMessageBox::SetDefault(nullptr);
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_profile = CMemoryProfile();
        // All ports are unmapped first and COM1 is mapped afterwards, so the pseudo-terminal is
        // the only device that a test can reach.
        UnmapAllPorts(m_profile);
        m_com1 = std::make_unique<CPtyLine>();
        m_profile.WriteProfileString("Ports", "COM1", m_com1->SlavePath());
        m_shell = CRecordingTrayShell();
        m_beeper.m_beeps.clear();
        m_box.m_messages.clear();
        m_detailsSeen = 0;
        m_onDetails = [](CCallRecEdit&) {};
        // A known text, so that a refused copy can be told from one that put an empty text on the
        // clipboard.
        QGuiApplication::clipboard()->setText("before");
    }

    void cleanup() {
        // Runs after a failed test too. The timer stops first, so no look meets a half-closed
        // window, and the window goes before its line and its folder.
        m_detailsLook.stop();
        m_dlg.reset();
        m_com1.reset();
        m_dir.reset();
    }

    void withoutASelectedRowClicksBeepAndNothingOpens_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("frequency");
        QTest::newRow("right-click on an empty list") << 0 << "right" << 7700;
        QTest::newRow("right-click below the rows") << 2 << "right" << 7700;
        QTest::newRow("click on an empty list") << 0 << "left" << 7700;
        QTest::newRow("click below the rows") << 2 << "left" << 7700;
        QTest::newRow("Enter on the list") << 2 << "enter" << 3300;
        QTest::newRow("Menu key on an empty list") << 0 << "menu key" << 7700;
        QTest::newRow("Shift+F10 with no row selected") << 2 << "Shift+F10" << 7700;
    }
    // Each action is tried with nothing selected. It must give exactly one beep, open neither menu
    // nor dialog, and leave the rows unmarked.
    void withoutASelectedRowClicksBeepAndNothingOpens() {
        QFETCH(int, records);
        QFETCH(QString, action);
        QFETCH(int, frequency);
        std::vector<CLogEntry> entries;
        for (int i = 0; i < records; ++i) {
            entries.push_back({CallMessage("03091000", std::to_string(100 + i)), ""});
        }
        MakeWithLog(entries);
        QCOMPARE(m_dlg->GetSelectedRow(), -1);
        // Armed although no dialog is expected: one opened by mistake is then counted and closed
        // instead of blocking the test.
        OnDetails([](CCallRecEdit&) {});
        CMenuSeen seen;
        if (action == "right") {
            // A command is passed even though no menu should appear. If one did, the row marks
            // checked at the end would change.
            seen = RightClick(BelowTheRows(), CCallListCommands::ID_CALL_FORGET);
        } else if (action == "left") {
            QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, BelowTheRows());
        } else if (action == "menu key") {
            seen = KeyOnTheList(Qt::Key_Menu, {}, CCallListCommands::ID_CALL_FORGET);
        } else if (action == "Shift+F10") {
            seen = KeyOnTheList(Qt::Key_F10, Qt::ShiftModifier, CCallListCommands::ID_CALL_FORGET);
        } else {
            View().setFocus();
            QTest::keyClick(&View(), Qt::Key_Return);
        }
        QCOMPARE(m_beeper.m_beeps, (CBeeps{{unsigned(frequency), 20}}));
        QVERIFY(!seen.shown);
        QVERIFY(!m_dlg->ListCommands().IsMenuShown());
        QCOMPARE(m_detailsSeen, 0);
        QVERIFY(!m_dlg->IsChanged());
        for (int row = 0; row < List().GetItemCount(); ++row) {
            QCOMPARE(List().GetStateImage(row), int(CALL_RECEIVED));
        }
    }

    void menuShowsTheFiveEntriesRightAlignedAtTheClick_data() {
        QTest::addColumn<bool>("capturing");
        QTest::newRow("capture off") << false;
        QTest::newRow("capture on: clearing greyed") << true;
    }
    void menuShowsTheFiveEntriesRightAlignedAtTheClick() {
        QFETCH(bool, capturing);
        MakeWithLog({{CallMessage("03091000", "111"), ""}, {CallMessage("03091100", "222"), ""}});
        if (capturing) {
            StartCapture();
        }
        View().SelectRow(1);
        // Clicking 40 pixels beside the middle of the column shows that the menu follows the click
        // and not the row.
        const QPoint at = RowPoint(1) + QPoint(40, 0);
        const CMenuSeen seen = RightClick(at);
        QVERIFY(seen.shown);
        QCOMPARE(seen.texts, (QStringList{Q("Копировать номер"_cp), "-", Q("Добавить заметку"_cp),
                                          "-", Q("Можно забыть"_cp), "-", Q("Можно удалить"_cp),
                                          "-", Q("Очистить список"_cp)}));
        // Capture disables only the last entry, the one that clears the list.
        QCOMPARE(seen.enabled, (QList<bool>{true, true, true, true, !capturing}));
        // Its top right corner 12 pixels right of the click and 6 above it, measured from the
        // list's client origin (inside its frame) placed at the list's own corner.
        const QPoint click = View().viewport()->mapToGlobal(at);
        const int frame = View().frameWidth();
        // With a frame of 1 pixel, a click at (500, 300) gives a right edge at 500 - 1 + 12 = 511
        // and a top at 300 - 1 - 6 = 293. The sum of x and width is used because QRect::right() is
        // one less.
        QCOMPARE(seen.geometry.x() + seen.geometry.width(), click.x() - frame + 12);
        QCOMPARE(seen.geometry.y(), click.y() - frame - 6);
        // closed with nothing chosen: the menu is gone and nothing changed
        QVERIFY(!m_dlg->ListCommands().IsMenuShown());
        QVERIFY(!m_dlg->IsChanged());
        QCOMPARE(List().GetStateImage(1), int(CALL_RECEIVED));
        QVERIFY(m_beeper.m_beeps.empty());
    }

    void keysOpenTheMenuAtTheSelectedRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void keysOpenTheMenuAtTheSelectedRow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        std::vector<CLogEntry> entries;
        // Forty calls are more than the list can show at once, so the last row starts out of view.
        for (int i = 0; i < 40; ++i) {
            entries.push_back({CallMessage("03091000", std::to_string(100 + i)), ""});
        }
        MakeWithLog(entries);
        // The last row, below the list's visible part: it is brought into view.
        View().SelectRow(39);
        // Selecting the row may have scrolled to it. Going back to the top means that the key
        // press itself has to bring it into view.
        View().scrollToTop();
        const CMenuSeen seen = KeyOnTheList(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(seen.shown);
        QCOMPARE(seen.texts.size(), 9);
        QCOMPARE(seen.enabled, (QList<bool>{true, true, true, true, true}));
        // The right-click's anchor, taken at the middle of the selected row, now in view.
        const QRect row = View().visualRect(List().index(39, 2));
        QVERIFY(row.top() >= 0 && row.bottom() < View().viewport()->height());
        // A key has no click position, so the expected anchor combines the middle of the
        // viewport's width with the middle of the row's height.
        const QPoint middle = View().viewport()->mapToGlobal(
            QPoint(View().viewport()->width() / 2, row.center().y()));
        const int frame = View().frameWidth();
        QCOMPARE(seen.geometry.x() + seen.geometry.width(), middle.x() - frame + 12);
        QCOMPARE(seen.geometry.y(), middle.y() - frame - 6);
        QVERIFY(m_beeper.m_beeps.empty());

        // A command chosen from it acts on the selected row.
        QVERIFY(KeyOnTheList(Qt::Key(key), Qt::KeyboardModifiers(modifiers),
                             CCallListCommands::ID_CALL_DELETE)
                    .shown);
        QCOMPARE(List().GetStateImage(39), int(CALL_TO_DELETE));
        // Row 39 of 40 is the oldest call, which is record 0.
        QCOMPARE(int(g_callRecs[0].GetStatus()), int(CALL_TO_DELETE));
        QVERIFY(m_dlg->IsChanged());
        // The window system's own request for the menu (which the Menu key also makes) opens
        // no second one.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                  View().mapToGlobal(QPoint(5, 5)));
        QVERIFY(
            !WithMenu([this, &request] { QApplication::sendEvent(&View(), &request); }, 0).shown);
    }

    // An empty "copied" stands for a refusal. The error rows cover an entry without a note, one
    // with a note and a text received while capturing, since each takes its own way to the list.
    void copyPutsTheShownTextOnTheClipboardAndRefusesAnError_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("fromTheLine");
        QTest::addColumn<QString>("copied"); // empty: refused
        QTest::newRow("number") << AsBytes(CallMessage("03091000", "84951234567")) << "" << false
                                << "84951234567";
        QTest::newRow("redirecting number")
            << AsBytes(CallMessage("03091000", "", "7001")) << "" << false << "7001 (п/адр.)";
        QTest::newRow("hidden number")
            << AsBytes(CallMessage("03091000", "")) << "" << false << "*** Номер скрыт ***";
        QTest::newRow("reception error with its bytes")
            << AsBytes(DamagedMessage("03091000", "111")) << "" << false << "";
        QTest::newRow("reception error with a note")
            << AsBytes(DamagedMessage("03091000", "111")) << "перезвонить" << false << "";
        QTest::newRow("error text from the line")
            << QByteArray("*** Error: parity") << "" << true << "";
    }
    void copyPutsTheShownTextOnTheClipboardAndRefusesAnError() {
        QFETCH(QByteArray, message);
        QFETCH(QString, note);
        QFETCH(bool, fromTheLine);
        QFETCH(QString, copied);
        if (fromTheLine) {
            // This text is not put in a log: it is delivered as a frame while capture is running,
            // so the window starts without a log file of earlier calls.
            Make();
            StartCapture();
            Post(message.toStdString());
        } else {
            // The note column is UTF-8, while logs and records use code page 1251.
            MakeWithLog({{message.toStdString(), Utf8ToCp1251(note.toStdString())}});
        }
        QCOMPARE(List().GetItemCount(), 1);
        QVERIFY(Choose(0, CCallListCommands::ID_CALL_COPYNUMBER).shown);
        if (copied.isEmpty()) {
            QCOMPARE(m_beeper.m_beeps, kRefused);
            QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        } else {
            QVERIFY(m_beeper.m_beeps.empty());
            QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        }
        // Copying reads the record only, so it must not cause the log to be rewritten later.
        QVERIFY(!m_dlg->IsChanged());
    }

    void forgetAndDeleteMarkTheRowAndTheDetailsBringItBack_data() {
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("checked"); // the mark the details dialog opens with
        QTest::newRow("Можно забыть") << CCallListCommands::ID_CALL_FORGET << int(CALL_FORGETTABLE)
                                      << CCallRecEdit::IDC_FORGET;
        QTest::newRow("Можно удалить")
            << CCallListCommands::ID_CALL_DELETE << int(CALL_TO_DELETE) << CCallRecEdit::IDC_DELETE;
    }
    // Uses a redirected call in row 0, whose base status differs from CALL_RECEIVED. Returning it
    // to work must bring back that status and not a fixed one.
    void forgetAndDeleteMarkTheRowAndTheDetailsBringItBack() {
        QFETCH(unsigned, command);
        QFETCH(int, status);
        QFETCH(int, checked);
        MakeWithLog(
            {{CallMessage("03091000", "111"), ""}, {CallMessage("03091100", "", "7001"), ""}});
        QVERIFY(Choose(0, command).shown);
        const CCallRec& marked = g_callRecs[1];
        QCOMPARE(int(marked.GetStatus()), status);
        // The mark replaces the current status only. The base status is kept apart, which is what
        // makes the way back possible.
        QCOMPARE(int(marked.GetBaseStatus()), int(CALL_REDIRECTED));
        QCOMPARE(List().GetStateImage(0), status);
        QCOMPARE(List().GetStateImage(1), int(CALL_RECEIVED));
        QCOMPARE(int(g_callRecs[0].GetStatus()), int(CALL_RECEIVED));
        QVERIFY(m_dlg->IsChanged());
        QVERIFY(m_beeper.m_beeps.empty());

        // "Ещё в работе" in the details returns the record to its base status
        bool checkedAsMarked = false;
        // The handler changes locals of the test through references. That holds because the click
        // below returns only after the dialog has closed.
        OnDetails([&checkedAsMarked, checked](CCallRecEdit& dialog) {
            checkedAsMarked = Button(dialog, checked)->isChecked();
            Button(dialog, CCallRecEdit::IDC_IN_WORK)->click();
            Accept(dialog);
        });
        QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, RowPoint(0));
        QCOMPARE(m_detailsSeen, 1);
        QVERIFY(checkedAsMarked);
        QCOMPARE(int(g_callRecs[1].GetStatus()), int(CALL_REDIRECTED));
        QCOMPARE(List().GetStateImage(0), int(CALL_REDIRECTED));
    }

    void detailsOpenForTheSelectedRowAndOnlyOkCountsAsAChange_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accept");
        // Four ways to open the dialog, each with OK and with Cancel, make eight rows.
        for (const char* how : {"click", "click below the rows", "Enter", "Добавить заметку"}) {
            QTest::addRow("%s, OK", how) << QString(how) << true;
            QTest::addRow("%s, Cancel", how) << QString(how) << false;
        }
    }
    // The same edits are made in the dialog in both cases, and only the way it is left differs.
    // Three records with different notes show whether the right one was opened and whether its
    // neighbours stayed as they were.
    void detailsOpenForTheSelectedRowAndOnlyOkCountsAsAChange() {
        QFETCH(QString, how);
        QFETCH(bool, accept);
        MakeWithLog({{CallMessage("03091000", "111"), std::string("первая"_cp)},
                     {CallMessage("03091100", "222"), std::string("вторая"_cp)},
                     {CallMessage("03091200", "333"), std::string("третья"_cp)}});
        // Compared at the end: accepting the dialog changes the record in memory, and the file
        // must stay as it is until a rewrite.
        const QByteArray before = FileBytes(LogPath());
        QString shownNote;
        OnDetails([&shownNote, accept](CCallRecEdit& dialog) {
            shownNote = NoteField(dialog)->toPlainText();
            NoteField(dialog)->setPlainText("изменена");
            Button(dialog, CCallRecEdit::IDC_DELETE)->click();
            // Without OK the dialog stays open here, and LookForDetails then cancels it.
            if (accept) {
                Accept(dialog);
            }
        });
        View().SelectRow(1); // the record of "вторая"
        if (how == "click") {
            QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, RowPoint(1));
        } else if (how == "click below the rows") {
            // This click hits no row, but row 1 is still selected, so the dialog opens for that
            // row instead of a beep sounding.
            QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, BelowTheRows());

        } else if (how == "Enter") {
            View().setFocus();
            QTest::keyClick(&View(), Qt::Key_Return);
        } else {
            QVERIFY(RightClick(RowPoint(1), CCallListCommands::ID_CALL_ADDNOTE).shown);
        }
        QCOMPARE(m_detailsSeen, 1);
        QCOMPARE(shownNote, Q("вторая"_cp));
        const CCallRec& rec = g_callRecs[1];
        if (accept) {
            QCOMPARE(rec.GetNote(), Utf8ToCp1251("изменена"));
            QCOMPARE(int(rec.GetStatus()), int(CALL_TO_DELETE));
            QCOMPARE(List().GetStateImage(1), int(CALL_TO_DELETE));
        } else {
            QCOMPARE(rec.GetNote(), std::string("вторая"_cp));
            // A call with a note has the status CALL_NOTED from the start, so this is the
            // unchanged state.
            QCOMPARE(int(rec.GetStatus()), int(CALL_NOTED));
            QCOMPARE(List().GetStateImage(1), int(CALL_NOTED));
        }
        QCOMPARE(m_dlg->IsChanged(), accept);
        QCOMPARE(List().GetStateImage(0), int(CALL_NOTED));
        QCOMPARE(List().GetStateImage(2), int(CALL_NOTED));
        QCOMPARE(g_callRecs[0].GetNote(), std::string("первая"_cp));
        QCOMPARE(g_callRecs[2].GetNote(), std::string("третья"_cp));
        QVERIFY(m_beeper.m_beeps.empty());
        QCOMPARE(FileBytes(LogPath()), before); // written only by a rewrite
    }

    // The dialog is opened for record 0 in row 1. Five calls arriving meanwhile push it to row 1 +
    // 5 = 6, and the accepted edits must go to that record and that row, not to whatever is in row
    // 1 by then.
    void okAfterCallsArrivedChangesTheRecordAndTheRowThatShowsIt() {
        MakeWithLog({{CallMessage("03091000", "111"), ""}, {CallMessage("03091100", "222"), ""}});
        StartCapture();
        View().SelectRow(1); // record 0, "111"
        OnDetails([this](CCallRecEdit& dialog) {
            // calls come while the dialog runs: rows above, records that may move the others
            for (const char* number : {"333", "444", "555", "666", "777"}) {
                Post(CallMessage("03091742", number));
            }
            NoteField(dialog)->setPlainText("перезвонить");
            Button(dialog, CCallRecEdit::IDC_FORGET)->click();
            Accept(dialog);
        });
        QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, RowPoint(1));
        QCOMPARE(m_detailsSeen, 1);
        // Two loaded calls and five new ones, newest first. The edited "111" has gone to the
        // bottom.
        QCOMPARE(Displays(), (QStringList{"777", "666", "555", "444", "333", "222", "111"}));
        QCOMPARE(g_callRecs[0].GetDisplay(), std::string("111"));
        QCOMPARE(g_callRecs[0].GetNote(), Utf8ToCp1251("перезвонить"));
        QCOMPARE(int(g_callRecs[0].GetStatus()), int(CALL_FORGETTABLE));
        // Record 0 is left out because it is the edited one. The others must have neither its note
        // nor its status.
        for (std::size_t i = 1; i < g_callRecs.GetSize(); ++i) {
            QVERIFY(g_callRecs[i].GetNote().empty());
            QCOMPARE(int(g_callRecs[i].GetStatus()), int(CALL_RECEIVED));
        }
        // the record's row, now the last one, shows the new status; no other row changed
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(List().GetStateImage(row), int(CALL_RECEIVED));
        }
        QCOMPARE(List().GetStateImage(6), int(CALL_FORGETTABLE));
        QCOMPARE(List().GetItemData(6), 0u);
        QVERIFY(m_dlg->IsChanged());
        // the calls reached the log by their appends
        QCOMPARE(ReadLog(LogPath(), kClock).size(), std::size_t(7));
    }

    // Marks two of four calls for deletion and one as forgettable, then clears. Only the deletion
    // marks remove calls, and the forgettable mark must survive in the list and in the log.
    void clearingDropsTheRowsToBeDeletedFromListAndLogAndKeepsTheOrder() {
        MakeWithLog({{CallMessage("03091000", "111"), ""},
                     {CallMessage("03091100", "222"), ""},
                     {CallMessage("03091200", "333"), ""},
                     {CallMessage("03091300", "444"), ""}});
        QCOMPARE(Displays(), (QStringList{"444", "333", "222", "111"}));
        QVERIFY(Choose(2, CCallListCommands::ID_CALL_DELETE).shown); // "222"
        QVERIFY(Choose(0, CCallListCommands::ID_CALL_DELETE).shown); // "444"
        QVERIFY(Choose(3, CCallListCommands::ID_CALL_FORGET).shown); // "111" stays, as forgotten
        // The row chosen here only serves to open the menu; clearing goes by the marks of all
        // records.
        QVERIFY(Choose(1, CCallListCommands::ID_CALL_CLEARLIST).shown);

        QCOMPARE(Displays(), (QStringList{"333", "111"}));
        // The remaining records are numbered anew: "333" was record 2 and is now record 1, because
        // "222" before it is gone.
        QCOMPARE(List().GetItemData(0), 1u);
        QCOMPARE(List().GetItemData(1), 0u);
        QCOMPARE(List().GetStateImage(0), int(CALL_RECEIVED));
        QCOMPARE(List().GetStateImage(1), int(CALL_FORGETTABLE));
        QCOMPARE(g_callRecs.GetSize(), std::size_t(2));
        const auto stored = ReadLog(LogPath(), kClock);
        QCOMPARE(stored.size(), std::size_t(2));
        // The log is in the order of arrival, so "111" comes first here and last in the list.
        QCOMPARE(stored[0].GetDisplay(), std::string("111"));
        QCOMPARE(int(stored[0].GetStatus()), int(CALL_FORGETTABLE));
        QCOMPARE(stored[1].GetDisplay(), std::string("333"));
        // the previous log is the backup; a second clearing rewrites again
        QCOMPARE(ReadLog(LogPath() + ".bak", kClock).size(), std::size_t(4));
        QVERIFY(m_dlg->IsChanged());
        QVERIFY(m_box.m_messages.empty());
        QVERIFY(m_beeper.m_beeps.empty());
    }

    // First a rewrite that cannot succeed, then the same command once the obstacle is gone. In
    // between, log, rows and marks must be as they were, or the second attempt would have nothing
    // to delete.
    void clearingWhoseRewriteFailsKeepsTheListWithItsMarks() {
        MakeWithLog({{CallMessage("03091000", "111"), ""}, {CallMessage("03091100", "222"), ""}});
        const QByteArray before = FileBytes(LogPath());
        // the temporary file cannot be made where a folder stands
        QVERIFY(QDir().mkdir(QString::fromStdString(LogPath() + ".sav")));
        QVERIFY(Choose(0, CCallListCommands::ID_CALL_DELETE).shown);
        QVERIFY(Choose(1, CCallListCommands::ID_CALL_FORGET).shown);
        QVERIFY(Choose(1, CCallListCommands::ID_CALL_CLEARLIST).shown);
        // The failure is reported to the user exactly once.
        QCOMPARE(m_box.m_messages.size(), std::size_t(1));
        QCOMPARE(FileBytes(LogPath()), before);
        // the marks are still there for the next rewrite
        QCOMPARE(Displays(), (QStringList{"222", "111"}));
        QCOMPARE(List().GetStateImage(0), int(CALL_TO_DELETE));
        QCOMPARE(List().GetStateImage(1), int(CALL_FORGETTABLE));
        QCOMPARE(int(g_callRecs[1].GetStatus()), int(CALL_TO_DELETE));

        QVERIFY(QDir().rmdir(QString::fromStdString(LogPath() + ".sav")));
        QVERIFY(Choose(1, CCallListCommands::ID_CALL_CLEARLIST).shown);
        // The retry acts on the marks set before the failure: "222" goes and "111" keeps its mark.
        QCOMPARE(Displays(), (QStringList{"111"}));
        QCOMPARE(int(ReadLog(LogPath(), kClock).at(0).GetStatus()), int(CALL_FORGETTABLE));
    }

    // With no pending change, clearing must not write to either log. It reads the log named in the
    // field, which here is another file than the one the window started with.
    void clearingWithNothingChangedOnlyReloadsTheLogOfTheField() {
        MakeWithLog({{CallMessage("03091000", "111"), ""}});
        const std::string other = Path("other.fsk");
        QVERIFY(WriteLog(
            other, {{CallMessage("01010101", "aaa"), ""}, {CallMessage("01010202", "bbb"), ""}},
            kClock));
        const QByteArray before = FileBytes(LogPath());
        // a path typed into the log field is taken when the menu opens
        m_dlg->LogEdit().setText(QString::fromStdString(other));
        QVERIFY(Choose(0, CCallListCommands::ID_CALL_CLEARLIST).shown);
        QCOMPARE(m_dlg->m_strLogFile, other);
        QCOMPARE(Displays(), (QStringList{"bbb", "aaa"}));
        QCOMPARE(FileBytes(LogPath()), before);
        // A rewrite leaves a .bak file, so its absence beside both logs shows that neither was
        // rewritten.
        QVERIFY(!QFile::exists(QString::fromStdString(LogPath() + ".bak")));
        QVERIFY(!QFile::exists(QString::fromStdString(other + ".bak")));
        QVERIFY(!m_dlg->IsChanged());
    }

    void whileCapturingTheMarksWorkAndClearingIsNotOffered() {
        MakeWithLog({{CallMessage("03091000", "111"), ""}, {CallMessage("03091100", "222"), ""}});
        StartCapture();
        // Marking changes the record in memory only, so it is allowed while the log is open for
        // appending.
        QVERIFY(Choose(0, CCallListCommands::ID_CALL_DELETE).shown);
        QCOMPARE(List().GetStateImage(0), int(CALL_TO_DELETE));
        // the greyed entry does nothing when clicked: the menu stays until Escape
        const CMenuSeen seen = Choose(1, CCallListCommands::ID_CALL_CLEARLIST);
        QVERIFY(seen.shown);
        // The entry that clears the list is the menu's last, so its flag is the last one.
        QVERIFY(!seen.enabled.back());
        QCOMPARE(List().GetItemCount(), 2);
        QCOMPARE(ReadLog(LogPath(), kClock).size(), std::size_t(2));
        QVERIFY(!QFile::exists(QString::fromStdString(LogPath() + ".bak")));
        // the command itself is refused while the log is open for appending
        m_dlg->OnListCommand(CCallListCommands::ID_CALL_CLEARLIST);
        // Exactly one beep in total, so the click on the greyed entry before it made no sound.
        QCOMPARE(m_beeper.m_beeps, kRefused);
        QCOMPARE(List().GetItemCount(), 2);
        QVERIFY(!QFile::exists(QString::fromStdString(LogPath() + ".bak")));
        // capture still works: a call is listed and appended
        Post(CallMessage("03091742", "333"));
        // Two calls were in the log, and the new one makes three: the append still works after the
        // refused clearing.
        QCOMPARE(ReadLog(LogPath(), kClock).size(), std::size_t(3));
    }

    void changesFromTheListReachTheLogAtTheCloseBox() {
        QVERIFY(WriteLog(LogPath(),
                         {{CallMessage("03091000", "111"), ""},
                          {CallMessage("03091100", "222"), ""},
                          {CallMessage("03091200", "333"), ""}},
                         kClock));
        // The window is not shown here, because RunEnds runs it modally and the close command has
        // to end that run.
        Make(false);
        QVERIFY(RunEnds([this] {
            QVERIFY(m_dlg->isVisible());
            QVERIFY(Choose(0, CCallListCommands::ID_CALL_FORGET).shown); // "333"
            QVERIFY(Choose(1, CCallListCommands::ID_CALL_DELETE).shown); // "222"
            // Armed before the menu command, which opens the dialog.
            OnDetails([](CCallRecEdit& dialog) {
                NoteField(dialog)->setPlainText("первый\nзвонок");
                Accept(dialog);
            });
            QVERIFY(Choose(2, CCallListCommands::ID_CALL_ADDNOTE).shown); // "111"
            QCOMPARE(m_detailsSeen, 1);
            QVERIFY(m_dlg->IsChanged());
            // Closing writes the marks and the note to the log. Nothing before this point in the
            // test has cleared the list.
            m_dlg->OnSysCommand(CCallerIdDlg::SC_CLOSE);
        }));
        const auto stored = ReadLog(LogPath(), kClock);
        // "222" was marked for deletion, so two of the three calls remain, in the order of
        // arrival.
        QCOMPARE(stored.size(), std::size_t(2));
        QCOMPARE(stored[0].GetDisplay(), std::string("111"));
        // The line break typed as \n is stored as \r\n.
        QCOMPARE(stored[0].GetNote(), Utf8ToCp1251("первый\r\nзвонок"));
        QCOMPARE(int(stored[0].GetStatus()), int(CALL_NOTED));
        QCOMPARE(stored[1].GetDisplay(), std::string("333"));
        QCOMPARE(int(stored[1].GetStatus()), int(CALL_FORGETTABLE));
    }
};

int main(int argc, char** argv) {
    // Widgets, menus and the clipboard need a QApplication, which must exist before the fixture
    // creates any of them.
    QApplication app(argc, argv);
    CCallListCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CCallListCommandsTest.moc"
