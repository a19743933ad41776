/*
 * Sets up a single-selection, whole-row tree drawn through a ColumnTreeDelegate. It intercepts
 * left presses, double clicks and unmodified Space that land on a row's check box and turns them
 * into CheckBoxHit instead of letting QTreeWidget handle them. The check box rect is asked of the
 * delegate using the row's column-0 visual rect, so hit tests match what the delegate paints.
 */
#include "controls/CCustomTreeChildCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "controls/ColumnTreeDelegate.h"

CCustomTreeChildCtrl::CCustomTreeChildCtrl(QWidget* parent)
    : QTreeWidget(parent), delegate_(new ColumnTreeDelegate(this)) {
    setItemDelegate(delegate_);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    setTextElideMode(Qt::ElideRight);
    setIndentation(14); // leaves the first column room for its names
}

// Gives an empty rect for a null item, an item the view cannot index, or a row with an empty
// visual rect; otherwise it builds the view's default style option for column 0 and lets the
// delegate place the box.
QRect CCustomTreeChildCtrl::CheckBoxRect(QTreeWidgetItem* item) const {
    if (!item) return {};
    const QModelIndex index = indexFromItem(item, 0);
    if (!index.isValid()) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    if (option.rect.isEmpty()) return {};
    return delegate_->CheckRect(option, index);
}

QTreeWidgetItem* CCustomTreeChildCtrl::CheckBoxAt(const QPoint& pos) const {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item) return nullptr;
    return CheckBoxRect(item).contains(pos) ? item : nullptr;
}

void CCustomTreeChildCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A press on a check box is consumed without calling the base handler, so it does not
        // start the view's own press handling; making the row current lets a following Space act
        // on it.
        if (QTreeWidgetItem* item = CheckBoxAt(event->position().toPoint())) {
            emit CheckBoxHit(item);
            setCurrentItem(item);
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void CCustomTreeChildCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click on a check box toggles it again, as
    // two single clicks would.
    if (event->button() == Qt::LeftButton) {
        // Skipping the base handler also keeps the row from expanding or collapsing, as
        // setExpandsOnDoubleClick would otherwise do.
        if (QTreeWidgetItem* item = CheckBoxAt(event->position().toPoint())) {
            emit CheckBoxHit(item);
            setCurrentItem(item);
            event->accept();
            return;
        }
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CCustomTreeChildCtrl::keyPressEvent(QKeyEvent* event) {
    // Only an unmodified Space counts, and only on a row with a stored check state; the viewport
    // is repainted after every key, whether handled here or not.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentItem() &&
        currentItem()->data(0, Qt::CheckStateRole).isValid()) {
        emit CheckBoxHit(currentItem());
        event->accept();
    } else {
        QTreeWidget::keyPressEvent(event);
    }
    viewport()->update();
}
