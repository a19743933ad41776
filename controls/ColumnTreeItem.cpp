#include "controls/ColumnTreeItem.h"

// Passing kType makes type() report these rows as ColumnTreeItems; a new row holds no task until
// SetTask.
ColumnTreeItem::ColumnTreeItem() : QTreeWidgetItem(kType) {}
