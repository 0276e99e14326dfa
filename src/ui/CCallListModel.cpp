/*
 * The list's rows, newest record first, are held in two parts: stored rows in m_rows at the top,
 * and below them a block that stands for a run of records and stores nothing per row. A block
 * row's item data and state are computed from the record array; a change the block cannot express
 * first turns it into stored rows through KeepBlockRows. Item data is a record's index, through
 * which data() finds the texts. Views are told of each change singly, or by one model reset around
 * a BeginUpdate and EndUpdate pair.
 */
#include "ui/CCallListModel.h"

#include "platform/Cp1251.h"

#include <algorithm>

namespace {

QString ToQt(const std::string& cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

} // namespace

CCallListModel::CCallListModel(const CCallRecArray& recs, const CImageList& images, QObject* parent)
    : QAbstractTableModel(parent), m_recs(recs), m_images(images) {}

// The position is clamped to the list and the row really used is returned: -1 inserts at the top.
// The new row's item data is 0 until SetItemData gives it a record.
int CCallListModel::InsertItem(int position, unsigned state, unsigned mask) {
    const int p = std::clamp(position, 0, GetItemCount());
    const CRow row{0, static_cast<std::uint16_t>(state & mask & 0xFFFFu)};
    if (static_cast<std::size_t>(p) > m_rows.size()) {
        KeepBlockRows(); // among the rows of the block, or below it
    }
    // Inside an update the model reset is already under way and covers this row, so no insertion
    // is announced within it.
    if (m_updateDepth == 0) {
        beginInsertRows({}, p, p);
    }
    if (p == 0) {
        m_rows.push_front(row);
    } else if (static_cast<std::size_t>(p) == m_rows.size()) {
        // Also the place directly above the block, which can therefore stay a block.
        m_rows.push_back(row);
    } else {
        m_rows.insert(static_cast<std::size_t>(p), row);
    }
    if (m_updateDepth == 0) {
        endInsertRows();
    }
    return p;
}

// The records must already be in the array: those from first to its end get rows at the top. With
// 10 records and first = 7, rows 0 to 2 are announced.
void CCallListModel::InsertRecordRows(std::size_t first) {
    const std::size_t end = m_recs.GetSize();
    if (first >= end) {
        return;
    }
    if (m_updateDepth == 0) {
        beginInsertRows({}, 0, static_cast<int>(end - first) - 1);
    }
    if (GetItemCount() == 0) {
        // A loaded log in an empty list: the block stands for its rows.
        m_blockFirst = first;
        m_blockRows = end - first;
    } else {
        m_rows.reserve_front(end - first);
        // Going upwards and pushing to the front leaves the highest index on top.
        for (std::size_t i = first; i < end; ++i) {
            const unsigned state = IndexToStateImageMask(m_recs.GetStatus(i)) & LVIS_STATEIMAGEMASK;
            m_rows.push_front({static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(state)});
        }
    }
    if (m_updateDepth == 0) {
        endInsertRows();
    }
}

void CCallListModel::DeleteAllItems() {
    if (m_updateDepth == 0) {
        beginResetModel();
    }
    m_rows.clear();
    m_blockFirst = m_blockRows = 0;
    if (m_updateDepth == 0) {
        endResetModel();
    }
}

void CCallListModel::SetItemData(int row, std::uint32_t data) {
    if (!IsRow(row)) {
        return;
    }
    const auto r = static_cast<std::size_t>(row);
    // A block row already yields its own record's index, so setting that same value keeps the
    // block. Any other value needs a stored row, and after KeepBlockRows r lies within m_rows.
    if (r >= m_rows.size() && BlockRecord(r) != data) {
        KeepBlockRows();
    }
    if (r < m_rows.size()) {
        m_rows[r].itemData = data;
    }
    if (m_updateDepth == 0) {
        emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
    }
}

// A row outside the list gives 0, which is also the index of the first record, so the result means
// something only for an existing row.
std::uint32_t CCallListModel::GetItemData(int row) const {
    if (!IsRow(row)) {
        return 0;
    }
    const auto r = static_cast<std::size_t>(row);
    return r < m_rows.size() ? m_rows[r].itemData : static_cast<std::uint32_t>(BlockRecord(r));
}

int CCallListModel::FindItem(std::uint32_t data) const {
    // Newest first, the row of index i is the i-th row from the bottom.
    const int count = GetItemCount();
    // Tries the likely row before searching: with 5 rows, index 1 is expected in row 5 - 1 - 1 =
    // 3. The guess is checked, since inserted rows or changed item data can shift it.
    if (data < static_cast<std::uint32_t>(count)) {
        const int expected = count - 1 - static_cast<int>(data);
        if (GetItemData(expected) == data) {
            return expected;
        }
    }
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [data](const CRow& row) { return row.itemData == data; });
    if (found != m_rows.end()) {
        return static_cast<int>(found - m_rows.begin());
    }
    if (data >= m_blockFirst && data - m_blockFirst < m_blockRows) {
        // With 2 stored rows above a block of records 10 to 14, record 13 is in row 2 + (10 + 5 -
        // 1 - 13) = 3.
        return static_cast<int>(m_rows.size() + (m_blockFirst + m_blockRows - 1 - data));
    }
    return -1;
}

void CCallListModel::SetItemState(int row, unsigned state, unsigned mask) {
    if (!IsRow(row)) {
        return;
    }
    const auto r = static_cast<std::size_t>(row);
    if (r >= m_rows.size()) {
        const unsigned shown = RecordState(BlockRecord(r));
        // A block row shows its record's current status. If the record was given the new status
        // before this call, the states agree and the block survives.
        if ((((shown & ~mask) | (state & mask)) & 0xFFFFu) != shown) {
            KeepBlockRows();
        }
    }
    if (r < m_rows.size()) {
        auto& stored = m_rows[r].state;
        // Only the bits in mask change: stored 0x2001 with state 0x3000 and mask 0xF000 becomes
        // 0x3001.
        stored = static_cast<std::uint16_t>(((stored & ~mask) | (state & mask)) & 0xFFFFu);
    }
    if (m_updateDepth == 0) {
        emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
    }
}

unsigned CCallListModel::GetItemState(int row, unsigned mask) const {
    if (!IsRow(row)) {
        return 0;
    }
    const auto r = static_cast<std::size_t>(row);
    return (r < m_rows.size() ? m_rows[r].state : RecordState(BlockRecord(r))) & mask;
}

// A record index past the array's end gives state 0 instead of a read outside the array.
std::uint16_t CCallListModel::RecordState(std::size_t record) const {
    if (record >= m_recs.GetSize()) {
        return 0;
    }
    return static_cast<std::uint16_t>(IndexToStateImageMask(m_recs.GetStatus(record)) &
                                      LVIS_STATEIMAGEMASK);
}

// Row numbers, item data and states stay as they were, so views need no signal. Records 10 to 12
// are appended as 12, 11, 10. From then on these rows keep their own state and no longer follow
// the record's status.
void CCallListModel::KeepBlockRows() {
    const std::size_t first = m_blockFirst;
    const std::size_t count = m_blockRows;
    m_blockFirst = m_blockRows = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t record = first + count - 1 - j;
        m_rows.push_back({static_cast<std::uint32_t>(record), RecordState(record)});
    }
}

void CCallListModel::BeginUpdate() {
    // Updates may nest; only the outermost pair begins and ends the reset.
    if (m_updateDepth++ == 0) {
        beginResetModel();
    }
}

void CCallListModel::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the depth never drops below zero.
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        endResetModel();
    }
}

void CCallListModel::SetColumnCaption(int column, const QString& caption) {
    if (column >= 0 && column < COLUMN_COUNT) {
        m_captions[column] = caption;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

int CCallListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : GetItemCount();
}

int CCallListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

// The pointer leads into the record array and is meant for immediate use, as growth of the array
// may move the records. Null when the item data names no record.
const CCallRec* CCallListModel::RecordOf(int row) const {
    const std::size_t i = GetItemData(row);
    return i < m_recs.GetSize() ? &m_recs[i] : nullptr;
}

QVariant CCallListModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || !IsRow(row)) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: {
        // Column 0 carries only the picture, so its text stays empty; column 1 shows the date and
        // time, the remaining one the display text.
        const CCallRec* rec = index.column() == 0 ? nullptr : RecordOf(row);
        if (rec == nullptr) {
            return {};
        }
        return ToQt(index.column() == 1 ? rec->GetDateTime() : rec->GetDisplay());
    }
    case Qt::DecorationRole:
        if (index.column() == 0) {
            const QPixmap picture = m_images.GetStateImage(GetStateImage(row));
            if (!picture.isNull()) {
                return picture;
            }
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case ItemDataRole:
        return GetItemData(row);
    default:
        return {};
    }
}

QVariant CCallListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_captions[section];
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags CCallListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
