// ColumnTreeItem: one row of the title list. It owns the ConvertTask attached
// to it as its item data (none for the "VIDEO_TS" root), which goes with the
// item when the item is deleted. User-interface thread only.
#pragma once

#include <QTreeWidgetItem>
#include <memory>

#include "convert/ConvertTask.h"

class ColumnTreeItem : public QTreeWidgetItem {
public:
    // The item type QTreeWidgetItem::type() reports for these rows.
    static constexpr int kType = QTreeWidgetItem::UserType + 12;

    ColumnTreeItem();

    // Attaches `task` (may be null), releasing the one held before.
    void SetTask(std::unique_ptr<ConvertTask> task) { task_ = std::move(task); }
    ConvertTask* Task() const { return task_.get(); }

private:
    std::unique_ptr<ConvertTask> task_;
};
