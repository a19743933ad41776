// CColumnTreeCtrl: the main window's title list. A tree whose rows carry
// further columns under a resizable header, with three-state check boxes
// (1 unchecked, 2 partly checked, 3 checked; 0 no check box) and a
// ConvertTask owned by each title row.
//
// Check rules for a user's press on a check box (or Space on the current
// row): the item becomes checked if it was unchecked, else unchecked; every
// descendant that shows a check box takes the same state; then upwards: when
// every sibling that shows a check box has the new state, the parent takes it
// too and the rule repeats one level up; otherwise every ancestor that shows
// a check box becomes partly checked. Items without a check box are skipped
// in the comparison and never changed.
//
// The inner tree's news reaches the window as this control's signals,
// carrying the control id. For the ordinary tree operations (select, expand,
// icons) use Tree(). User-interface thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "convert/ConvertTask.h"

class CCustomTreeChildCtrl;
class ColumnTreeItem;
class QTreeWidgetItem;

class CColumnTreeCtrl : public QWidget {
    Q_OBJECT
public:
    enum CheckState { NoCheckBox = 0, Unchecked = 1, PartlyChecked = 2, Checked = 3 };
    // The first column is never narrower than this (pixels).
    static constexpr int kMinFirstColumnWidth = 100;

    struct HitResult {
        QTreeWidgetItem* item = nullptr;
        int column = -1; // -1: not on a column's text area
    };

    explicit CColumnTreeCtrl(QWidget* parent = nullptr, int controlId = 0);
    ~CColumnTreeCtrl() override;

    // Columns. `alignment` is Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    // Existing rows keep their texts under their columns. Returns the index
    // given to the column (the end when `index` is past it), -1 on a bad index.
    int InsertColumn(int index, const QString& heading, Qt::Alignment alignment, int width);
    bool DeleteColumn(int index);
    int ColumnCount() const;
    int ColumnWidth(int column) const;
    // Widens each column that cuts its heading or a row's text, so nothing is
    // shown with an ellipsis while there is room; never narrows a column.
    void FitColumnsToContents();

    // Rows. A new row (under `parent`, or at the top when null) with its
    // column 0 text and check state; the row owns what SetItemData attaches.
    ColumnTreeItem* InsertItem(const QString& text, QTreeWidgetItem* parent = nullptr,
                               int checkState = Checked);
    // Deletes the row, its descendants and their tasks.
    void DeleteItem(QTreeWidgetItem* item);
    void DeleteAllItems();
    QTreeWidgetItem* RootItem() const; // the first top-level row, or null

    // The text of one column of a row; empty when the row has none there.
    QString GetItemText(const QTreeWidgetItem* item, int column) const;
    void SetItemText(QTreeWidgetItem* item, int column, const QString& text);

    // Item data: the ConvertTask owned by a row (rows made by InsertItem).
    // SetItemData is false for foreign rows; GetItemData null when none.
    bool SetItemData(QTreeWidgetItem* item, std::unique_ptr<ConvertTask> task);
    ConvertTask* GetItemData(const QTreeWidgetItem* item) const;

    // Check states. GetCheckState gives 0..3. SetItemCheck sets one row only
    // (0 takes its check box away). SetCheckState sets every descendant that
    // shows a check box, not the row itself (Check All / Uncheck All set the
    // row after). ToggleCheck applies the press rules above and emits CheckChanged.
    int GetCheckState(const QTreeWidgetItem* item) const;
    void SetItemCheck(QTreeWidgetItem* item, int state);
    void SetCheckState(QTreeWidgetItem* item, int state);
    void ToggleCheck(QTreeWidgetItem* item);

    // The row and column under a point of this control's client area.
    HitResult HitTest(const QPoint& point) const;

    CCustomTreeChildCtrl* Tree() const { return tree_; }
    int ControlId() const;

signals:
    void ItemClicked(int controlId, QTreeWidgetItem* item, int column);
    void ItemDoubleClicked(int controlId, QTreeWidgetItem* item, int column);
    void SelectionChanged(int controlId, QTreeWidgetItem* current);
    void ItemExpanded(int controlId, QTreeWidgetItem* item);
    // The user changed the check state of `item` (and by the rules, others).
    void CheckChanged(int controlId, QTreeWidgetItem* item);

private:
    struct Column {
        QString heading;
        Qt::Alignment alignment;
        int width;
    };
    void ApplyColumns();
    void OnSectionResized(int column, int oldSize, int newSize);
    void PropagateUp(QTreeWidgetItem* item, int state);

    CCustomTreeChildCtrl* tree_;
    std::vector<Column> columns_;
};
