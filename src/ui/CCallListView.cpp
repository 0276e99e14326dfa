/*
 * Shows a model as a grid of rows of one height, so that m_rowHeight alone turns a pixel into a
 * row and back by a division or a multiplication. The vertical scroll bar's value is a row number,
 * the horizontal one's a pixel offset, and the header supplies the columns' places. Changes of the
 * model, font, style or header lead to updateGeometries, which renews the header's margin and the
 * scroll ranges that hit tests and painting rest on. Keys and the mouse work on the selection
 * model, while the hovered cell is kept apart from it; clicks and the menu keys leave as signals
 * in client coordinates.
 */
#include "ui/CCallListView.h"

#include "ui/CCallListDelegate.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace {

// The modifiers that count when keys are compared. The keypad flag is left out, so Ctrl with Home
// on the keypad still equals Ctrl alone.
constexpr auto kHeld = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
// The grid line at the bottom and the right of every cell, drawn outside the cell's own rect.
constexpr int kGridLine = 1;

} // namespace

// m_rowHeight gets its value before the body runs, since the connections made here can lead to
// updateGeometries, which divides by it.
CCallListView::CCallListView(QWidget* parent)
    : QAbstractItemView(parent), m_header(new QHeaderView(Qt::Horizontal, this)),
      m_rowHeight(LeastRowHeight()) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The vertical bar counts rows: TopRow reads its value as a row, and updateGeometries sets its
    // range in rows to match.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_header->setSectionsClickable(false);
    // With the sections fixed in place, logical and visual column order agree. Painting and
    // selecting rely on that when they run from a first to a last column by number.
    m_header->setSectionsMovable(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setFocusPolicy(Qt::NoFocus);
    // A new width moves the columns to its right and alters the horizontal range, so both the
    // geometry and the picture are renewed.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::geometriesChanged, this, &CCallListView::updateGeometries);
    setItemDelegate(new CCallListDelegate(this));
    // Without tracking, move events would come only while a button is held, and the hover timer
    // would not start.
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    // One shot for each rest: mouseMoveEvent starts the time over at each move without a button.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(DEFAULT_HOVER_TIME_MS);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CCallListView::OnHover);
}

// The selection model promises no order for its rows, so the least is sought: rows 7 and 3 give 3.
// Without a model or a selection the result is -1.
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
    // A row past the end clears the selection just as -1 does. The current row is left where it
    // was.
    if (row < 0 || model() == nullptr || row >= model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    // The Rows flag widens the selection from column 0 to the whole row. GetSelectedRow counts
    // only whole rows and would miss a single cell.
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

// A row outside the list is ignored here, unlike in SelectRow, where it clears the selection.
void CCallListView::SetSelectionMark(int row) {
    if (selectionModel() != nullptr && model() != nullptr && row >= 0 &&
        row < model()->rowCount()) {
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }
}

// mapTo gives a point that includes the frame; taking off the corner of contentsRect removes the
// frame but leaves the header's height in. With a frame of 1 and a header of 24, (5, 10) maps to
// (6, 35) and returns (5, 34).
QPoint CCallListView::ClientPoint(QPoint viewportPoint) const {
    return viewport()->mapTo(this, viewportPoint) - contentsRect().topLeft();
}

void CCallListView::SetRowHeight(int height) {
    // The height asked for is kept apart from the one in use, so a later font can be weighed
    // against it. Asked 30 with a least height of 34, the rows are 34; when the least falls to 20,
    // they return to 30.
    m_askedRowHeight = height;
    UpdateRowHeight();
}

int CCallListView::LeastRowHeight() const {
    return QFontMetrics(font()).height() + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin);
}

void CCallListView::UpdateRowHeight() {
    // The last term leaves a cell at least one pixel beside its grid line and keeps the divisions
    // by m_rowHeight from meeting zero.
    m_rowHeight = std::max({m_askedRowHeight, LeastRowHeight(), 1 + kGridLine});
    updateGeometries();
    viewport()->update();
}

void CCallListView::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateRowHeight();
    }
}

int CCallListView::RowCount() const {
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

// A viewport of 100 with rows of 30 gives 3; the part of a fourth is not counted. The floor of 1
// keeps the page step and scrollTo working when not even one row fits.
int CCallListView::RowsInSight() const {
    return std::max(1, viewport()->height() / m_rowHeight);
}

int CCallListView::rowAt(int y) const {
    const int position = y + verticalOffset();
    // Tested before dividing, because integer division rounds towards zero: -5 / 20 would give row
    // 0 for a point above the list.
    if (position < 0) {
        return -1;
    }
    // With row 5 on top and rows of 20, y = 45 is position 145, hence row 7.
    const int row = position / m_rowHeight;
    return row < RowCount() ? row : -1;
}

CCallListView::~CCallListView() {
    // The header and the model may still signal while the widget below this class goes.
    disconnect(m_header, nullptr, this, nullptr);
    DisconnectModel();
}

// Undoes just the two connections made in setModel and leaves the base class's own alone. It works
// on model(), so it must run before the base class takes a new one.
void CCallListView::DisconnectModel() {
    if (model() != nullptr) {
        disconnect(model(), &QAbstractItemModel::rowsRemoved, this, &CCallListView::OnRowsChanged);
        disconnect(model(), &QAbstractItemModel::layoutChanged, this,
                   &CCallListView::OnRowsChanged);
    }
}

void CCallListView::setModel(QAbstractItemModel* newModel) {
    // Setting the same model again would connect the signals twice and reset the view, losing the
    // selection.
    if (newModel == model()) {
        return;
    }
    DisconnectModel();
    QAbstractItemView::setModel(newModel);
    m_header->setModel(newModel);
    if (newModel != nullptr) {
        // Insertions arrive through the virtual rowsInserted. These two signals need connections
        // of their own; both come after the change, when RowCount already gives the new count.
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &CCallListView::OnRowsChanged);
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &CCallListView::OnRowsChanged);
    }
    // The base class's setModel already resets the view, but at that point the header still has
    // the former model. This second pass computes the ranges from the new columns.
    OnRowsChanged();
}

void CCallListView::keyboardSearch(const QString&) {
    // A list finds a typed name among its rows' labels, the first column's text, which the
    // call list leaves empty: there is nothing to find. (Asking each row's text instead would
    // decode every call of a long log at a keystroke.)
}

void CCallListView::reset() {
    QAbstractItemView::reset();
    OnRowsChanged();
}

void CCallListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    OnRowsChanged();
}

void CCallListView::OnRowsChanged() {
    // The hovered cell is forgotten because its row number may now stand for another record. The
    // next mouse move finds it again.
    m_hoverRow = -1;
    m_hoverColumn = -1;
    updateGeometries();
    viewport()->update();
}

// Foreign, invalid or headerless cells give an empty rect. A cell out of sight still gets its true
// place, even at a negative y, which moveCursor needs for paging.
QRect CCallListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() >= m_header->count()) {
        return {};
    }
    // With row 5 on top and rows of 20, row 7 starts at y = 40 and is 19 high; the pixel row at 59
    // is left for the grid line.
    return {m_header->sectionViewportPosition(index.column()),
            (index.row() - TopRow()) * m_rowHeight, columnWidth(index.column()) - kGridLine,
            m_rowHeight - kGridLine};
}

void CCallListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model()) {
        return;
    }
    const int row = index.row();
    const int inSight = RowsInSight();
    int top = TopRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - inSight + 1;
        break;
    case PositionAtCenter:
        top = row - inSight / 2;
        break;
    // Moves only as far as needed. With top 10 and 5 rows in sight, row 16 gives top 12, so that
    // rows 12 to 16 show; row 13 leaves the top as it is.
    case EnsureVisible:
        if (row < top) {
            top = row;
        } else if (row >= top + inSight) {
            top = row - inSight + 1;
        }
        break;
    }
    // The scroll bar holds the value to its range, so a top below 0 or too near the end from the
    // cases above does no harm.
    verticalScrollBar()->setValue(top);

    // Along the rows: the cell's left edge in sight, and its right edge when it fits.
    const int left = m_header->sectionPosition(index.column());
    const int right = left + columnWidth(index.column());
    const int offset = horizontalOffset();
    const int width = viewport()->width();
    // A column wider than the viewport is aligned by its left edge. Otherwise the shift is the
    // least possible: columns at offset 100 in a width of 300, a cell from 350 to 450 moves the
    // offset to 150.
    if (left < offset || right - left > width) {
        horizontalScrollBar()->setValue(left);
    } else if (right > offset + width) {
        horizontalScrollBar()->setValue(right - width);
    }
    update(index);
}

QModelIndex CCallListView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    // Without a model rowAt gives -1, so model() is not used below when it is null.
    if (row < 0 || column < 0) {
        return {};
    }
    return model()->index(row, column, rootIndex());
}

void CCallListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int rows = RowCount();
    const int columns = m_header->count();
    if (selectionModel() == nullptr || rows == 0 || columns == 0) {
        return;
    }
    // The rows and columns the rect meets, held to the list's ends.
    const QRect area = rect.normalized();
    // The rect is in viewport coordinates; adding the offset makes it a position in the whole
    // list. A rect above or below the rows thus lands on the first or the last row.
    const int firstRow = std::clamp((area.top() + verticalOffset()) / m_rowHeight, 0, rows - 1);
    const int lastRow = std::clamp((area.bottom() + verticalOffset()) / m_rowHeight, 0, rows - 1);
    int firstColumn = columnAt(area.left());
    int lastColumn = columnAt(area.right());
    // columnAt gives -1 on both sides of the columns; the sign of the edge tells which side, and
    // so which end column to take.
    if (firstColumn < 0) {
        firstColumn = area.left() < 0 ? 0 : columns - 1;
    }
    if (lastColumn < 0) {
        lastColumn = area.right() < 0 ? 0 : columns - 1;
    }
    const QItemSelection selection(model()->index(firstRow, firstColumn, rootIndex()),
                                   model()->index(lastRow, lastColumn, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion CCallListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int top = TopRow();
    // One row past those that fit whole, so that a row cut off at the lower edge is in the region
    // too.
    const int bottom = top + RowsInSight();
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || !range.isValid()) {
            continue;
        }
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last) {
            continue;
        }
        const int left = m_header->sectionViewportPosition(range.left());
        const int right =
            m_header->sectionViewportPosition(range.right()) + columnWidth(range.right());
        region += QRect(left, (first - top) * m_rowHeight, right - left,
                        (last - first + 1) * m_rowHeight);
    }
    return region;
}

void CCallListView::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
    option->showDecorationSelected = true; // the selected row's picture is highlighted too
}

void CCallListView::updateGeometries() {
    if (m_inUpdateGeometries) {
        return; // the margins below resize the viewport, which comes back here
    }
    m_inUpdateGeometries = true;
    const int headerHeight = m_header->isHidden()
                                 ? 0
                                 : std::clamp(m_header->sizeHint().height(),
                                              m_header->minimumHeight(), m_header->maximumHeight());
    // The margin makes room above the rows for the header, or none when it is hidden. It must be
    // set before the viewport's geometry is read, since it moves and shrinks the viewport.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect rows = viewport()->geometry();
    m_header->setGeometry(rows.left(), rows.top() - headerHeight, rows.width(), headerHeight);

    const int inSight = RowsInSight();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(inSight);
    // With 100 rows and 8 in sight the range is 0 to 92, and at 92 the rows 92 to 99 show whole. A
    // list that fits gets the range 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, RowCount() - inSight));

    const int width = viewport()->width();
    horizontalScrollBar()->setSingleStep(std::max(width / 8, 2));
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - width));
    // A narrower range may have pulled the bar's value back, so the header is aligned with it
    // again.
    m_header->setOffset(horizontalOffset());

    m_inUpdateGeometries = false;
    QAbstractItemView::updateGeometries();
}

void CCallListView::scrollContentsBy(int dx, int dy) {
    m_header->setOffset(horizontalOffset());
    // dy comes in rows, as the bar counts, and the base class scrolls by pixels: three rows down
    // with rows of 20 turn -3 into -60. dx is in pixels already.
    QAbstractItemView::scrollContentsBy(dx, dy * m_rowHeight);
}

// Draws only the cells that the dirty rect meets, so the model is not asked for rows out of sight.
// The grid comes last, over the cells' backgrounds.
void CCallListView::paintEvent(QPaintEvent* event) {
    const int rows = RowCount();
    const int columns = m_header->count();
    if (rows == 0 || columns == 0 || itemDelegate() == nullptr) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect dirty = event->rect();
    const int top = TopRow();
    // With row 5 on top and rows of 20, a dirty rect from y = 45 to 105 covers rows 7 to 10.
    const int firstRow = top + std::max(0, dirty.top()) / m_rowHeight;
    const int lastRow = std::min(rows - 1, top + std::max(0, dirty.bottom()) / m_rowHeight);
    int firstColumn = columnAt(dirty.left());
    int lastColumn = columnAt(dirty.right());
    // Outside the columns columnAt gives -1; the span is then widened to the end column, which may
    // draw more than is dirty but leaves no gap.
    firstColumn = firstColumn < 0 ? 0 : firstColumn;
    lastColumn = lastColumn < 0 ? columns - 1 : lastColumn;

    QPainter painter(viewport());
    const bool focused = hasFocus() || viewport()->hasFocus();
    const QModelIndex current = currentIndex();
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            // A fresh copy for each cell, so that the state and palette set for one do not carry
            // over to the next.
            QStyleOptionViewItem cell(option);
            cell.rect = visualRect(index);
            if (selectionModel() != nullptr && selectionModel()->isSelected(index)) {
                cell.state |= QStyle::State_Selected;
            }
            if (row == m_hoverRow && column == m_hoverColumn) {
                cell.state |= QStyle::State_MouseOver;
            }
            if (cell.state & QStyle::State_Enabled) {
                if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                    cell.state &= ~QStyle::State_Enabled;
                    cell.palette.setCurrentColorGroup(QPalette::Disabled);
                } else {
                    // The Normal group is set whether or not the window is active, so the palette
                    // handed on keeps its selection colours without the focus.
                    cell.palette.setCurrentColorGroup(QPalette::Normal);
                }
            }
            if (focused && index == current) {
                cell.state |= QStyle::State_HasFocus;
            }
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, cell, index);
        }
    }

    // The grid: a line under every row and right of every column, as far as the cells go.
    const int gridColour = style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this);
    painter.setPen(QPen(QColor::fromRgba(static_cast<QRgb>(gridColour)), 1, Qt::SolidLine));
    // The lines end at the last column's own grid line: a column at 200 with width 80 ends at x =
    // 279.
    const int right = std::min(dirty.right(), m_header->sectionViewportPosition(columns - 1) +
                                                  columnWidth(columns - 1) - kGridLine);
    const int bottom = std::min(dirty.bottom(), (lastRow + 1 - top) * m_rowHeight - kGridLine);
    for (int row = firstRow; row <= lastRow; ++row) {
        // The last pixel row of the row's height: for row 7 under top row 5 with rows of 20, y =
        // 59, just below the cell's rect of 40 to 58.
        const int y = (row + 1 - top) * m_rowHeight - kGridLine;
        painter.drawLine(dirty.left(), y, right, y);
    }
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const int x = m_header->sectionViewportPosition(column) + columnWidth(column) - kGridLine;
        painter.drawLine(x, dirty.top(), x, bottom);
    }
}

void CCallListView::SetHoverCell(const QModelIndex& index) {
    const int row = index.isValid() ? index.row() : -1;
    const int column = index.isValid() ? index.column() : -1;
    if (row == m_hoverRow && column == m_hoverColumn) {
        return;
    }
    // The cell left behind is redrawn without its highlight, if its row still exists; then the new
    // cell is redrawn with it.
    if (m_hoverRow >= 0 && m_hoverRow < RowCount()) {
        update(model()->index(m_hoverRow, m_hoverColumn, rootIndex()));
    }
    m_hoverRow = row;
    m_hoverColumn = column;
    if (index.isValid()) {
        update(index);
    }
}

void CCallListView::mousePressEvent(QMouseEvent* event) {
    // The base class would clear the selection on a press outside the cells. The release still
    // sends its signal, so the receiver finds the earlier selection in place.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QAbstractItemView::mousePressEvent(event);
}

void CCallListView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        // every movement starts the rest anew
        m_hoverPoint = event->position().toPoint();
        m_hoverTimer.start();
    }
    SetHoverCell(indexAt(event->position().toPoint()));
    QAbstractItemView::mouseMoveEvent(event);
}

void CCallListView::leaveEvent(QEvent* event) {
    // Stopped so that a row is not selected after the pointer has gone.
    m_hoverTimer.stop();
    SetHoverCell(QModelIndex());
    QAbstractItemView::leaveEvent(event);
}

void CCallListView::OnHover() {
    // The row is worked out when the timer fires, so after scrolling it is the one now under the
    // point. Only y counts: a rest to the right of the columns selects too, while one below the
    // rows changes nothing.
    const int row = rowAt(m_hoverPoint.y());
    if (row >= 0 && row != GetSelectedRow()) {
        SelectRow(row);
    }
}

void CCallListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so that a receiver of the signals sees the selection as the
    // release leaves it.
    QAbstractItemView::mouseReleaseEvent(event);
    const QPoint point = ClientPoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        emit ListClicked(point);
    } else if (event->button() == Qt::RightButton) {
        emit ListRightClicked(point);
    }
}

// An optional, because no CursorAction stands for a key that moves nothing.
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
    // The modifiers must match exactly: Ctrl+Shift+F10 is not the menu key and goes on to the base
    // class.
    if ((event->key() == Qt::Key_Menu && held == Qt::NoModifier) ||
        (event->key() == Qt::Key_F10 && held == Qt::ShiftModifier)) {
        event->accept();
        emit ListRightClicked(SelectedRowPoint());
        return;
    }
    const std::optional<CursorAction> move = MoveOf(event->key());
    // Ctrl alone takes this path. With Shift held as well, the base class decides what the move
    // does.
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
    QAbstractItemView::keyPressEvent(event);
}

void CCallListView::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting the event keeps it from passing on to the parent widget, which could otherwise
    // answer with a menu of its own.
    event->accept();
}

QModelIndex CCallListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = RowCount();
    const int columns = m_header->count();
    if (rows == 0 || columns == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    // With no current cell yet, the first key press goes to the top left cell, whichever direction
    // it asks for.
    if (!current.isValid()) {
        return model()->index(0, 0, rootIndex());
    }
    int row = current.row();
    int column = current.column();
    switch (cursorAction) {
    case MoveUp:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
        row = std::min(rows - 1, row + 1);
        break;
    case MoveLeft:
    case MovePrevious:
        column = std::max(0, column - 1);
        break;
    case MoveRight:
    case MoveNext:
        column = std::min(columns - 1, column + 1);
        break;
    case MovePageUp: {
        // a page's height up from the current row's bottom, or the first row
        const int up = rowAt(visualRect(current).bottom() - viewport()->height());
        row = up < 0 ? 0 : up;
        break;
    }
    case MovePageDown: {
        // The same from the row's top: row 9 starts at 80, and 80 + 100 is position 280, hence row
        // 14. Past the end, -1 becomes the last row.
        const int down = rowAt(visualRect(current).top() + viewport()->height());
        row = down < 0 ? rows - 1 : down;
        break;
    }
    case MoveHome:
        row = 0; // the first or the last call, in the current column: never along the row
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    }
    return model()->index(row, column, rootIndex());
}

QPoint CCallListView::SelectedRowPoint() {
    const int row = GetSelectedRow();
    if (row < 0) {
        return QPoint(0, 0);
    }
    // Scrolled into view along the rows only: the leftmost column shown stays.
    scrollTo(model()->index(row, std::max(0, columnAt(0))));
    // Asked only after scrolling, since the rect depends on the bar's value. A row at y 40 to 58
    // in a viewport 300 wide gives (150, 49), which ClientPoint then shifts by the header's
    // height.
    const QRect rowRect = visualRect(model()->index(row, std::max(0, columnAt(0))));
    return ClientPoint(QPoint(viewport()->width() / 2, rowRect.center().y()));
}
