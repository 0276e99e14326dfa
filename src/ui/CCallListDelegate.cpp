/*
 * Each cell is drawn in two passes: the style draws a copy of the cell without its text, then the
 * text is painted over it with this class's own margin.
 */
#include "ui/CCallListDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

void CCallListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QString text = cell.text;
    cell.text.clear(); // background, selection, picture and focus as the style draws them
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (text.isEmpty()) {
        return;
    }
    // The same state flags that the style sees choose the text colour, so that it suits the
    // highlight behind it in an active, inactive or disabled view.
    QPalette::ColorGroup group = QPalette::Disabled;
    if (cell.state & QStyle::State_Enabled) {
        group = (cell.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
    }
    // The view goes on using this painter, so the clip, font and pen set here must not outlast the
    // cell.
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(
        group, (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(cell.rect.adjusted(TEXT_MARGIN, 0, -TEXT_MARGIN, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}
