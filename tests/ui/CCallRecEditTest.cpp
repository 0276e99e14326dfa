// The call details dialog: the data view and the error view built from a record, the marks it
// opens with, what "Принять изменения" and the ways of leaving without changes do to the
// record, the note field's bound, and the record staying the right one while calls arrive.
#include "ui/CCallRecEdit.h"

#include "TitleBarSupport.h"

#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "decoder/DecoderTestSupport.h"
#include "platform/CClock.h"
#include "platform/Cp1251.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using decoder_test::Bytes;
using decoder_test::CallSetup;
using decoder_test::Param;

namespace {

// The one time source for these tests. Decoding, reading stored records and the dialog itself get
// this fixed moment, so a date filled in from the clock can be compared as exact text. The
// function-local static is built on first use and lives to the end of the program, so handing out
// a reference is sound.
const CFixedClock& Clock() {
    static const CFixedClock clock(CLocalTime{2024, 3, 9, 17, 42, 31});
    return clock;
}
// The moment of Clock() as the dialog prints it: day first, to the minute, with the 31 seconds
// dropped. The two must be changed together.
constexpr const char* kClockText = "09.03.2024 17:42";

QString FromCp(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

// The way back from field text to record bytes. The record keeps notes in cp1251, one byte per
// character, and that is why the size limits below can be counted in bytes.
std::string ToCp(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

std::string Cp(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

// Builds a record the way received bytes do: SetData, then DecodeData, which settles the base
// status the tests later check. The size goes through a 16-bit cast, so a message must not exceed
// 65535 bytes. The result is an index and not a pointer, because the array moves its records when
// it grows.
std::size_t AddMessageRec(const std::string& message) {
    CCallRec rec;
    rec.SetData(message.data(), static_cast<std::uint16_t>(message.size()));
    rec.DecodeData(true, Clock());
    return g_callRecs.Add(rec);
}

// Makes an error record from text alone, with no message bytes. Its date is set by hand to
// 01.02.2024 03:04, which differs from the clock, so a view that took the time from the clock
// would be noticed.
std::size_t AddErrorTextRec(const std::string& text) {
    CCallRec rec;
    rec.SetDateTime("01.02.2024 03:04");
    rec.SetErrorText(text, 0);
    rec.SetStatus(CALL_ERROR);
    return g_callRecs.Add(rec);
}

// A record as the log stores it: length, status, base status, packed date, data length, the
// message bytes and the zero-terminated note.
std::size_t AddStoredRec(std::uint8_t status, std::uint8_t baseStatus, const std::string& data) {
    // The date is packed with the year in the low 12 bits, then the month from bit 12, the day
    // from bit 16, the hour from bit 21 and the minute from bit 26. These values give 0x106127E8,
    // shown as 01.02.2024 03:04.
    const std::uint32_t packed = 2024u | (2u << 12) | (1u << 16) | (3u << 21) | (4u << 26);
    std::vector<std::uint8_t> bytes;
    // The header is the ten bytes pushed before the data: 2 for the length, 1 and 1 for the
    // statuses, 4 for the date, 2 for the data length. The extra 1 is the zero that ends an empty
    // note.
    const std::size_t length = CCallRec::HEADER_SIZE + data.size() + 1;
    bytes.push_back(static_cast<std::uint8_t>(length));
    bytes.push_back(static_cast<std::uint8_t>(length >> 8));
    bytes.push_back(status);
    bytes.push_back(baseStatus);
    for (int i = 0; i < 4; ++i) {
        // Multi-byte fields go in low byte first, so the packed date above is written as E8 27 61
        // 10.
        bytes.push_back(static_cast<std::uint8_t>(packed >> (8 * i)));
    }
    bytes.push_back(static_cast<std::uint8_t>(data.size()));
    bytes.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0);
    CCallRec rec;
    // A negative result means the bytes were refused. The test program stops there, since a record
    // that was not read would make the later comparisons meaningless.
    if (rec.ReadFrom(bytes.data(), bytes.size(), Clock()) < 0) {
        qFatal("stored record refused");
    }
    return g_callRecs.Add(rec);
}

// The message with its checksum byte replaced, so that it fails the check.
std::string BreakChecksum(std::string message) {
    // Adding 1 changes the byte whatever its value, 0xFF wrapping to 0, so a sum that came to zero
    // no longer does. The message must not be empty, as back() needs a last byte. The parameter is
    // a copy, so the caller's message stays intact.
    message.back() = static_cast<char>(message.back() + 1);
    return message;
}

// Finds a control by its id and checks its widget class as well. A missing control and one of
// another class both end the program, so callers use the result without a null check.
template <typename T> T* Control(const CCallRecEdit& dialog, int id) {
    T* control = qobject_cast<T*>(dialog.GetDlgItem(id));
    if (control == nullptr) {
        qFatal("control %d missing", id);
    }
    return control;
}

// The list as shown: header texts, column widths and the rows' texts, column by column.
struct CShownList {
    QStringList headers;
    QList<int> widths;
    QList<QStringList> rows;
    int clientWidth = 0;
};

// An absent header or cell item reads as an empty string, so a cell never filled and a cell
// holding an empty text look the same in the result.
CShownList ShownList(const CCallRecEdit& dialog) {
    const auto* list = Control<QTableWidget>(dialog, CCallRecEdit::IDC_DATA);
    CShownList shown;
    shown.clientWidth = list->contentsRect().width();
    for (int c = 0; c < list->columnCount(); ++c) {
        const QTableWidgetItem* header = list->horizontalHeaderItem(c);
        shown.headers << (header != nullptr ? header->text() : QString());
        shown.widths << list->columnWidth(c);
    }
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < list->columnCount(); ++c) {
            const QTableWidgetItem* item = list->item(r, c);
            row << (item != nullptr ? item->text() : QString());
        }
        shown.rows << row;
    }
    return shown;
}

// Gives the id of the checked mark only if exactly one is checked. Otherwise it gives 0 for none
// or minus the number checked, such as -2, which matches no control id, so a broken exclusive
// choice fails the comparison.
int CheckedMark(const CCallRecEdit& dialog) {
    int checked = 0;
    int count = 0;
    for (const int id :
         {CCallRecEdit::IDC_IN_WORK, CCallRecEdit::IDC_FORGET, CCallRecEdit::IDC_DELETE}) {
        if (Control<QPushButton>(dialog, id)->isChecked()) {
            checked = id;
            ++count;
        }
    }
    return count == 1 ? checked : -count;
}

// Runs the dialog for the record at index modally; once it shows, action works it and must end
// it. A dialog still open afterwards is cancelled and reported by *leftOpen.
int RunDialog(std::size_t index, const std::function<void(CCallRecEdit&)>& action,
              bool* leftOpen = nullptr) {
    // The dialog gets the record's index and no parent. It lives on this stack frame, so anything
    // the caller wants to compare must be copied out by action.
    CCallRecEdit dialog(index, nullptr, Clock());
    bool open = false;
    // The zero timer is queued before DoModal blocks and fires in the dialog's own event loop.
    // With the dialog as its context the call is dropped should the dialog be gone. Capturing by
    // reference is fine because DoModal returns before these locals end.
    QTimer::singleShot(0, &dialog, [&] {
        action(dialog);
        // A failing QCOMPARE or QVERIFY inside action returns from the lambda only. Cancelling
        // here lets DoModal return, so a failed check is reported and does not hang the run.
        if (dialog.isVisible()) {
            open = true;
            dialog.done(CCallRecEdit::IDCANCEL);
        }
    });
    const int result = dialog.DoModal();
    if (leftOpen != nullptr) {
        *leftOpen = open;
    }
    return result;
}

// What the dialog showed, closed with "Оставить как есть".
CShownList ShowRecord(std::size_t index) {
    // The list is copied before the click that closes the dialog, and the record is left as it
    // was, so a test may use this just to look.
    CShownList shown;
    RunDialog(index, [&](CCallRecEdit& dialog) {
        shown = ShownList(dialog);
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDCANCEL), Qt::LeftButton);
    });
    return shown;
}

// Types text key by key; a character beyond Latin-1 comes as the text of a key without a code,
// as a keyboard layout delivers it.
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Below 0x80 the character itself names the key. From 0x80 up the press and release carry
        // it as text with Key_unknown. A line feed does not belong here: ReplaceNote sends it as
        // the Return key.
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
}

// Replaces the note through key events, as a user would, so the field's own handling of edits and
// of its limit takes part. An empty text splits into one empty line, so nothing is typed and the
// note ends up empty.
void ReplaceNote(CCallRecEdit& dialog, const QString& text) {
    auto* note = Control<QPlainTextEdit>(dialog, CCallRecEdit::IDC_NOTE);
    note->selectAll();
    QTest::keyClick(note, Qt::Key_Delete);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            QTest::keyClick(note, Qt::Key_Return);
        }
        TypeText(note, lines[i]);
    }
}

} // namespace

// The tests share the global g_callRecs: a test adds a record, works the dialog on its index and
// then checks the record in the array. Qt Test runs a slot once for each row that the slot of the
// same name ending in _data provides.
class CCallRecEditTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so indexes
    // start from 0 and the exact record count checked in the arrival test holds.
    void init() { g_callRecs.RemoveAll(); }
    void cleanupTestCase() { g_callRecs.RemoveAll(); }

    void dataViewShowsKnownParametersInTableOrder_data();
    void dataViewShowsKnownParametersInTableOrder();
    void errorViewShowsDateAndErrorLines_data();
    void errorViewShowsDateAndErrorLines();
    void opensWithTheMarkOfTheStatus_data();
    void opensWithTheMarkOfTheStatus();
    void acceptSetsNoteAndStatus_data();
    void acceptSetsNoteAndStatus();
    void leavingWithoutAcceptChangesNothing_data();
    void leavingWithoutAcceptChangesNothing();
    void noteKeepsItsBytesAndLineBreaks();
    void enterOutsideTheNoteLeavesWithoutChanges();
    void noteFieldStopsAtWhatTheLogRecordHolds();
    void editsTheRightRecordWhenCallsArriveMeanwhile();
    void dialogTemplate();
    void marksAreChosenByKeyboard_data();
    void marksAreChosenByKeyboard();
};

void CCallRecEditTest::dataViewShowsKnownParametersInTableOrder_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QList<QStringList>>("rows");

    // Month, day, hour and minute, without a year. The year comes from the clock, so 12251405 is
    // expected as 25.12.2024 14:05.
    const std::string date = Param(1, "12251405");
    const QStringList dateRow{"Дата и время вызова", "25.12.2024 14:05"};
    const auto bytes = [](const std::string& body) {
        return QByteArray::fromStdString(CallSetup(body));
    };

    QTest::newRow("date, calling number and name")
        << bytes(date + Param(2, "4951234567") + Param(7, Cp("ИВАНОВ ИВАН"))) << false
        << QList<QStringList>{dateRow,
                              {"Номер вызывающего абонента", "4951234567"},
                              {"Имя вызывающего абонента", "ИВАНОВ ИВАН"}};
    // The parameters come in the order 3, 1, 26, 2 and the rows in the order 1, 2, 26, 3. Row
    // order follows the dialog's table, neither the message nor the parameter numbers.
    QTest::newRow("called number below the redirecting number")
        << bytes(Param(3, "3001") + date + Param(26, "4950001122") + Param(2, "4951234567"))
        << false
        << QList<QStringList>{dateRow,
                              {"Номер вызывающего абонента", "4951234567"},
                              {"Номер переадресующего абонента", "4950001122"},
                              {"Номер вызываемого абонента", "3001"}};
    QTest::newRow("unlisted parameters give no rows")
        << bytes(date + Param(8, Bytes({0x50})) + Param(0x11, Bytes({0x01})) +
                 Param(0x15, Bytes({0x02})) + Param(0x0B, Bytes({0x01})) + Param(0x40, "ab") +
                 Param(2, "123"))
        << false << QList<QStringList>{dateRow, {"Номер вызывающего абонента", "123"}};
    QTest::newRow("calling number twice: one row, the later text")
        << bytes(Param(2, "111111") + date + Param(2, "222222")) << false
        << QList<QStringList>{dateRow, {"Номер вызывающего абонента", "222222"}};
    // Holds the complete row order: parameters 1, 2, 4, 7, 18, 26 and 3. The row for parameter 4
    // shows a text standing for its value byte, and it appears even though a number is present.
    QTest::newRow("every row, message in reverse order")
        << bytes(Param(3, "7") + Param(26, "6") + Param(18, "5") + Param(7, "NAME") +
                 Param(4, Bytes({0x50})) + Param(2, "2") + date)
        << false
        << QList<QStringList>{dateRow,
                              {"Номер вызывающего абонента", "2"},
                              {"Номера вызывающего абонента нет -", "отображение запрещено"},
                              {"Имя вызывающего абонента", "NAME"},
                              {"Первый набранный номер", "5"},
                              {"Номер переадресующего абонента", "6"},
                              {"Номер вызываемого абонента", "7"}};
    QTest::newRow("bytes that fail the check: headers only")
        << bytes(date + Param(2, "4951234567")) << true << QList<QStringList>{};
}

void CCallRecEditTest::dataViewShowsKnownParametersInTableOrder() {
    QFETCH(QByteArray, message);
    QFETCH(bool, damaged);
    QFETCH(QList<QStringList>, rows);

    // A row left over from an earlier opening must not show again.
    ShowRecord(AddMessageRec(CallSetup(Param(2, "999") + Param(3, "888") + Param(18, "777"))));

    const std::size_t index = AddMessageRec(message.toStdString());
    if (damaged) {
        // A received call whose stored bytes were damaged: base status 1, bytes that fail.
        const std::string broken = BreakChecksum(message.toStdString());
        // SetData swaps the bytes and leaves the base status from the first decoding, as the next
        // line confirms. The dialog must therefore still open the data view, while its rows, built
        // from the bytes, come out empty.
        g_callRecs[index].SetData(broken.data(), static_cast<std::uint16_t>(broken.size()));
        QCOMPARE(g_callRecs[index].GetBaseStatus(), CALL_RECEIVED);
    }
    const CShownList shown = ShowRecord(index);
    QCOMPARE(shown.headers, (QStringList{"Данные о вызове:", ""}));
    // The first column takes 11/20 of the inner width, rounded down, and the second takes the
    // rest, so the two always fill it exactly. A width of 405 gives 222 and 183.
    const int first = shown.clientWidth * 11 / 20;
    QCOMPARE(shown.widths, (QList<int>{first, shown.clientWidth - first}));
    QCOMPARE(shown.rows, rows);
}

void CCallRecEditTest::errorViewShowsDateAndErrorLines_data() {
    QTest::addColumn<int>("kind"); // 0 received bytes, 1 line text, 2 stored as an error
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("rows");

    // 0x80, length 15, two parameters, a checksum byte 'X' that does not make the sum zero.
    const std::string badSum =
        Bytes({0x80, 0x0F, 0x02, 0x07}) + "5551234" + Bytes({0x07, 0x04}) + "IVANX";
    QTest::newRow("checksum error, bytes kept")
        << 0 << QByteArray::fromStdString(badSum)
        << QStringList{QString("Дата и время вызова: ") + kClockText,
                       "*** Ошибка контрольной суммы; пропущено:", "Ђ___5551234__IVANX"};
    // CR LF, a lone CR and a lone LF all end a line, and empty lines give no row. The seven breaks
    // here therefore leave five rows below the date.
    QTest::newRow("error text from the line")
        << 1
        << QByteArray::fromStdString(
               Cp("*** Нет несущей\r\nвторая строка\r\n\r\nтретья\rчетвёртая\n\nпятая\r\n"))
        << QStringList{"Дата и время вызова: 01.02.2024 03:04",
                       "*** Нет несущей",
                       "вторая строка",
                       "третья",
                       "четвёртая",
                       "пятая"};
    QTest::newRow("error text of one line")
        << 1 << QByteArray("*** X")
        << QStringList{"Дата и время вызова: 01.02.2024 03:04", "*** X"};
    // The parameter claims 0x20, that is 32 bytes, but only 8 follow, so it runs past the end and
    // yields no entry. What remains is the date row.
    QTest::newRow("stored as an error, bytes with no parameter: date row only")
        << 2 << QByteArray::fromStdString(CallSetup(Bytes({0x02, 0x20}) + "12345678"))
        << QStringList{"Дата и время вызова: 01.02.2024 03:04"};
    // Two parameters decode, yet only the first in the message, the number, gets a row. The name
    // must not appear.
    QTest::newRow("stored as an error, bytes that decode: the first entry")
        << 2 << QByteArray::fromStdString(CallSetup(Param(2, "5551234") + Param(7, "ANNA")))
        << QStringList{"Дата и время вызова: 01.02.2024 03:04", "5551234"};
}

void CCallRecEditTest::errorViewShowsDateAndErrorLines() {
    QFETCH(int, kind);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, rows);

    std::size_t index = 0;
    if (kind == 0) {
        index = AddMessageRec(input.toStdString());
        // The bytes are kept although the check failed. The error view needs them to show what was
        // skipped.
        QCOMPARE(g_callRecs[index].GetDataLen(), input.size());
    } else if (kind == 1) {
        index = AddErrorTextRec(input.toStdString());
    } else {
        // Status and base status are both the error value, so the record opens in the error view
        // even where its bytes would decode.
        index = AddStoredRec(CALL_ERROR, CALL_ERROR, input.toStdString());
    }
    QCOMPARE(g_callRecs[index].GetBaseStatus(), CALL_ERROR);

    const CShownList shown = ShowRecord(index);
    QCOMPARE(shown.headers, QStringList{"Данные об ошибке:"});
    // The error view has a single column, two pixels narrower than the list's inner width.
    QCOMPARE(shown.widths, QList<int>{shown.clientWidth - 2});
    QList<QStringList> expected;
    for (const QString& row : rows) {
        expected << QStringList{row};
    }
    QCOMPARE(shown.rows, expected);
}

void CCallRecEditTest::opensWithTheMarkOfTheStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mark");
    // Statuses 1 to 4 share the first mark, because received, noted, redirected and failed calls
    // all still wait for handling. Only 5 and 6 have a mark of their own.
    QTest::newRow("1") << 1 << CCallRecEdit::IDC_IN_WORK;
    QTest::newRow("2") << 2 << CCallRecEdit::IDC_IN_WORK;
    QTest::newRow("3") << 3 << CCallRecEdit::IDC_IN_WORK;
    QTest::newRow("4") << 4 << CCallRecEdit::IDC_IN_WORK;
    QTest::newRow("5") << 5 << CCallRecEdit::IDC_FORGET;
    QTest::newRow("6") << 6 << CCallRecEdit::IDC_DELETE;
}

void CCallRecEditTest::opensWithTheMarkOfTheStatus() {
    QFETCH(int, status);
    QFETCH(int, mark);
    const std::size_t index = AddMessageRec(CallSetup(Param(2, "4951234567")));
    // The status is set directly, without a matching note or base status, so the mark can depend
    // on the status alone.
    g_callRecs[index].SetStatus(static_cast<std::uint8_t>(status));
    int shown = 0;
    RunDialog(index, [&](CCallRecEdit& dialog) {
        shown = CheckedMark(dialog);
        dialog.done(CCallRecEdit::IDCANCEL);
    });
    QCOMPARE(shown, mark);
}

void CCallRecEditTest::acceptSetsNoteAndStatus_data() {
    QTest::addColumn<int>("baseStatus"); // 1, 3 (a redirected call) or 4 (a line error)
    QTest::addColumn<int>("statusBefore");
    QTest::addColumn<QString>("noteBefore");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("typed"); // null: the note field is left alone
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("note");

    const int inWork = CCallRecEdit::IDC_IN_WORK;
    const int forget = CCallRecEdit::IDC_FORGET;
    const int remove = CCallRecEdit::IDC_DELETE;
    // A null string, unlike "", which is empty but not null. The test leaves the field alone for
    // null and deletes the note for "".
    const QString keep;
    // With the first mark the accepted status depends on the note: 2 if there is one, otherwise
    // the base status 1, 3 or 4. The other two marks give 5 and 6 whatever the note holds.
    QTest::newRow("note emptied, in work: received call back to 1")
        << 1 << 2 << "перезвонить" << inWork << "" << 1 << "";
    QTest::newRow("note emptied, in work: forwarded call back to 3")
        << 3 << 2 << "перезвонить" << inWork << "" << 3 << "";
    QTest::newRow("note emptied, in work: error back to 4")
        << 4 << 2 << "перезвонить" << inWork << "" << 4 << "";
    QTest::newRow("may be forgotten, with a new note")
        << 1 << 1 << "" << forget << "позвонить вечером" << 5 << "позвонить вечером";
    QTest::newRow("may be forgotten, note kept") << 3 << 2 << "a" << forget << keep << 5 << "a";
    QTest::newRow("forgotten, no note, back in work") << 1 << 5 << "" << inWork << keep << 1 << "";
    QTest::newRow("forgotten, no note, stays forgotten")
        << 3 << 5 << "" << forget << keep << 5 << "";
    QTest::newRow("in work, a note typed") << 1 << 1 << "" << inWork << "x" << 2 << "x";
    // The break typed as one Return is stored as CR LF.
    QTest::newRow("in work, a note of two lines")
        << 1 << 1 << "" << inWork << "первая\nвторая" << 2 << "первая\r\nвторая";
    QTest::newRow("to be deleted, note kept") << 3 << 2 << "a" << remove << keep << 6 << "a";
    QTest::newRow("to be deleted, no note") << 1 << 1 << "" << remove << keep << 6 << "";
    QTest::newRow("marked for deletion, back in work") << 3 << 6 << "" << inWork << keep << 3 << "";
    QTest::newRow("nothing edited, noted call stays noted")
        << 1 << 2 << "b" << inWork << keep << 2 << "b";
}

void CCallRecEditTest::acceptSetsNoteAndStatus() {
    QFETCH(int, baseStatus);
    QFETCH(int, statusBefore);
    QFETCH(QString, noteBefore);
    QFETCH(int, mark);
    QFETCH(QString, typed);
    QFETCH(int, status);
    QFETCH(QString, note);

    std::size_t index = 0;
    if (baseStatus == 4) {
        index = AddErrorTextRec("*** Ошибка");
    } else {
        std::string body = Param(1, "12251405") + Param(2, "4951234567");
        if (baseStatus == 3) {
            // The redirecting number is what turns a received call from base status 1 into 3.
            body += Param(26, "4950001122");
        }
        index = AddMessageRec(CallSetup(body));
    }
    CCallRec& before = g_callRecs[index];
    QCOMPARE(before.GetBaseStatus(), baseStatus);
    before.SetNote(ToCp(noteBefore));
    // The status goes in after the note, because SetNote changes the status itself: the test of
    // leaving without changes expects CALL_NOTED after SetNote alone. In the other order the row's
    // starting status could be lost.
    before.SetStatus(static_cast<std::uint8_t>(statusBefore));

    const int result = RunDialog(index, [&](CCallRecEdit& dialog) {
        if (!typed.isNull()) {
            ReplaceNote(dialog, typed);
        }
        QTest::mouseClick(Control<QPushButton>(dialog, mark), Qt::LeftButton);
        QCOMPARE(CheckedMark(dialog), mark);
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDOK), Qt::LeftButton);
    });
    QCOMPARE(result, CCallRecEdit::IDOK);
    // Looked up again by index once the dialog has closed. The base status must survive an accept,
    // since it is what the status falls back to when the note is emptied later.
    const CCallRec& after = g_callRecs[index];
    QCOMPARE(after.GetStatus(), status);
    QCOMPARE(FromCp(after.GetNote()), note);
    QCOMPARE(after.GetBaseStatus(), baseStatus);
}

void CCallRecEditTest::leavingWithoutAcceptChangesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Оставить как есть") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void CCallRecEditTest::leavingWithoutAcceptChangesNothing() {
    QFETCH(QString, how);
    const std::size_t index = AddMessageRec(CallSetup(Param(2, "4951234567")));
    g_callRecs[index].SetNote(Cp("старая заметка"));
    bool leftOpen = false;
    const int result = RunDialog(
        index,
        [&](CCallRecEdit& dialog) {
            // Both the note and the mark are changed before leaving, so either one leaking into
            // the record would show in the final checks.
            ReplaceNote(dialog, "новая");
            QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDC_DELETE),
                              Qt::LeftButton);
            if (how == "button") {
                QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDCANCEL),
                                  Qt::LeftButton);
            } else if (how == "escape") {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                dialog.close();
            }
        },
        &leftOpen);
    // Checked apart from the result, because RunDialog cancels a dialog that is still open and so
    // returns IDCANCEL as well. Only this shows that the button, Escape or the close box ended it.
    QVERIFY(!leftOpen);
    QCOMPARE(result, CCallRecEdit::IDCANCEL);
    QCOMPARE(g_callRecs[index].GetStatus(), CALL_NOTED);
    QCOMPARE(g_callRecs[index].GetNote(), Cp("старая заметка"));
}

void CCallRecEditTest::noteKeepsItsBytesAndLineBreaks() {
    // A no-break space (0xA0), "№" and two line breaks survive an accept without edits.
    const std::string stored = Cp("Иван\xC2\xA0Петрович\r\n№ 5\r\n\r\nконец");
    const std::size_t index = AddMessageRec(CallSetup(Param(2, "4951234567")));
    g_callRecs[index].SetNote(stored);
    QString shown;
    RunDialog(index, [&](CCallRecEdit& dialog) {
        shown = Control<QPlainTextEdit>(dialog, CCallRecEdit::IDC_NOTE)->toPlainText();
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDOK), Qt::LeftButton);
    });
    // One line feed per CR LF pair: one after the name and two around the blank line.
    QCOMPARE(shown.count(u'\n'), 3);
    // QPlainTextEdit's toPlainText turns a no-break space into a plain one, so a note saved
    // through it would come back with 0x20 for 0xA0. The comparison is by bytes to catch that.
    QCOMPARE(g_callRecs[index].GetNote(), stored);

    // A character cp1251 lacks is stored as "?".
    RunDialog(index, [&](CCallRecEdit& dialog) {
        auto* note = Control<QPlainTextEdit>(dialog, CCallRecEdit::IDC_NOTE);
        note->moveCursor(QTextCursor::End);
        TypeText(note, "Ω!");
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDOK), Qt::LeftButton);
    });
    // The field has now been edited, so the note is really rebuilt from it. The old part must
    // still match byte for byte, the no-break space and the CR LF pairs included.
    QCOMPARE(g_callRecs[index].GetNote(), stored + "?!");

    // A lone line feed or return, as a note from elsewhere may hold, stays as it is while the
    // note is not edited.
    const std::string foreign = "a\nb\rc";
    g_callRecs[index].SetNote(foreign);
    RunDialog(index, [&](CCallRecEdit& dialog) {
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDOK), Qt::LeftButton);
    });
    QCOMPARE(g_callRecs[index].GetNote(), foreign);
}

void CCallRecEditTest::enterOutsideTheNoteLeavesWithoutChanges() {
    const std::size_t index = AddMessageRec(CallSetup(Param(2, "4951234567")));
    // Enter in the note starts a new line; on a mark button it presses the default button,
    // "Оставить как есть".
    const int result = RunDialog(index, [&](CCallRecEdit& dialog) {
        auto* note = Control<QPlainTextEdit>(dialog, CCallRecEdit::IDC_NOTE);
        QTest::keyClicks(note, "a");
        QTest::keyClick(note, Qt::Key_Return);
        QTest::keyClicks(note, "b");
        // Seen from inside, Return has only broken the line and the dialog is still up. The second
        // Return, on the mark button, is the one expected to close it.
        QCOMPARE(note->toPlainText(), QString("a\nb"));
        QVERIFY(dialog.isVisible());
        auto* forget = Control<QPushButton>(dialog, CCallRecEdit::IDC_FORGET);
        QTest::mouseClick(forget, Qt::LeftButton);
        forget->setFocus();
        QTest::keyClick(forget, Qt::Key_Return);
    });
    QCOMPARE(result, CCallRecEdit::IDCANCEL);
    // The typed note and the chosen mark must both be dropped. Had Enter accepted, the status
    // would be 5 and the note "a", a line break and "b".
    QCOMPARE(g_callRecs[index].GetStatus(), CALL_RECEIVED);
    QCOMPARE(g_callRecs[index].GetNote(), std::string());
}

void CCallRecEditTest::noteFieldStopsAtWhatTheLogRecordHolds() {
    // 255 message bytes leave 65535 - 10 - 255 - 1 bytes for the note.
    const std::string data(255, 'D');
    const std::size_t index = AddMessageRec(data);
    // The stored record's length field has 16 bits, so header, data, note and closing zero
    // together may not pass 65535. The more message bytes a record has, the shorter its note may
    // be.
    QCOMPARE(CCallRecEdit::MaxNoteLength(g_callRecs[index]), std::size_t{65269});
    const qsizetype limit = 65269;

    RunDialog(index, [&](CCallRecEdit& dialog) {
        auto* note = Control<QPlainTextEdit>(dialog, CCallRecEdit::IDC_NOTE);
        note->insertPlainText(QString(limit - 10, u'a'));
        // 14 bytes (a line break is two), 10 of them fit: the end of the insertion goes.
        note->insertPlainText("12345\n6789XYZ");
        // The ten bytes that fit are five digits, two for the break and "678". The field counts
        // the break as one character, so the last ten characters reach back to one of the earlier
        // letters.
        QCOMPARE(note->toPlainText().right(10), QString("a12345\n678"));
        // An insertion away from the end is cut, the text behind it stays.
        note->moveCursor(QTextCursor::Start);
        note->insertPlainText("QQ");
        QCOMPARE(note->toPlainText().left(3), QString("aaa"));
        // A line break needs two bytes and none are left, so the Return key must be refused just
        // like pasted text.
        QTest::keyClick(note, Qt::Key_Return);
        QCOMPARE(note->toPlainText().left(3), QString("aaa"));
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDOK), Qt::LeftButton);
    });
    const CCallRec& rec = g_callRecs[index];
    QCOMPARE(rec.GetNote().size(), std::size_t{65269});
    // Eleven bytes here against ten characters in the field, because the break is now CR LF.
    QCOMPARE(rec.GetNote().substr(rec.GetNote().size() - 11), std::string("a12345\r\n678"));

    // The whole note goes into the record's stored form and comes back.
    std::vector<std::uint8_t> stored;
    QVERIFY(rec.AppendStoredForm(stored));
    // 10 header bytes, 255 of data, 65269 of note and the closing zero: the largest length the
    // field can state. One byte more would not fit.
    QCOMPARE(stored.size(), std::size_t{65535});
    CCallRec readBack;
    QCOMPARE(readBack.ReadFrom(stored.data(), stored.size(), Clock()), 65535);
    QCOMPARE(readBack.GetNote(), rec.GetNote());

    // When the field is full, deleting makes room again and typing fills it.
    RunDialog(index, [&](CCallRecEdit& dialog) {
        auto* note = Control<QPlainTextEdit>(dialog, CCallRecEdit::IDC_NOTE);
        note->moveCursor(QTextCursor::End);
        // The field is full, so this key must do nothing. The two Backspaces then remove "8" and
        // "7", and "YZ" fills the gap after "6". Had the first "Z" been taken, the note would end
        // in "7YZ".
        QTest::keyClicks(note, "Z");
        QTest::keyClick(note, Qt::Key_Backspace);
        QTest::keyClick(note, Qt::Key_Backspace);
        QTest::keyClicks(note, "YZ");
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDOK), Qt::LeftButton);
    });
    QCOMPARE(g_callRecs[index].GetNote().size(), std::size_t{65269});
    QCOMPARE(g_callRecs[index].GetNote().substr(65269 - 3), std::string("6YZ"));
}

void CCallRecEditTest::editsTheRightRecordWhenCallsArriveMeanwhile() {
    const std::size_t first = AddMessageRec(CallSetup(Param(2, "4951111111")));
    const std::size_t shown = AddMessageRec(CallSetup(Param(2, "4952222222")));
    const std::size_t last = AddMessageRec(CallSetup(Param(2, "4953333333")));
    bool moved = false;
    const int result = RunDialog(shown, [&](CCallRecEdit& dialog) {
        ReplaceNote(dialog, "до прихода");
        // Calls arrive while the dialog is open: the array grows and moves its records.
        const CCallRec* before = &g_callRecs[shown];
        for (int i = 0; i < 200; ++i) {
            AddMessageRec(CallSetup(Param(2, std::to_string(4955000000 + i))));
        }
        // Recorded here and verified after the dialog, since a failed check inside the lambda
        // would not end the test. If the records had not moved, the test would not show that the
        // dialog copes with it.
        moved = &g_callRecs[shown] != before;
        // Typing goes on where the first part ended, so the final note proves that the arrivals
        // disturbed neither the field's text nor its cursor.
        TypeText(Control<QPlainTextEdit>(dialog, CCallRecEdit::IDC_NOTE), " звонков");
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDC_FORGET), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(dialog, CCallRecEdit::IDOK), Qt::LeftButton);
    });
    QVERIFY(moved);
    QCOMPARE(result, CCallRecEdit::IDOK);
    QCOMPARE(g_callRecs.GetSize(), std::size_t{203});
    QCOMPARE(g_callRecs[shown].GetDisplay(), std::string("4952222222"));
    QCOMPARE(g_callRecs[shown].GetStatus(), CALL_FORGETTABLE);
    QCOMPARE(FromCp(g_callRecs[shown].GetNote()), QString("до прихода звонков"));
    // The other 202 records must be untouched, the new ones too, so a write through a wrong index
    // or an old address is noticed.
    for (std::size_t i = 0; i < g_callRecs.GetSize(); ++i) {
        if (i != shown) {
            QCOMPARE(g_callRecs[i].GetStatus(), CALL_RECEIVED);
            QVERIFY(g_callRecs[i].GetNote().empty());
        }
    }
    QCOMPARE(g_callRecs[first].GetDisplay(), std::string("4951111111"));
    QCOMPARE(g_callRecs[last].GetDisplay(), std::string("4953333333"));
}

void CCallRecEditTest::dialogTemplate() {
    const std::size_t index = AddMessageRec(CallSetup(Param(2, "4951234567")));
    CCallRecEdit dialog(index, nullptr, Clock());
    QCOMPARE(dialog.metaObject()->className(), "CCallRecEdit");
    QCOMPARE(dialog.metaObject()->superClass(), &QDialog::staticMetaObject);
    QCOMPARE(dialog.windowTitle(), QString("Детализация"));

    // A title bar with the window menu and the close box only, as the window manager gets it.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(ui_test::TitleBarOf(dialog),
             (QStringList{"dialog", "customised", "title", "window menu", "close"}));
    dialog.hide();
    // Equal minimum and maximum sizes mean the dialog cannot be resized, which the fixed control
    // positions below rely on.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());

    const QFontInfo font(dialog.font());
    QVERIFY2(font.family() == "Courier New" || font.family() == "Liberation Mono",
             qPrintable(font.family()));
    QVERIFY(font.fixedPitch());
    QCOMPARE(font.pointSize(), 10);
    QVERIFY(!font.bold());

    // Dialog units of the font: a quarter of the average letter width, an eighth of its height.
    const QFontMetrics metrics(dialog.font());
    // The width of the 52 letters over 26 is twice the average, and adding 1 before halving rounds
    // it. Letters 8 pixels wide give 416, then 16, then 17 / 2 = 8.
    const int baseX =
        (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 +
         1) /
        2;
    const int baseY = metrics.height();
    const auto px = [](int units, int base, int quarter) {
        // Adding half the divisor rounds to the nearest pixel. With a base width of 7, 153 units
        // are 1073 / 4 = 268, where plain division would give 267.
        return (units * base + quarter / 2) / quarter;
    };
    const auto rect = [&](int x, int y, int cx, int cy) {
        return QRect(px(x, baseX, 4), px(y, baseY, 8), px(cx, baseX, 4), px(cy, baseY, 8));
    };
    // QWidget's size leaves out the window frame, so 290 by 170 units is the inner area. With a
    // base of 8 by 16 that is 580 by 340 pixels.
    QCOMPARE(dialog.size(), QSize(px(290, baseX, 4), px(170, baseY, 8)));

    struct CItem {
        int id;
        QString text;
        QRect rect;
    };
    const std::vector<CItem> items = {
        {CCallRecEdit::IDC_NOTE, "", rect(1, 83, 288, 37)},
        {CCallRecEdit::IDCANCEL, "Оставить как есть", rect(153, 152, 81, 16)},
        {CCallRecEdit::IDOK, "Принять изменения", rect(56, 152, 81, 16)},
        {CCallRecEdit::IDC_DATA, "", rect(0, 0, 289, 71)},
        {CCallRecEdit::IDC_IN_WORK, "Ещё в работе", rect(5, 130, 86, 16)},
        {CCallRecEdit::IDC_FORGET, "Можно забыть", rect(103, 130, 86, 16)},
        {CCallRecEdit::IDC_DELETE, "Будет удалено", rect(199, 130, 86, 16)},
    };
    for (const CItem& item : items) {
        QWidget* control = dialog.GetDlgItem(item.id);
        QVERIFY2(control != nullptr, qPrintable(QString::number(item.id)));
        QCOMPARE(control->geometry(), item.rect);
        // Only buttons have their text compared. For the note and the list the empty text in the
        // table is a filler.
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), item.text);
        }
    }
    const auto* label = dialog.findChild<QLabel*>();
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), QString("Заметки:"));
    QCOMPARE(label->geometry(), rect(1, 73, 53, 8));
    const auto* frame = dialog.findChild<QGroupBox*>();
    QVERIFY(frame != nullptr);
    QCOMPARE(frame->title(), QString("Как он там ?"));
    QCOMPARE(frame->geometry(), rect(1, 121, 288, 29));

    // The marks are toggles of one group; "Оставить как есть" is the default button.
    auto* inWork = Control<QPushButton>(dialog, CCallRecEdit::IDC_IN_WORK);
    QVERIFY(inWork->isCheckable());
    QVERIFY(Control<QPushButton>(dialog, CCallRecEdit::IDCANCEL)->isDefault());
    QVERIFY(!Control<QPushButton>(dialog, CCallRecEdit::IDOK)->isDefault());

    // Opened, the focus is on the note; Tab goes on to the two push buttons, the three marks
    // and back, in template order.
    QStringList focusPath;
    // Focus is followed in a second, modal dialog, because the one above has been hidden. Six
    // controls take the focus, so the seventh step shows the path closing on the note again.
    RunDialog(index, [&](CCallRecEdit& open) {
        for (int i = 0; i < 7; ++i) {
            QWidget* focused = open.focusWidget();
            focusPath << (focused != nullptr ? focused->objectName() : QString());
            // A QPlainTextEdit takes Tab as text by default. The expected path holds only if the
            // note field passes Tab on as a focus change.
            QTest::keyClick(focused != nullptr ? focused : &open, Qt::Key_Tab);
        }
        open.done(CCallRecEdit::IDCANCEL);
    });
    // The object names are the control ids as text. The list of call data is not in the path, so
    // Tab passes it by.
    QCOMPARE(focusPath, (QStringList{"1008", "2", "1", "1009", "1010", "1011", "1008"}));
}

void CCallRecEditTest::marksAreChosenByKeyboard_data() {
    QTest::addColumn<int>("statusBefore");
    QTest::addColumn<int>("tabs"); // from the note
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("mark"); // checked afterwards
    QTest::addColumn<int>("status");
    const int space = Qt::Key_Space;
    // From the note, one Tab reaches "Оставить как есть", two "Принять изменения", and three, four
    // and five the marks in order.
    QTest::newRow("Space chooses the mark reached")
        << 1 << 4 << QList<int>{space} << CCallRecEdit::IDC_FORGET << 5;
    QTest::newRow("Space on the last mark")
        << 1 << 5 << QList<int>{space} << CCallRecEdit::IDC_DELETE << 6;
    QTest::newRow("an arrow from the chosen mark chooses the next")
        << 1 << 3 << QList<int>{int(Qt::Key_Right)} << CCallRecEdit::IDC_FORGET << 5;
    // Starts on the delete mark. Left moves to the middle one and Up to the first, so both keys
    // step backwards. With no note, accepting gives the base status 1.
    QTest::newRow("arrows back to still in work")
        << 6 << 5 << QList<int>{int(Qt::Key_Left), int(Qt::Key_Up)} << CCallRecEdit::IDC_IN_WORK
        << 1;
}

void CCallRecEditTest::marksAreChosenByKeyboard() {
    QFETCH(int, statusBefore);
    QFETCH(int, tabs);
    QFETCH(QList<int>, keys);
    QFETCH(int, mark);
    QFETCH(int, status);
    const std::size_t index = AddMessageRec(CallSetup(Param(2, "4951234567")));
    g_callRecs[index].SetStatus(static_cast<std::uint8_t>(statusBefore));
    // Sends the key to whatever has the focus now, looked up afresh for each press because the
    // previous key may have moved it.
    const auto press = [](CCallRecEdit& dialog, int key) {
        QWidget* focused = dialog.focusWidget();
        QTest::keyClick(focused != nullptr ? focused : &dialog, Qt::Key(key));
    };
    int checked = 0;
    const int result = RunDialog(index, [&](CCallRecEdit& dialog) {
        for (int i = 0; i < tabs; ++i) {
            press(dialog, Qt::Key_Tab);
        }
        for (const int key : keys) {
            press(dialog, key);
        }
        // Read before the accept, so a wrong mark and a wrong status written from the right mark
        // can be told apart.
        checked = CheckedMark(dialog);
        // On to "Принять изменения" and pressed, all by keyboard.
        for (int i = 0; i < 8 && dialog.focusWidget() != dialog.GetDlgItem(CCallRecEdit::IDOK);
             ++i) {
            press(dialog, Qt::Key_Tab);
        }
        press(dialog, Qt::Key_Space);
    });
    QCOMPARE(checked, mark);
    QCOMPARE(result, CCallRecEdit::IDOK);
    QCOMPARE(int(g_callRecs[index].GetStatus()), status);
}

// Supplies main with a QApplication, which the widgets need. The moc file has to be included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CCallRecEditTest)
#include "CCallRecEditTest.moc"
