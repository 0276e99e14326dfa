#include "ui/CCallListCommands.h"

#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "platform/Beep.h"
#include "platform/Cp1251.h"
#include "ui/CCallListModel.h"
#include "ui/CCallListView.h"
#include "ui/CCallRecEdit.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include <iterator>
#include <string_view>

namespace {

QString ToQt(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

// The context menu, in its order; a separator follows every entry but the last.
struct CMenuEntry {
    unsigned id;
    std::string_view text;
};
constexpr CMenuEntry kListMenu[] = {
    {CCallListCommands::ID_CALL_COPYNUMBER, "Копировать номер"_cp},
    {CCallListCommands::ID_CALL_ADDNOTE, "Добавить заметку"_cp},
    {CCallListCommands::ID_CALL_FORGET, "Можно забыть"_cp},
    {CCallListCommands::ID_CALL_DELETE, "Можно удалить"_cp},
    {CCallListCommands::ID_CALL_CLEARLIST, "Очистить список"_cp},
};
// Where the menu opens: its top right corner this far from the click.
const QPoint kMenuOffset(12, -6);

} // namespace

CCallListCommands::CCallListCommands(CHost& host, CCallListView& list, CCallListModel& rows,
                                     const CClock& clock)
    : m_host(host), m_list(list), m_rows(rows), m_clock(clock) {}

CCallListCommands::~CCallListCommands() = default;

long CCallListCommands::OnListRightClick(QPoint ptAction) {
    const int row = m_list.GetSelectedRow();
    if (row < 0) {
        Beep(BEEP_NO_ROW_HZ, BEEP_MS);
        return 0;
    }
    if (m_popupMenu) {
        return 0; // the menu is being shown
    }
    m_host.TakeControlsData();
    const QPoint anchor = m_list.mapToGlobal(QPoint(0, 0)) + ptAction + kMenuOffset;

    m_popupMenu = std::make_unique<QMenu>(m_list.window());
    for (const CMenuEntry& entry : kListMenu) {
        QAction* action = m_popupMenu->addAction(ToQt(entry.text));
        action->setData(entry.id);
        if (entry.id == ID_CALL_CLEARLIST) {
            // The log is never rewritten while capture holds it open for appending.
            action->setEnabled(!m_host.IsCaptureChecked());
        }
        if (&entry != &kListMenu[std::size(kListMenu) - 1]) {
            m_popupMenu->addSeparator();
        }
    }
    unsigned chosen = 0;
    QObject::connect(m_popupMenu.get(), &QMenu::triggered, m_popupMenu.get(),
                     [&chosen](const QAction* action) { chosen = action->data().toUInt(); });
    // Right-aligned: the menu's right edge at the anchor, its top at it.
    m_popupMenu->ensurePolished();
    m_popupMenu->exec(anchor - QPoint(m_popupMenu->sizeHint().width(), 0));
    m_popupMenu.reset();
    // The chosen command comes once the menu is gone.
    if (chosen != 0) {
        OnListCommand(chosen);
    }
    return 0;
}

long CCallListCommands::OnListClick(QPoint) {
    // The selected row, not the one under the click: a resting pointer selects its row, and a
    // click below the rows still means the selected one.
    const int row = m_list.GetSelectedRow();
    if (row < 0) {
        Beep(BEEP_NO_ROW_HZ, BEEP_MS);
    } else {
        OpenCallDetails(row);
    }
    return 0;
}

void CCallListCommands::OnListCommand(unsigned nID) {
    const int row = m_list.GetSelectedRow();
    switch (nID) {
    case ID_CALL_COPYNUMBER:
        CopyNumber(row);
        return;
    case ID_CALL_ADDNOTE:
        OpenCallDetails(row);
        return;
    case ID_CALL_FORGET:
        SetRowStatus(row, CALL_FORGETTABLE);
        return;
    case ID_CALL_DELETE:
        SetRowStatus(row, CALL_TO_DELETE);
        return;
    case ID_CALL_CLEARLIST:
        ClearList();
        return;
    default:
        return;
    }
}

CCallRec& CCallListCommands::RecordOfRow(int row) {
    return g_callRecs.GetAt(m_rows.GetItemData(row));
}

void CCallListCommands::CopyNumber(int row) {
    if (row < 0) {
        Beep(BEEP_REFUSED_HZ, BEEP_MS);
        return;
    }
    const CCallRec& rec = RecordOfRow(row);
    // A reception error has no number; the clipboard keeps what it holds.
    if (rec.GetBaseStatus() == CALL_ERROR) {
        Beep(BEEP_REFUSED_HZ, BEEP_MS);
        return;
    }
    // As column 2 shows it: the number, the redirecting number marked as such, or the text
    // for a hidden number.
    QGuiApplication::clipboard()->setText(ToQt(rec.GetDisplay()));
}

void CCallListCommands::ClearList() {
    if (m_host.IsCaptureChecked()) {
        Beep(BEEP_REFUSED_HZ, BEEP_MS); // the log is open for appending
        return;
    }
    // The rows to be deleted leave the log and, by the reload, the list. Should the rewrite
    // fail (the user has been told), the list stays, so that its notes and marks are kept.
    if (m_host.RewriteLog()) {
        m_host.ReloadLog();
    }
}

void CCallListCommands::SetRowStatus(int row, std::uint8_t status) {
    if (row < 0) {
        Beep(BEEP_REFUSED_HZ, BEEP_MS);
        return;
    }
    RecordOfRow(row).SetStatus(status);
    m_rows.SetStateImage(row, status);
    m_host.SetChanged();
}

void CCallListCommands::OpenCallDetails(int row) {
    if (row < 0) {
        Beep(BEEP_REFUSED_HZ, BEEP_MS);
        return;
    }
    // The record is named by its index: calls that arrive while the dialog runs add rows
    // above this one and records to the array, which may move them.
    const std::uint32_t index = m_rows.GetItemData(row);
    CCallRecEdit dialog(index, m_list.window(), m_clock);
    if (dialog.DoModal() != CCallRecEdit::IDOK) {
        return;
    }
    const int shown = m_rows.FindItem(index);
    if (shown >= 0) {
        m_rows.SetStateImage(shown, g_callRecs.GetAt(index).GetStatus());
    }
    m_host.SetChanged();
}
