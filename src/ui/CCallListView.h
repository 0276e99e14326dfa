// The call list's view: a report of three columns with grid lines, whole rows selected one at
// a time, the selection shown also without the focus, and a header that does not sort. Track
// select: a row under a pointer that rests for the hover time becomes the selected row. The
// pointer over the rows is the hand. Clicks reach the window as the list's notifications.
// The keys are a Windows list's: Home and End go to the first and the last row, a move with
// Ctrl held moves the current row and keeps the selection, and Shift+F10 or the Menu key ask
// for the selected row's context menu as a right-click does.
//
// The rows are laid out by arithmetic, all of one height, and only those in sight are ever
// asked of the model: a log of a million calls opens as fast as one of ten. (A table view
// keeps a header section for every row, and builds them all whenever the list is filled.)
// Vertical scrolling goes a row at a time, horizontal scrolling a pixel at a time.
#pragma once

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPoint>
#include <QScrollBar>
#include <QTimer>

#include <optional>

class CCallListView : public QAbstractItemView {
    Q_OBJECT

public:
    static constexpr int DEFAULT_HOVER_TIME_MS = 60;

    explicit CCallListView(QWidget* parent = nullptr);
    ~CCallListView() override;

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

    // Every row's height, its grid line included: at least height, and never less than the
    // font's height with a row header's margins, as a report's rows have always been.
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_rowHeight; }

    QHeaderView* horizontalHeader() const { return m_header; }
    int columnWidth(int column) const { return m_header->sectionSize(column); }
    void setColumnWidth(int column, int width) { m_header->resizeSection(column, width); }
    // The row or the column at a point of the rows' area, also out of sight; -1 past the ends.
    int rowAt(int y) const;
    int columnAt(int x) const { return m_header->logicalIndexAt(x); }

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void keyboardSearch(const QString& search) override;
    void reset() override;

signals:
    // NM_CLICK and NM_RCLICK: a click of the left or the right button on the rows' area, at
    // point in the list's client coordinates: from the inside of its frame, the header
    // included, as the window system's list reports it. Shift+F10 and the Menu key are a
    // right-click at the middle of the selected row (scrolled into view), or with no row
    // selected, at the client origin.
    void ListClicked(QPoint point);
    void ListRightClicked(QPoint point);

protected:
    // The first row in sight: vertical scrolling goes by rows.
    int TopRow() const { return verticalScrollBar()->value(); }
    int RowCount() const;

    int horizontalOffset() const override { return horizontalScrollBar()->value(); }
    int verticalOffset() const override { return TopRow() * m_rowHeight; }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    void keyPressEvent(QKeyEvent* event) override;
    // The menu comes from the right button's release and from the keys; the window system's
    // own request for it (which the Menu key also makes) is taken and left at that.
    void contextMenuEvent(QContextMenuEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    // A press below the rows keeps the selection, so that the click means the selected row.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnHover();
    // The cursor movement of a key that moves the current row or column.
    static std::optional<CursorAction> MoveOf(int key);
    // Where Shift+F10 and the Menu key open the menu, in the list's client coordinates.
    QPoint SelectedRowPoint();

    void DisconnectModel();
    int LeastRowHeight() const;
    void UpdateRowHeight();
    // The rows' count changed: the scroll range follows, and the rows in sight are drawn anew.
    void OnRowsChanged();
    // The cell under the pointer, drawn as hovered.
    void SetHoverCell(const QModelIndex& index);
    // How many rows fit whole in the rows' area; at least one.
    int RowsInSight() const;

    QHeaderView* m_header;
    int m_askedRowHeight = 0;
    int m_rowHeight;
    bool m_inUpdateGeometries = false;
    int m_hoverRow = -1;
    int m_hoverColumn = -1;
    QTimer m_hoverTimer;
    QPoint m_hoverPoint; // where the pointer rests, in viewport coordinates
};
