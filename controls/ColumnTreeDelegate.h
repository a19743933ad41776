// ColumnTreeDelegate: draws the title list's rows: each column's alignment,
// sunken lines between columns
// and under each row, one line of text ending in an ellipsis when it does not
// fit. It also tells where an item's check box is drawn, so the tree can take
// presses on it. User-interface thread only.
#pragma once

#include <QStyledItemDelegate>
#include <vector>

class ColumnTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ColumnTreeDelegate(QObject* parent = nullptr);

    // Alignment of each column (left, right or centred), by column index.
    void SetAlignments(std::vector<Qt::Alignment> alignments);
    Qt::Alignment AlignmentOf(int column) const;

    // The check box's rectangle inside `option.rect` for the row of `index`
    // (column 0), in the view's viewport coordinates; empty when the item
    // shows no check box.
    QRect CheckRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::vector<Qt::Alignment> alignments_;
};
