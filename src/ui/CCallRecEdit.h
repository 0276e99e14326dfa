// The call details dialog: one call record's decoded parameters, or for a reception error its
// error text line by line, and the editing of the record's note and mark (still in work, may
// be forgotten, to be deleted). It edits the record in place, and only when accepted.
//
// The record is named by its index in g_callRecs and looked up anew at every read and write:
// calls that arrive while the dialog runs grow the array, which may move its records.
#pragma once

#include "platform/CClock.h"

#include <QDialog>
#include <QRect>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CCallRec;
class QButtonGroup;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class CCallRecEdit : public QDialog {
    Q_OBJECT

public:
    // Dialog template and the results of the modal run.
    static constexpr int IDD = 132;
    static constexpr int IDOK = 1;     // "Принять изменения"
    static constexpr int IDCANCEL = 2; // "Оставить как есть", Escape, the close box
    // Controls, found with GetDlgItem.
    static constexpr int IDC_DATA = 1007;    // list of the record's data
    static constexpr int IDC_NOTE = 1008;    // the note
    static constexpr int IDC_IN_WORK = 1009; // mark: still in work
    static constexpr int IDC_FORGET = 1010;  // mark: may be forgotten
    static constexpr int IDC_DELETE = 1011;  // mark: to be deleted

    // One row of the data view: a parameter the dialog shows, its caption (cp1251) and the text
    // of the last such parameter in the message being shown.
    struct CDetailRow {
        std::uint8_t id;
        std::int32_t present;
        std::string_view caption;
        std::string value;
    };

    // recIndex names the record in g_callRecs; an index outside it throws
    // std::invalid_argument. The clock gives the year of the decoded date.
    explicit CCallRecEdit(std::size_t recIndex, QWidget* parent = nullptr,
                          const CClock& clock = CClock::System());
    ~CCallRecEdit() override;

    // The modal run: IDOK after "Принять изменения", IDCANCEL otherwise.
    int DoModal();

    // Shows the details of record recIndex of g_callRecs; true when they were accepted, the
    // record then holding the new note and status.
    static bool EditCallRec(std::size_t recIndex, QWidget* parent = nullptr);

    // The control with the given id (IDOK, IDCANCEL or IDC_*), or nullptr.
    QWidget* GetDlgItem(int id) const;

    // The most the note may hold, in cp1251 bytes, so that the record fits in one log record.
    static std::size_t MaxNoteLength(const CCallRec& rec);

protected:
    // saveAndValidate: from the controls into the members, else the other way.
    virtual void DoDataExchange(bool saveAndValidate);
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
    // The arrow keys on a mark go to the next or the previous mark of the group and choose it,
    // as with radio buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CCallRec& Rec() const;
    void UpdateData(bool saveAndValidate);
    void SetChecked(QPushButton* button, bool checked);
    void BuildErrorView(int width);
    void BuildDataView(int width);
    void AppendRow(const QString& text);
    // Keeps the note field within m_noteLimit, taking back what the last edit brought in.
    void LimitNote();

    std::size_t m_recIndex; // the record shown and edited, in g_callRecs
    QTableWidget* m_list;
    QRect m_rcList;        // client rectangle of the list when the dialog opened
    std::string m_strNote; // cp1251, lines separated by "\r\n"
    std::int32_t m_bForget;
    std::int32_t m_bDelete;
    QPushButton* m_radioInWork;
    QPushButton* m_radioForget;

    const CClock& m_clock;
    QPlainTextEdit* m_noteEdit;
    QPushButton* m_radioDelete;
    QButtonGroup* m_marks;
    std::size_t m_noteLimit;
    // The last edit of the note field, as its document reported it.
    int m_editStart = 0;
    int m_editEnd = 0;
    bool m_bLimiting = false;
    QString m_loadedField; // the note field's text as the record's note filled it
};

// The rows of the data view, in the order they are shown.
extern std::array<CCallRecEdit::CDetailRow, 7> g_detailRows;
