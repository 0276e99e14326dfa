// What the user can do with the rows of the main window's call list: the context menu, opening
// a row's details, copying the caller's number, marking a record as one that may be forgotten
// or one to be deleted, and clearing the list, which drops the records to be deleted from the
// log. Every command acts on the record behind the selected row, found through the row's item
// data, and edits that record of g_callRecs in place.
#pragma once

#include "platform/CClock.h"

#include <QMenu>
#include <QPoint>

#include <cstdint>
#include <memory>

class CCallListModel;
class CCallListView;
class CCallRec;

class CCallListCommands {
public:
    // The context menu's commands, in menu order.
    static constexpr unsigned ID_CALL_COPYNUMBER = 32771;
    static constexpr unsigned ID_CALL_ADDNOTE = 32772;
    static constexpr unsigned ID_CALL_FORGET = 32773;
    static constexpr unsigned ID_CALL_DELETE = 32774;
    static constexpr unsigned ID_CALL_CLEARLIST = 32775;

    // Refusals: an action that cannot be carried out, and a click on the list that finds no
    // selected row.
    static constexpr unsigned BEEP_REFUSED_HZ = 3300, BEEP_NO_ROW_HZ = 7700, BEEP_MS = 20;

    // What the commands need of the window that shows the list.
    class CHost {
    public:
        // Data exchange from the window's controls: a path typed into the log field is the
        // log from then on.
        virtual void TakeControlsData() = 0;
        // The capture switch is on: the log is open for appending.
        virtual bool IsCaptureChecked() const = 0;
        // The log written again without the records to be deleted, when records changed;
        // false when that failed (the user has been told).
        virtual bool RewriteLog() = 0;
        // The list and the record array filled again from the log.
        virtual void ReloadLog() = 0;
        // A record's status or note changed: the log is rewritten at the end.
        virtual void SetChanged() = 0;

    protected:
        ~CHost() = default;
    };

    // The host, the list and its rows and the clock must outlive the commands.
    CCallListCommands(CHost& host, CCallListView& list, CCallListModel& rows, const CClock& clock);
    ~CCallListCommands();

    // NM_RCLICK, at the click's point in the list's client coordinates: the context menu for
    // the selected row, anchored by that point. Also Shift+F10 and the Menu key, with a point
    // of the selected row. The result is always 0.
    long OnListRightClick(QPoint ptAction);
    // NM_CLICK: the details of the selected row (never the row under the click). Result 0.
    long OnListClick(QPoint ptAction);
    // A command of the context menu (ID_CALL_...), for the selected row.
    void OnListCommand(unsigned nID);
    // Gives the record behind row the status and its picture; records changed from now on.
    void SetRowStatus(int row, std::uint8_t status);
    // The details dialog for the record behind row; when it is accepted, the picture of the
    // row that shows the record follows its status and records changed from now on.
    void OpenCallDetails(int row);

    // The context menu is being shown.
    bool IsMenuShown() const { return m_popupMenu != nullptr; }

private:
    // ID_CALL_COPYNUMBER: the display text of the record behind row to the clipboard.
    void CopyNumber(int row);
    // ID_CALL_CLEARLIST: the log rewritten without the records to be deleted, then reloaded;
    // refused while capturing.
    void ClearList();
    CCallRec& RecordOfRow(int row);

    CHost& m_host;
    CCallListView& m_list;
    CCallListModel& m_rows;
    const CClock& m_clock;
    std::unique_ptr<QMenu> m_popupMenu; // the context menu while it is shown
};
