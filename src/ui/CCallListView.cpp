#include "ui/CCallListView.h"

#include "ui/CCallListDelegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <optional>

namespace {

constexpr auto kHeld = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

} // namespace

CCallListView::CCallListView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setSortingEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItemDelegate(new CCallListDelegate(this));
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(DEFAULT_HOVER_TIME_MS);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CCallListView::OnHover);
}

int CCallListView::GetSelectedRow() const {
    if (model() == nullptr || selectionModel() == nullptr) {
        return -1;
    }
    // The rows whose every column is selected, as isRowSelected tells them, without asking
    // each of a long list's rows.
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

void CCallListView::SelectRow(int row) {
    if (selectionModel() == nullptr) {
        return;
    }
    if (row < 0 || model() == nullptr || row >= model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

void CCallListView::SetSelectionMark(int row) {
    if (selectionModel() != nullptr && model() != nullptr && row >= 0 &&
        row < model()->rowCount()) {
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }
}

QPoint CCallListView::ClientPoint(QPoint viewportPoint) const {
    return viewport()->mapTo(this, viewportPoint) - contentsRect().topLeft();
}

void CCallListView::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void CCallListView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        // every movement starts the rest anew
        m_hoverPoint = event->position().toPoint();
        m_hoverTimer.start();
    }
    QTableView::mouseMoveEvent(event);
}

void CCallListView::leaveEvent(QEvent* event) {
    m_hoverTimer.stop();
    QTableView::leaveEvent(event);
}

void CCallListView::OnHover() {
    const int row = rowAt(m_hoverPoint.y());
    if (row >= 0 && row != GetSelectedRow()) {
        SelectRow(row);
    }
}

void CCallListView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    const QPoint point = ClientPoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        emit ListClicked(point);
    } else if (event->button() == Qt::RightButton) {
        emit ListRightClicked(point);
    }
}

std::optional<QAbstractItemView::CursorAction> CCallListView::MoveOf(int key) {
    switch (key) {
    case Qt::Key_Up:
        return MoveUp;
    case Qt::Key_Down:
        return MoveDown;
    case Qt::Key_Left:
        return MoveLeft;
    case Qt::Key_Right:
        return MoveRight;
    case Qt::Key_PageUp:
        return MovePageUp;
    case Qt::Key_PageDown:
        return MovePageDown;
    case Qt::Key_Home:
        return MoveHome;
    case Qt::Key_End:
        return MoveEnd;
    default:
        return std::nullopt;
    }
}

void CCallListView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers held = event->modifiers() & kHeld;
    if ((event->key() == Qt::Key_Menu && held == Qt::NoModifier) ||
        (event->key() == Qt::Key_F10 && held == Qt::ShiftModifier)) {
        event->accept();
        emit ListRightClicked(SelectedRowPoint());
        return;
    }
    const std::optional<CursorAction> move = MoveOf(event->key());
    if (move && held == Qt::ControlModifier && selectionModel() != nullptr) {
        // The current row moves; the selected row stays the one the commands act on.
        event->accept();
        const QModelIndex next = moveCursor(*move, event->modifiers());
        if (next.isValid()) {
            selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
            scrollTo(next);
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void CCallListView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

QModelIndex CCallListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model() != nullptr &&
        model()->rowCount() > 0) {
        // The first or the last call, in the current column: never along the row.
        const int row = cursorAction == MoveHome ? 0 : model()->rowCount() - 1;
        return model()->index(row, std::max(0, currentIndex().column()));
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

QPoint CCallListView::SelectedRowPoint() {
    const int row = GetSelectedRow();
    if (row < 0) {
        return QPoint(0, 0);
    }
    // Scrolled into view along the rows only: the leftmost column shown stays.
    scrollTo(model()->index(row, std::max(0, columnAt(0))));
    const QRect rowRect = visualRect(model()->index(row, std::max(0, columnAt(0))));
    return ClientPoint(QPoint(viewport()->width() / 2, rowRect.center().y()));
}
