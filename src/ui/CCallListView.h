// The call list's view: a report of three columns with grid lines, whole rows selected one at
// a time, the selection shown also without the focus, and a header that does not sort. Track
// select: a row under a pointer that rests for the hover time becomes the selected row. The
// pointer over the rows is the hand. Clicks reach the window as the list's notifications.
#pragma once

#include <QPoint>
#include <QTableView>
#include <QTimer>

class CCallListView : public QTableView {
    Q_OBJECT

public:
    static constexpr int DEFAULT_HOVER_TIME_MS = 60;

    explicit CCallListView(QWidget* parent = nullptr);

    // LVM_SETHOVERTIME: how long the pointer must rest before its row is selected.
    void SetHoverTime(int ms) { m_hoverTimer.setInterval(ms); }
    int GetHoverTime() const { return m_hoverTimer.interval(); }

    // The row whose selected-state bit is set, the first one; -1 when none (or no rows).
    int GetSelectedRow() const;
    // Selects row alone (and makes it current); -1 clears the selection.
    void SelectRow(int row);
    // The selection mark: the current row, without selecting it.
    void SetSelectionMark(int row);

    // A point of the rows' area (the viewport) in the list's client coordinates.
    QPoint ClientPoint(QPoint viewportPoint) const;

signals:
    // NM_CLICK and NM_RCLICK: a click of the left or the right button on the rows' area, at
    // point in the list's client coordinates: from the inside of its frame, the header
    // included, as the window system's list reports it.
    void ListClicked(QPoint point);
    void ListRightClicked(QPoint point);

protected:
    // A press below the rows keeps the selection, so that the click means the selected row.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnHover();

    QTimer m_hoverTimer;
    QPoint m_hoverPoint; // where the pointer rests, in viewport coordinates
};
