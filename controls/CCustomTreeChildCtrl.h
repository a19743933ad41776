// CCustomTreeChildCtrl: the tree inside the column tree control. It draws
// its rows through ColumnTreeDelegate and takes presses on check boxes
// itself (reported as CheckBoxHit, so the owner applies the check rules);
// Space on the current row counts as a press on its check box.
// User-interface thread only.
#pragma once

#include <QTreeWidget>

class ColumnTreeDelegate;

class CCustomTreeChildCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CCustomTreeChildCtrl(QWidget* parent = nullptr);

    ColumnTreeDelegate* Delegate() const { return delegate_; }
    // The check box of `item` in viewport coordinates; empty when it shows none.
    QRect CheckBoxRect(QTreeWidgetItem* item) const;
    // Width the rows shown need in `column` (indent, check box, icon, text).
    int ContentWidth(int column) const { return sizeHintForColumn(column); }

signals:
    // The user pressed (or double-clicked, or hit Space on) the check box of `item`.
    void CheckBoxHit(QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The item whose check box lies under `pos` (viewport coordinates), or null.
    QTreeWidgetItem* CheckBoxAt(const QPoint& pos) const;

    ColumnTreeDelegate* delegate_;
};
