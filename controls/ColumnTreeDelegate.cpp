/*
 * Paints each title-list cell with the standard item delegate and then draws separator lines over
 * it. Before painting, initStyleOption sets the column's stored alignment, vertical centring,
 * eliding on the right and no wrapping. CheckRect reruns that same option setup on a copy, so the
 * check box rectangle it reports matches where paint drew the box.
 */
#include "controls/ColumnTreeDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

ColumnTreeDelegate::ColumnTreeDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void ColumnTreeDelegate::SetAlignments(std::vector<Qt::Alignment> alignments) {
    alignments_ = std::move(alignments);
}

Qt::Alignment ColumnTreeDelegate::AlignmentOf(int column) const {
    // Negative columns, and columns past the list SetAlignments gave, fall back to left alignment;
    // with two alignments set, column 2 gets AlignLeft.
    if (column < 0 || column >= int(alignments_.size())) return Qt::AlignLeft;
    return alignments_[column];
}

void ColumnTreeDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = AlignmentOf(index.column()) | Qt::AlignVCenter;
    option->textElideMode = Qt::ElideRight;
    // Clearing WrapText keeps every cell to one line, which is what lets ElideRight cut long text
    // with an ellipsis.
    option->features &= ~QStyleOptionViewItem::WrapText;
}

QRect ColumnTreeDelegate::CheckRect(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // Works on a copy so the caller's option is left as it was; initStyleOption fills in the check
    // indicator feature from the index's data.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) return {};
    const QWidget* widget = opt.widget;
    // Asks the view's own style when the option names a widget, else the application style, so the
    // rectangle follows the style that painted it.
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
}

void ColumnTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    // Sunken lines: a dark and a light line at each column's right edge and under the row.
    const QRect r = option.rect;
    painter->save();
    // QRect::right() and bottom() are the last pixel inside the cell, so the dark line sits one
    // pixel inside and the light line on the edge itself.
    painter->setPen(QColor(0, 0, 0, 40));
    painter->drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom());
    painter->drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
    painter->setPen(QColor(255, 255, 255, 120));
    painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter->restore();
}
