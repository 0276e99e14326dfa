// The rows of the call list, newest first, as a model for the list view. A row holds what the
// list keeps of its own: the state (the status picture, status x 4096 under the mask 0xF000)
// and the item data, the index of the row's record in the record array. The date and the
// display text are shown from that record. Rows move when one is inserted above them; the
// item data never does, so the record behind a row is always found through it.
//
// The rows of a log loaded into an empty list are not stored one by one: below the rows kept
// (those added since), a block stands for them, row j of it showing the j-th record from the
// block's newest one with that record's status picture. A change that the block cannot show
// (a row put in among them, other item data or another picture for one of them) first turns it
// into rows kept like the others.
#pragma once

#include "calls/CCallRecArray.h"
#include "ui/CImageList.h"
#include "ui/CListRows.h"

#include <QAbstractTableModel>

#include <cstdint>

class CCallListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr unsigned LVIS_STATEIMAGEMASK = 0xF000;
    static constexpr unsigned STATE_IMAGE_SHIFT = 12;
    static constexpr int COLUMN_COUNT = 3;
    // The item data of a row, as Qt's views read it.
    static constexpr int ItemDataRole = Qt::UserRole;

    // recs: the records the rows show; images: the state pictures. Both must outlive the model.
    CCallListModel(const CCallRecArray& recs, const CImageList& images, QObject* parent = nullptr);

    // Inserts a row at position (0: the top; the row count: the end; clamped) with the given
    // state bits under mask; returns its position. Constant time at both ends.
    int InsertItem(int position, unsigned state, unsigned mask);
    // Puts a row at the top for each record of the array from first on, in turn, so that the
    // newest comes first: what InsertItem at the top with the record's status picture and
    // SetItemData with its index give for each, told to the view once. A row needs only the
    // status, which the array tells without making the record.
    void InsertRecordRows(std::size_t first);
    int GetItemCount() const { return static_cast<int>(m_rows.size() + m_blockRows); }
    void DeleteAllItems();

    void SetItemData(int row, std::uint32_t data);
    std::uint32_t GetItemData(int row) const;
    // The row whose item data is data, or -1 (LVFI_PARAM). Constant time while the rows show the
    // whole record array newest first, as they do unless rows were added otherwise.
    int FindItem(std::uint32_t data) const;
    void SetItemState(int row, unsigned state, unsigned mask);
    unsigned GetItemState(int row, unsigned mask) const;
    // The state bits of state image index image (INDEXTOSTATEIMAGEMASK).
    static constexpr unsigned IndexToStateImageMask(unsigned image) {
        return image << STATE_IMAGE_SHIFT;
    }
    // The state image index of the row: its status picture, 1 to 6.
    int GetStateImage(int row) const {
        return static_cast<int>(GetItemState(row, LVIS_STATEIMAGEMASK) >> STATE_IMAGE_SHIFT);
    }
    void SetStateImage(int row, unsigned image) {
        SetItemState(row, IndexToStateImageMask(image), LVIS_STATEIMAGEMASK);
    }

    // Between these, rows come and go without a signal for each: the view is told once at the
    // end, which keeps loading a long log fast.
    void BeginUpdate();
    void EndUpdate();

    void SetColumnCaption(int column, const QString& caption);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct CRow {
        std::uint32_t itemData = 0;
        std::uint16_t state = 0;
    };

    bool IsRow(int row) const { return row >= 0 && row < GetItemCount(); }
    // The record behind row of the block (a row at or below the rows kept).
    std::size_t BlockRecord(std::size_t row) const {
        return m_blockFirst + m_blockRows - 1 - (row - m_rows.size());
    }
    // The state a row of the block shows for record: its status picture.
    std::uint16_t RecordState(std::size_t record) const;
    // Keeps the rows of the block like the others.
    void KeepBlockRows();
    const CCallRec* RecordOf(int row) const;

    const CCallRecArray& m_recs;
    const CImageList& m_images;
    CListRows<CRow> m_rows;       // the rows kept, from the top
    std::size_t m_blockFirst = 0; // the oldest record of the block below them
    std::size_t m_blockRows = 0;
    QString m_captions[COLUMN_COUNT];
    int m_updateDepth = 0;
};
