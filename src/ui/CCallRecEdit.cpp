/*
 * Lets the user read one call record and edit its note and mark in a modal run. DoModal calls
 * OnInitDialog, which fills the controls from members the constructor copied out of the record,
 * and then enters the event loop. The note travels from cp1251 bytes to Qt text and back through
 * the helpers below, while LimitNote trims an edit that would outgrow the record. The list is
 * built once per run, either from decoded fields by way of the shared g_detailRows table or from
 * the lines of an error text. The record is written in OnOK alone, so OnCancel has nothing to
 * undo.
 */
#include "ui/CCallRecEdit.h"

#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "decoder/DecodeClipMessage.h"
#include "platform/Cp1251.h"
#include "ui/CDialogUnits.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

// The table is shared by all dialogs: BuildDataView overwrites present and value on each run. The
// date entry has to stay first, because BuildErrorView takes its caption by index 0.
std::array<CCallRecEdit::CDetailRow, 7> g_detailRows = {{
    {1, 0, "Дата и время вызова"_cp, {}},
    {2, 0, "Номер вызывающего абонента"_cp, {}},
    {4, 0, "Номера вызывающего абонента нет -"_cp, {}},
    {7, 0, "Имя вызывающего абонента"_cp, {}},
    {18, 0, "Первый набранный номер"_cp, {}},
    {26, 0, "Номер переадресующего абонента"_cp, {}},
    {3, 0, "Номер вызываемого абонента"_cp, {}},
}};

namespace {

QString ToQt(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

// The note field holds Qt's text; the record holds cp1251 with "\r\n" line breaks.
QString NoteToField(std::string_view note) {
    // Only whole "\r\n" pairs are replaced; a lone return or line feed goes to the field as it is.
    QString text = ToQt(note);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The raw text keeps a no-break space, which the plain-text view turns into a space.
QString FieldText(const QPlainTextEdit& edit) {
    // Each separator is replaced by exactly one character, so an index into the result is also a
    // position in the document. LimitNote depends on this when it sets its cursor.
    QString text = edit.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Each line break grows from one character to two bytes here, and NoteBytesAt has to count it the
// same way, or the length limit would not match what is stored.
std::string FieldToNote(const QString& text) {
    QString note = text;
    note.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return Utf8ToCp1251(note.toStdString());
}

// cp1251 bytes that the field's character at index i becomes: a line break takes two, a
// surrogate pair one, every other character one ("?" when cp1251 lacks it).
std::size_t NoteBytesAt(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c == u'\n') {
        return 2;
    }
    // The high half has already been counted as the pair's one byte. A low half without its
    // partner falls through and counts as one.
    if (c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) {
        return 0;
    }
    return 1;
}

// For "a", a line break and one emoji stored as a surrogate pair, the four QChars give 1 + 2 + 1 +
// 0 = 4 bytes.
std::size_t NoteBytes(const QString& text) {
    std::size_t bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes += NoteBytesAt(text, i);
    }
    return bytes;
}

QPushButton* MakeMark(QWidget* parent, std::string_view text, const QRect& rect) {
    auto* button = new QPushButton(ToQt(text), parent);
    button->setCheckable(true);
    // An auto-default button would take over Enter when focused; without that, Enter on a mark
    // goes to the dialog's default button.
    button->setAutoDefault(false);
    // On the Tab path, behind the two push buttons.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(rect);
    return button;
}

} // namespace

// m_recIndex must stay declared ahead of the members initialised through Rec(), which reads it.
// The two flags come from the same status, so at most one of them starts out set.
CCallRecEdit::CCallRecEdit(std::size_t recIndex, QWidget* parent, const CClock& clock)
    : QDialog(parent), m_recIndex(recIndex), m_list(nullptr), m_strNote(Rec().GetNote()),
      m_bForget(Rec().GetStatus() == CALL_FORGETTABLE),
      m_bDelete(Rec().GetStatus() == CALL_TO_DELETE), m_radioInWork(nullptr),
      m_radioForget(nullptr), m_clock(clock), m_noteEdit(nullptr), m_radioDelete(nullptr),
      m_marks(nullptr), m_noteLimit(MaxNoteLength(Rec())) {
    // A title bar with the window menu and the close box only (no minimise or maximise box),
    // a fixed frame.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(ToQt("Детализация"_cp));
    // The font has to be set before the units are made, since they turn template coordinates into
    // pixels by measuring it.
    setFont(CDialogUnits::DialogFont(10, false));
    const CDialogUnits units(font(), CDialogUnits::ERounding::Nearest);
    setFixedSize(units.Size(290, 170));

    // The controls in template order.
    m_noteEdit = new QPlainTextEdit(this);
    // The object name is the control's id in decimal, which is what GetDlgItem searches for.
    m_noteEdit->setObjectName(QString::number(IDC_NOTE));
    m_noteEdit->setGeometry(units.Rect(1, 83, 288, 37));
    m_noteEdit->setTabChangesFocus(true);
    m_noteEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_noteEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The document reports the changed range before the field emits textChanged, so LimitNote
    // finds the range of the edit it is handling. Five characters pasted at position 10 give 10
    // and 15.
    connect(m_noteEdit->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) {
                m_editStart = position;
                m_editEnd = position + added;
            });
    connect(m_noteEdit, &QPlainTextEdit::textChanged, this, &CCallRecEdit::LimitNote);

    auto* cancel = new QPushButton(ToQt("Оставить как есть"_cp), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    cancel->setGeometry(units.Rect(153, 152, 81, 16));
    // Enter falls to this button unless another button claims it, so a stray key press leaves the
    // record unchanged.
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &CCallRecEdit::OnCancel);

    auto* ok = new QPushButton(ToQt("Принять изменения"_cp), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setGeometry(units.Rect(56, 152, 81, 16));
    connect(ok, &QPushButton::clicked, this, &CCallRecEdit::OnOK);

    m_list = new QTableWidget(this);
    m_list->setObjectName(QString::number(IDC_DATA));
    m_list->setGeometry(units.Rect(0, 0, 289, 71));
    // Click focus keeps the list out of the Tab path while still letting the mouse select a row.
    m_list->setFocusPolicy(Qt::ClickFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSortingEnabled(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);

    auto* noteLabel = new QLabel(ToQt("Заметки:"_cp), this);
    noteLabel->setTextFormat(Qt::PlainText);
    noteLabel->setGeometry(units.Rect(1, 73, 53, 8));

    m_radioInWork = MakeMark(this, "Ещё в работе"_cp, units.Rect(5, 130, 86, 16));
    m_radioInWork->setObjectName(QString::number(IDC_IN_WORK));
    m_radioForget = MakeMark(this, "Можно забыть"_cp, units.Rect(103, 130, 86, 16));
    m_radioForget->setObjectName(QString::number(IDC_FORGET));

    auto* frame = new QGroupBox(ToQt("Как он там ?"_cp), this);
    frame->setGeometry(units.Rect(1, 121, 288, 29));
    // Only a frame: it stays behind the buttons it surrounds.
    frame->lower();

    m_radioDelete = MakeMark(this, "Будет удалено"_cp, units.Rect(199, 130, 86, 16));
    m_radioDelete->setObjectName(QString::number(IDC_DELETE));

    m_marks = new QButtonGroup(this);
    m_marks->setExclusive(true);
    m_marks->addButton(m_radioInWork);
    m_marks->addButton(m_radioForget);
    m_marks->addButton(m_radioDelete);
    for (QPushButton* mark : {m_radioInWork, m_radioForget, m_radioDelete}) {
        mark->installEventFilter(this);
    }

    // Each call places its second widget right after its first, so the calls form one chain and
    // have to run in this order.
    setTabOrder(m_noteEdit, cancel);
    setTabOrder(cancel, ok);
    setTabOrder(ok, m_radioInWork);
    setTabOrder(m_radioInWork, m_radioForget);
    setTabOrder(m_radioForget, m_radioDelete);
}

CCallRecEdit::~CCallRecEdit() = default;

// Use the reference at once and do not keep it across the event loop, where the array may grow.
CCallRec& CCallRecEdit::Rec() const {
    return g_callRecs.GetAt(m_recIndex);
}

// The controls are filled before exec() starts the event loop; calling exec() directly would show
// an empty list and note.
int CCallRecEdit::DoModal() {
    OnInitDialog();
    return exec();
}

bool CCallRecEdit::EditCallRec(std::size_t recIndex, QWidget* parent) {
    CCallRecEdit dialog(recIndex, parent);
    return dialog.DoModal() == IDOK;
}

// The search covers direct children only, so a control moved into a nested container would no
// longer be found.
QWidget* CCallRecEdit::GetDlgItem(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

std::size_t CCallRecEdit::MaxNoteLength(const CCallRec& rec) {
    constexpr std::size_t kMaxRecordLen = std::numeric_limits<std::uint16_t>::max();
    // The stored record: the fixed part, the message bytes or the error text with its
    // terminator, the note and its terminator.
    const std::size_t data =
        rec.IsErrorRecord() ? rec.GetErrorText().size() + 1 : std::size_t{rec.GetDataLen()};
    const std::size_t used = CCallRec::HEADER_SIZE + data + 1;
    // The comparison keeps the unsigned subtraction from wrapping when the record is already full.
    // With 40 data bytes, HEADER_SIZE + 41 are used and the note may take the rest of 65535.
    return used < kMaxRecordLen ? kMaxRecordLen - used : 0;
}

void CCallRecEdit::UpdateData(bool saveAndValidate) {
    DoDataExchange(saveAndValidate);
}

// With the group's exclusivity off, checking one mark does not uncheck the others, so a caller has
// to set each affected mark itself.
void CCallRecEdit::SetChecked(QPushButton* button, bool checked) {
    // The group would keep its checked button checked.
    m_marks->setExclusive(false);
    button->setChecked(checked);
    m_marks->setExclusive(true);
}

void CCallRecEdit::DoDataExchange(bool saveAndValidate) {
    if (saveAndValidate) {
        // A note left as it was keeps its bytes, lone line feeds or returns from elsewhere
        // included; an edited one takes the field's text, lines separated by "\r\n".
        const QString field = FieldText(*m_noteEdit);
        if (field != m_loadedField) {
            m_strNote = FieldToNote(field);
        }
        m_bForget = m_radioForget->isChecked();
        m_bDelete = m_radioDelete->isChecked();
        return;
    }
    m_noteEdit->setPlainText(NoteToField(m_strNote));
    // The text is read back from the field, not taken from NoteToField, because the document may
    // hold line breaks in another form. The comparison on saving then detects real edits only.
    m_loadedField = FieldText(*m_noteEdit);
    SetChecked(m_radioForget, m_bForget != 0);
    SetChecked(m_radioDelete, m_bDelete != 0);
}

// With a limit of 10, pasting "xyz" and a line break at position 3 of "abcdefgh" gives 13 bytes, 3
// too many. Going back from position 7, the line break takes off 2 and "z" takes off 1, so
// positions 5 to 7 are removed and "abcxydefgh" remains.
void CCallRecEdit::LimitNote() {
    if (m_bLimiting) {
        return;
    }
    const QString text = FieldText(*m_noteEdit);
    const std::size_t bytes = NoteBytes(text);
    if (bytes <= m_noteLimit) {
        return;
    }
    // What the last edit brought in is taken back from its end, as far as needed; should that
    // not suffice, the end of the text goes.
    std::size_t excess = bytes - m_noteLimit;
    const auto size = static_cast<int>(text.size());
    // Clamping keeps a reported range that reaches past the text within it, so the indexing below
    // stays in bounds.
    int end = std::clamp(m_editEnd, 0, size);
    int start = std::clamp(m_editStart, 0, end);
    // The range is empty when the edit only deleted text, or on the second pass below; the whole
    // text is then trimmed from its end.
    if (start == end) {
        start = 0;
        end = size;
    }
    int cut = end;
    while (cut > start && excess > 0) {
        --cut;
        const std::size_t charBytes = NoteBytesAt(text, cut);
        // A line break is worth two bytes even when just one is in excess; std::min stops the
        // unsigned count at zero.
        excess -= std::min(excess, charBytes);
    }
    // Never half of a surrogate pair.
    if (cut > 0 && text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate()) {
        --cut;
    }
    // The removal emits textChanged again; the flag makes that nested call return at once.
    m_bLimiting = true;
    QTextCursor cursor(m_noteEdit->document());
    cursor.setPosition(cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_noteEdit->setTextCursor(cursor);
    m_bLimiting = false;
    // The removal was itself reported as an edit that added nothing, so this second pass sees an
    // empty range and trims the end of the text.
    if (excess > 0) {
        LimitNote();
    }
}

bool CCallRecEdit::OnInitDialog() {
    // Filling the field also emits textChanged. The flag lets a note that is already too long load
    // whole; it is trimmed only once the user edits it.
    m_bLimiting = true;
    UpdateData(false);
    m_bLimiting = false;
    // This mark has no flag of its own: it is checked for a status that is neither forgettable nor
    // to be deleted.
    SetChecked(m_radioInWork, m_bForget == 0 && m_bDelete == 0);
    SetChecked(m_radioForget, m_bForget != 0 && m_bDelete == 0);

    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setShowGrid(true);

    m_rcList = QRect(QPoint(0, 0), m_list->contentsRect().size());
    const int width = m_rcList.width();
    // The base status decides, because GetStatus may return the user's mark instead.
    if (Rec().GetBaseStatus() == CALL_ERROR) {
        BuildErrorView(width);
    } else {
        BuildDataView(width);
    }

    // The focus on the first control of the Tab path, the note, its cursor after the text.
    m_noteEdit->moveCursor(QTextCursor::End);
    m_noteEdit->setFocus(Qt::OtherFocusReason);
    return true;
}

// The column count has to be set beforehand, since an item for a column the table lacks is not
// placed.
void CCallRecEdit::AppendRow(const QString& text) {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    m_list->setItem(row, 0, new QTableWidgetItem(text));
}

void CCallRecEdit::BuildErrorView(int width) {
    const CCallRec& rec = Rec();
    std::string errorText;
    // A record with data bytes shows the text of its first decoded field, or no error lines if
    // decoding yields none. Without data bytes the stored error text is used.
    if (rec.GetDataLen() != 0) {
        const CClipFieldArray& fields = DecodeClipMessage(rec.GetData(), rec.GetDataLen(), m_clock);
        if (!fields.IsEmpty()) {
            errorText = fields[0].text;
        }
    } else {
        errorText = rec.GetErrorText();
    }

    m_list->setColumnCount(1);
    m_list->setHorizontalHeaderItem(0, new QTableWidgetItem(ToQt("Данные об ошибке:"_cp)));
    m_list->setColumnWidth(0, width - 2);

    std::string dateRow(g_detailRows[0].caption);
    dateRow += ": ";
    dateRow += rec.GetDateTime();
    AppendRow(ToQt(dateRow));

    const std::string_view text = errorText;
    // Runs of returns and line feeds act as one separator, so blank lines yield no rows.
    // "ab\r\n\r\ncd\r\n" gives "ab" from 0 to 2 and "cd" from 6 to 8, and then the search finds
    // nothing more and the loop ends.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = text.find_first_not_of("\r\n", pos);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        AppendRow(ToQt(text.substr(start, end - start)));
        pos = end;
    }
}

void CCallRecEdit::BuildDataView(int width) {
    const CCallRec& rec = Rec();
    m_list->setColumnCount(2);
    // The first column gets 55 percent, rounded down, and the second the remainder, so no pixel is
    // lost: a width of 401 gives 220 and 181.
    const int first = width * 11 / 20;
    m_list->setHorizontalHeaderItem(0, new QTableWidgetItem(ToQt("Данные о вызове:"_cp)));
    m_list->setHorizontalHeaderItem(1, new QTableWidgetItem(QString()));
    m_list->setColumnWidth(0, first);
    m_list->setColumnWidth(1, width - first);

    // Flags left by an earlier run would otherwise show that record's values in this one.
    for (CDetailRow& row : g_detailRows) {
        row.present = 0;
    }
    // The decoder is always told how many bytes the record holds; a record without a buffer
    // has nothing to decode.
    if (rec.GetData() != nullptr) {
        const std::uint16_t count = rec.IsErrorRecord()
                                        ? static_cast<std::uint16_t>(rec.GetErrorText().size() + 1)
                                        : rec.GetDataLen();
        for (const CClipField& field : DecodeClipMessage(rec.GetData(), count, m_clock)) {
            // Fields whose id is not in the table are dropped, and a repeated id overwrites the
            // earlier value.
            for (CDetailRow& row : g_detailRows) {
                if (row.id == field.id) {
                    row.value = field.text;
                    row.present = 1;
                }
            }
        }
    }
    // Rows follow the table's order, not the message's. A field that came with an empty text still
    // gets its row.
    for (const CDetailRow& row : g_detailRows) {
        if (row.present == 0) {
            continue;
        }
        AppendRow(ToQt(row.caption));
        m_list->setItem(m_list->rowCount() - 1, 1, new QTableWidgetItem(ToQt(row.value)));
    }
}

void CCallRecEdit::OnOK() {
    // The controls have to be read first; the note and flags used below are otherwise those from
    // opening.
    UpdateData(true);
    CCallRec& rec = Rec();
    rec.SetNote(m_strNote);
    // Deletion is tested first, so it wins should both flags be set.
    if (m_bDelete != 0) {
        rec.SetStatus(CALL_TO_DELETE);
    } else if (m_bForget != 0) {
        rec.SetStatus(CALL_FORGETTABLE);
    } else if (rec.GetStatus() == CALL_FORGETTABLE) {
        rec.SetStatus(rec.GetBaseStatus());
    }
    done(IDOK);
}

// Handles arrow presses on the marks; other events and keys go on to QDialog.
bool CCallRecEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Right || key == Qt::Key_Down) {
        step = 1;
    } else if (key == Qt::Key_Left || key == Qt::Key_Up) {
        step = -1;
    }
    const QList<QAbstractButton*> marks = m_marks->buttons();
    const auto at = marks.indexOf(qobject_cast<QAbstractButton*>(watched));
    if (step == 0 || at < 0) {
        return QDialog::eventFilter(watched, event);
    }
    // Round the group, as the window system's radio buttons go.
    const auto count = marks.size();
    // Adding count keeps the left operand from going negative: from mark 0 a step back gives (0 -
    // 1 + 3) % 3 = 2, and from mark 2 a step forward gives 0.
    QAbstractButton* next = marks[(at + step + count) % count];
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (!next->isChecked()) {
        // click() runs with the group exclusive, so the mark chosen before is unchecked.
        next->click();
    }
    // Returning true keeps the button from handling the same arrow key a second time.
    return true;
}

// Escape and the close box arrive here too, through reject().
void CCallRecEdit::OnCancel() {
    done(IDCANCEL);
}
