/*
 * Implements the column tree control by wrapping a CCustomTreeChildCtrl in a margin-free layout
 * and keeping its own list of column headings, alignments and widths in columns_. After every
 * column change, ApplyColumns pushes that list to the header item, the delegate and the header's
 * section sizes. Each row's check state is stored in its column-0 CheckStateRole as a Qt value and
 * translated to and from the control's 0..3 numbering by ToQtState and GetCheckState. A press on a
 * check box arrives from the inner tree as CheckBoxHit and runs ToggleCheck, which sets the item,
 * then its descendants, then its ancestors. The inner tree's other signals are re-emitted carrying
 * this control's id.
 */
#include "controls/CColumnTreeCtrl.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <functional>

#include "controls/CCustomTreeChildCtrl.h"
#include "controls/ColumnTreeDelegate.h"
#include "controls/ColumnTreeItem.h"
#include "controls/ControlId.h"
#include "controls/SkinPalette.h"

namespace {

// Maps 1..3 to Qt's check states; any other value, NoCheckBox included, gives an invalid QVariant,
// which leaves the row's CheckStateRole empty so GetCheckState reads it back as NoCheckBox.
QVariant ToQtState(int state) {
    switch (state) {
    case CColumnTreeCtrl::Unchecked: return int(Qt::Unchecked);
    case CColumnTreeCtrl::PartlyChecked: return int(Qt::PartiallyChecked);
    case CColumnTreeCtrl::Checked: return int(Qt::Checked);
    default: return {};
    }
}

// Calls `visit` for every row of the tree, parents before children.
void ForEachItem(QTreeWidget* tree, const std::function<void(QTreeWidgetItem*)>& visit) {
    // The walker is held in a std::function so the lambda can call itself; it captures visit and
    // itself by reference, so it is only valid during this call, and its recursion depth equals
    // the tree's depth.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        visit(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
}

} // namespace

// The inner tree fills the whole control and takes focus on its behalf; it starts with no columns,
// so rows show nothing until InsertColumn adds one.
CColumnTreeCtrl::CColumnTreeCtrl(QWidget* parent, int controlId)
    : QWidget(parent), tree_(new CCustomTreeChildCtrl(this)) {
    ::SetControlId(this, controlId);
    ::SetControlId(tree_, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);
    setFocusProxy(tree_);

    // The selected row keeps its colour when the list has no focus.
    QPalette palette = tree_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, SkinPalette::Accent());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    tree_->setPalette(palette);
    tree_->setColumnCount(0);
    tree_->header()->setSectionsClickable(true);
    tree_->header()->setStretchLastSection(true);

    // Every section resize, whether the user drags it or ApplyColumns sets it, passes through
    // OnSectionResized, which records the width in columns_ and enforces the first column's
    // minimum.
    connect(tree_->header(), &QHeaderView::sectionResized, this,
            &CColumnTreeCtrl::OnSectionResized);
    // Mouse presses, double clicks and Space all arrive as CheckBoxHit, so all three follow the
    // same check rules in ToggleCheck.
    connect(tree_, &CCustomTreeChildCtrl::CheckBoxHit, this, &CColumnTreeCtrl::ToggleCheck);
    connect(tree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { emit ItemClicked(ControlId(), item, column); });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        emit ItemDoubleClicked(ControlId(), item, column);
    });
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { emit SelectionChanged(ControlId(), current); });
    connect(tree_, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { emit ItemExpanded(ControlId(), item); });
}

CColumnTreeCtrl::~CColumnTreeCtrl() = default;

int CColumnTreeCtrl::ControlId() const {
    return ControlIdOf(this);
}

int CColumnTreeCtrl::InsertColumn(int index, const QString& heading, Qt::Alignment alignment,
                                  int width) {
    if (index < 0) return -1;
    // An index past the end appends: with 3 columns, index 7 becomes 3.
    index = std::min(index, int(columns_.size()));
    const int oldCount = int(columns_.size());
    columns_.insert(columns_.begin() + index, Column{heading, alignment, width});
    tree_->setColumnCount(int(columns_.size()));
    // Move the rows' texts of the later columns one place right.
    ForEachItem(tree_, [&](QTreeWidgetItem* item) {
        // Copies right to left so no text is overwritten before it moves: with oldCount 3 and
        // index 1, column 3 takes column 2's text, then column 2 takes column 1's, then column 1
        // is cleared for the new column.
        for (int c = oldCount; c > index; --c)
            item->setText(c, item->text(c - 1));
        item->setText(index, QString());
    });
    ApplyColumns();
    return index;
}

bool CColumnTreeCtrl::DeleteColumn(int index) {
    if (index < 0 || index >= int(columns_.size())) return false;
    // Texts shift left before the entry is erased, so each later column's text stays under its
    // heading: deleting column 0 of 3 moves column 1 into 0 and column 2 into 1.
    ForEachItem(tree_, [&](QTreeWidgetItem* item) {
        for (int c = index; c + 1 < int(columns_.size()); ++c)
            item->setText(c, item->text(c + 1));
    });
    columns_.erase(columns_.begin() + index);
    tree_->setColumnCount(int(columns_.size()));
    ApplyColumns();
    return true;
}

int CColumnTreeCtrl::ColumnCount() const {
    return int(columns_.size());
}

int CColumnTreeCtrl::ColumnWidth(int column) const {
    return tree_->header()->sectionSize(column);
}

void CColumnTreeCtrl::FitColumnsToContents() {
    QHeaderView* header = tree_->header();
    for (int c = 0; c < int(columns_.size()); ++c) {
        // Only grows: with a section of 80, content needing 120 and a heading hint of 60, the
        // section becomes 120; the new width reaches columns_ through OnSectionResized.
        const int wanted = std::max(tree_->ContentWidth(c), header->sectionSizeHint(c));
        if (wanted > header->sectionSize(c)) header->resizeSection(c, wanted);
    }
}

// Rewrites every heading and alignment from columns_ and resets every section to its stored width,
// so widths the user dragged survive only because OnSectionResized copied them into columns_
// first.
void CColumnTreeCtrl::ApplyColumns() {
    std::vector<Qt::Alignment> alignments;
    QTreeWidgetItem* header = tree_->headerItem();
    for (int c = 0; c < int(columns_.size()); ++c) {
        header->setText(c, columns_[c].heading);
        header->setTextAlignment(c, columns_[c].alignment | Qt::AlignVCenter);
        alignments.push_back(columns_[c].alignment);
    }
    // The delegate gets the horizontal alignments alone; AlignVCenter is added only for the header
    // text.
    tree_->Delegate()->SetAlignments(std::move(alignments));
    for (int c = 0; c < int(columns_.size()); ++c)
        tree_->header()->resizeSection(c, columns_[c].width);
    tree_->viewport()->update();
}

void CColumnTreeCtrl::OnSectionResized(int column, int /*oldSize*/, int newSize) {
    // Resizing section 0 emits sectionResized again with the minimum, and that nested call stores
    // it; returning here keeps the too-small value out of columns_. Dragging to 60 ends with 100
    // shown and stored.
    if (column == 0 && newSize < kMinFirstColumnWidth) {
        tree_->header()->resizeSection(0, kMinFirstColumnWidth);
        return;
    }
    if (column >= 0 && column < int(columns_.size())) columns_[column].width = newSize;
    tree_->viewport()->update();
}

ColumnTreeItem* CColumnTreeCtrl::InsertItem(const QString& text, QTreeWidgetItem* parent,
                                            int checkState) {
    auto* item = new ColumnTreeItem();
    // Check boxes are toggled by this control's rules, never by the view itself.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setText(0, text);
    // The state goes through ToQtState, so NoCheckBox or an out-of-range value creates the row
    // without a check box.
    item->setData(0, Qt::CheckStateRole, ToQtState(checkState));
    if (parent)
        parent->addChild(item);
    else
        tree_->addTopLevelItem(item);
    return item;
}

void CColumnTreeCtrl::DeleteItem(QTreeWidgetItem* item) {
    // Any pointer the caller still holds to this row or its descendants is dangling afterwards.
    delete item; // takes its children and their tasks along
}

void CColumnTreeCtrl::DeleteAllItems() {
    tree_->clear();
}

QTreeWidgetItem* CColumnTreeCtrl::RootItem() const {
    return tree_->topLevelItemCount() > 0 ? tree_->topLevelItem(0) : nullptr;
}

QString CColumnTreeCtrl::GetItemText(const QTreeWidgetItem* item, int column) const {
    if (!item || column < 0) return {};
    return item->text(column);
}

void CColumnTreeCtrl::SetItemText(QTreeWidgetItem* item, int column, const QString& text) {
    if (!item || column < 0) return;
    item->setText(column, text);
}

bool CColumnTreeCtrl::SetItemData(QTreeWidgetItem* item, std::unique_ptr<ConvertTask> task) {
    // Only rows of ColumnTreeItem's type are cast; for any other row the task is refused and
    // destroyed when the argument goes out of scope.
    if (!item || item->type() != ColumnTreeItem::kType) return false;
    static_cast<ColumnTreeItem*>(item)->SetTask(std::move(task));
    return true;
}

ConvertTask* CColumnTreeCtrl::GetItemData(const QTreeWidgetItem* item) const {
    if (!item || item->type() != ColumnTreeItem::kType) return nullptr;
    return static_cast<const ColumnTreeItem*>(item)->Task();
}

int CColumnTreeCtrl::GetCheckState(const QTreeWidgetItem* item) const {
    if (!item) return NoCheckBox;
    const QVariant value = item->data(0, Qt::CheckStateRole);
    if (!value.isValid()) return NoCheckBox;
    // Any stored value other than Unchecked or PartiallyChecked reads as Checked.
    switch (value.toInt()) {
    case Qt::Unchecked: return Unchecked;
    case Qt::PartiallyChecked: return PartlyChecked;
    default: return Checked;
    }
}

void CColumnTreeCtrl::SetItemCheck(QTreeWidgetItem* item, int state) {
    if (item) item->setData(0, Qt::CheckStateRole, ToQtState(state));
}

void CColumnTreeCtrl::SetCheckState(QTreeWidgetItem* item, int state) {
    if (!item) return;
    // Children without a check box are left unchanged but still searched, so their own descendants
    // are set.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (GetCheckState(child) != NoCheckBox) SetItemCheck(child, state);
        SetCheckState(child, state);
    }
}

void CColumnTreeCtrl::ToggleCheck(QTreeWidgetItem* item) {
    const int old = GetCheckState(item);
    if (old == NoCheckBox) return;
    // Both partly checked and checked become unchecked; only unchecked becomes checked.
    const int state = old == Unchecked ? Checked : Unchecked;
    SetItemCheck(item, state);
    // Ancestors are handled last because PropagateUp compares sibling states that must already be
    // final; CheckChanged is emitted after everything has settled.
    SetCheckState(item, state);
    PropagateUp(item, state);
    emit CheckChanged(ControlId(), item);
}

// Example: parent P has children A, B and C, where C has no check box; A becomes checked. If B is
// unchecked, P and every ancestor with a box become partly checked and the walk stops. If B is
// checked, P becomes checked and the same comparison repeats for P among its siblings.
void CColumnTreeCtrl::PropagateUp(QTreeWidgetItem* item, int state) {
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        bool allSame = true;
        for (int i = 0; i < parent->childCount() && allSame; ++i) {
            const int sibling = GetCheckState(parent->child(i));
            allSame = sibling == NoCheckBox || sibling == state;
        }
        if (!allSame) {
            for (QTreeWidgetItem* up = parent; up; up = up->parent())
                if (GetCheckState(up) != NoCheckBox) SetItemCheck(up, PartlyChecked);
            return;
        }
        if (GetCheckState(parent) != NoCheckBox) SetItemCheck(parent, state);
    }
}

CColumnTreeCtrl::HitResult CColumnTreeCtrl::HitTest(const QPoint& point) const {
    HitResult hit;
    // The point is mapped from this control's coordinates into the viewport before testing rows.
    const QPoint at = tree_->viewport()->mapFrom(this, point);
    hit.item = tree_->itemAt(at);
    if (!hit.item) return hit;
    // Left of the first column's text (indent, branch sign) is on no column.
    const QRect label = tree_->visualItemRect(hit.item);
    const QRect first = tree_->visualRect(tree_->indexFromItem(hit.item, 0));
    // Points in the indent or branch area, or outside the row's rect, keep column -1 while still
    // reporting the row.
    if (at.x() < first.left() || !label.contains(at)) return hit;
    hit.column = tree_->columnAt(at.x());
    return hit;
}
