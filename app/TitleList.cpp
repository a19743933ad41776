/*
 * Wraps the CColumnTreeCtrl for the main window. It adds the four columns and builds the VIDEO_TS
 * root and its title items, each holding a heap copy of its ConvertTask as item data. It answers
 * selection, check and count queries through the underlying QTreeWidget. RenameOutputs walks the
 * tree recursively and rebuilds each output name from the task's title and chapter indexes, so it
 * relies on the tasks that AddTitle stored.
 */
#include "app/TitleList.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <memory>

#include "app/TitleListText.h"
#include "controls/CColumnTreeCtrl.h"
#include "controls/CCustomTreeChildCtrl.h"
#include "controls/ColumnTreeItem.h"

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
} // namespace

// The first column is wider than the form's 100 pixels, which the tree's
// indentation and check boxes would leave too narrow for "Title_01"; the four
// still share the list's width.
void TitleList::AddColumns() {
    m_tree->InsertColumn(NameColumn, QObject::tr("Source file"), Qt::AlignLeft, 130);
    m_tree->InsertColumn(LengthColumn, QObject::tr("Original Length"), Qt::AlignLeft, 100);
    m_tree->InsertColumn(TrimmedColumn, QObject::tr("Trimmed Length"), Qt::AlignLeft, 100);
    m_tree->InsertColumn(OutputColumn, QObject::tr("Output Format"), Qt::AlignLeft, 110);
}

void TitleList::Clear() { m_tree->DeleteAllItems(); }

TitleList::Item TitleList::AddRoot() {
    return m_tree->InsertItem(QStringLiteral("VIDEO_TS"), nullptr, CColumnTreeCtrl::Checked);
}

TitleList::Item TitleList::AddTitle(Item root, const std::string& name, const std::string& length,
                                    const std::string& outputName, const ConvertTask& task) {
    Item item = m_tree->InsertItem(Q(name), root, CColumnTreeCtrl::Checked);
    m_tree->SetItemText(item, LengthColumn, Q(length));
    // The trimmed length starts equal to the original, since nothing has been trimmed when the
    // title is added.
    m_tree->SetItemText(item, TrimmedColumn, Q(length));
    m_tree->SetItemText(item, OutputColumn, Q(outputName));
    // The tree takes this copy, so the caller's task need not outlive the call.
    m_tree->SetItemData(item, std::make_unique<ConvertTask>(task));
    return item;
}

// A null item gives null without asking the tree.
ConvertTask* TitleList::TaskOf(Item item) const { return item ? m_tree->GetItemData(item) : nullptr; }

TitleList::Item TitleList::Root() const { return m_tree->RootItem(); }

std::vector<TitleList::Item> TitleList::Children(Item item) const {
    std::vector<Item> children;
    // A null item yields an empty list, because item is tested before every childCount call.
    for (int i = 0; item && i < item->childCount(); ++i) children.push_back(item->child(i));
    return children;
}

int TitleList::Count() const {
    int count = 0;
    // The iterator visits every item at every depth, whether expanded or not, so a root with 12
    // titles counts 13.
    for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) ++count;
    return count;
}

TitleList::Item TitleList::Selected() const {
    const QList<QTreeWidgetItem*> selected = Tree().selectedItems();
    // If several items are selected, the first in Qt's list is returned; if none is selected, the
    // result is null.
    return selected.isEmpty() ? nullptr : selected.front();
}

void TitleList::Select(Item item) {
    Tree().setCurrentItem(item);
    // The item is also selected explicitly after it becomes current; a null item only clears the
    // current item.
    if (item) item->setSelected(true);
}

void TitleList::Expand(Item item) {
    if (item) item->setExpanded(true);
}

void TitleList::SetAllChecked(bool checked) {
    const int state = checked ? CColumnTreeCtrl::Checked : CColumnTreeCtrl::Unchecked;
    Item root = Root();
    if (!root) return;
    // Only the root is passed; the control's SetCheckState and SetItemCheck carry the state on
    // from there.
    m_tree->SetCheckState(root, state);
    m_tree->SetItemCheck(root, state);
}

bool TitleList::IsChecked(Item item) const {
    return m_tree->GetCheckState(item) == CColumnTreeCtrl::Checked;
}

void TitleList::RenameOutputs(Item item, const std::string& extension) {
    for (Item child : Children(item)) {
        // Nested items are renamed before their parent's own text is set; an item without a task
        // keeps its output text.
        if (child->childCount() > 0) RenameOutputs(child, extension);
        if (const ConvertTask* task = TaskOf(child))
            m_tree->SetItemText(child, OutputColumn,
                                Q(TitleListText::OutputName(task->titleIndex, task->chapterIndex, extension)));
    }
}

QString TitleList::Text(Item item, int column) const { return m_tree->GetItemText(item, column); }

CCustomTreeChildCtrl& TitleList::Tree() const { return *m_tree->Tree(); }
