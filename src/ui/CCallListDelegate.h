// Draws the call list's cells as a report view does: the text 2 pixels from the cell's edges
// (so that the date column, made 4 pixels wider than the date, shows it whole), on one line,
// as plain text.
#pragma once

#include <QStyledItemDelegate>

class CCallListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int TEXT_MARGIN = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
