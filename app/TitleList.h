// TitleList: the main window's use of the column tree. One root "VIDEO_TS"
// with one item per listed title below it; every title item owns its
// ConvertTask (the tree frees it with the item). Columns: "Source file",
// "Original Length", "Trimmed Length", "Output Format". Items are created
// checked. User-interface thread only.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "convert/ConvertTask.h"

class CColumnTreeCtrl;
class CCustomTreeChildCtrl;
class QTreeWidgetItem;

class TitleList {
public:
    using Item = QTreeWidgetItem*;
    enum Column { NameColumn = 0, LengthColumn = 1, TrimmedColumn = 2, OutputColumn = 3 };

    explicit TitleList(CColumnTreeCtrl* tree) : m_tree(tree) {}

    // Adds the four columns (once, at the window's start).
    void AddColumns();
    // Frees every task and deletes every item, the root too.
    void Clear();
    // Inserts the root "VIDEO_TS", checked.
    Item AddRoot();
    // Inserts a checked title item below `root` with its texts and task.
    Item AddTitle(Item root, const std::string& name, const std::string& length,
                  const std::string& outputName, const ConvertTask& task);

    // The item's task; null for the root.
    ConvertTask* TaskOf(Item item) const;
    Item Root() const;
    std::vector<Item> Children(Item item) const;
    // Every item, the root included.
    int Count() const;
    Item Selected() const;
    void Select(Item item);
    void Expand(Item item);

    // Check All / Uncheck All: every item below the root, then the root.
    void SetAllChecked(bool checked);
    bool IsChecked(Item item) const;

    // Rewrites the output name of every item below `item` (children first)
    // with `extension`; `item` keeps its text.
    void RenameOutputs(Item item, const std::string& extension);

    QString Text(Item item, int column) const;
    CCustomTreeChildCtrl& Tree() const;
    CColumnTreeCtrl& Control() const { return *m_tree; }

private:
    CColumnTreeCtrl* m_tree;
};
