#include "ui/CCallListView.h"

#include "ui/CCallListDelegate.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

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
    for (int i = 0; i < model()->rowCount(); ++i) {
        if (selectionModel()->isRowSelected(i, {})) {
            return i;
        }
    }
    return -1;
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
