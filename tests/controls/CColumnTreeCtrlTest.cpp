// CColumnTreeCtrl: the check propagation rules, checks by mouse and keyboard,
// columns and their texts, item data, hit tests and the first column's
// minimum width.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "controls/CColumnTreeCtrl.h"
#include "controls/CCustomTreeChildCtrl.h"
#include "controls/ColumnTreeItem.h"

namespace {

// Short names for the four check states keep the expected maps readable; the TreeSpec strings
// instead hold the raw state numbers that Build passes to InsertItem, and the cases pair 0 with N,
// 1 with U, 2 with P and 3 with C.
constexpr int U = CColumnTreeCtrl::Unchecked;
constexpr int P = CColumnTreeCtrl::PartlyChecked;
constexpr int C = CColumnTreeCtrl::Checked;
constexpr int N = CColumnTreeCtrl::NoCheckBox;

// A tree written as "name:state" nodes; children follow their parent with one
// more leading '.' per level, e.g. {"root:3", ".a:3", "..a1:3", ".b:1"}.
struct TreeSpec {
    // Order matters: each node must come after its parent. Names must be unique, because Build
    // keys items by name and a later node with the same name replaces the earlier one in the map.
    std::vector<std::string> nodes;
};

// Each test gets a fresh control with id 1004 inside an unshown 454 by 238 window, with four
// columns already inserted.
class CColumnTreeCtrlTest : public ::testing::Test {
protected:
    CColumnTreeCtrlTest() : tree(&window, 1004) {
        window.resize(454, 238);
        tree.setGeometry(0, 0, 454, 238);
        // The widths 100, 120, 100 and 120 put the column edges at x 100, 220, 320 and 440, which
        // the hit-test and click tests rely on.
        tree.InsertColumn(0, "Source file", Qt::AlignLeft, 100);
        tree.InsertColumn(1, "Original Length", Qt::AlignLeft, 120);
        tree.InsertColumn(2, "Trimmed Length", Qt::AlignLeft, 100);
        tree.InsertColumn(3, "Output Format", Qt::AlignLeft, 120);
    }

    // Clears the control and the name map, then inserts the nodes in order, so a case table can
    // rebuild the tree for each case.
    void Build(const TreeSpec& spec) {
        tree.DeleteAllItems();
        items.clear();
        std::vector<QTreeWidgetItem*> parents;
        for (const std::string& node : spec.nodes) {
            // The number of leading dots is the depth: for "..a1:3" the depth is 2, the name is
            // "a1" and the state is 3.
            const size_t depth = node.find_first_not_of('.');
            const size_t colon = node.find(':');
            const std::string name = node.substr(depth, colon - depth);
            const int state = std::stoi(node.substr(colon + 1));
            // parents holds the last item inserted at each level. Cutting it to depth leaves
            // back() as the item one level up, so after "..a1" a node ".b" (depth 1) is inserted
            // under the level-0 item.
            parents.resize(depth);
            QTreeWidgetItem* item =
                tree.InsertItem(QString::fromStdString(name), depth ? parents.back() : nullptr, state);
            parents.push_back(item);
            items[name] = item;
        }
        // Expanding makes every row visible, which the visualItemRect and click tests need.
        tree.Tree()->expandAll();
    }
    // Reads the state of every named item, so comparing the whole map also catches changes to
    // items a case did not expect to move.
    std::map<std::string, int> States() {
        std::map<std::string, int> states;
        for (const auto& [name, item] : items)
            states[name] = tree.GetCheckState(item);
        return states;
    }

    QWidget window;
    CColumnTreeCtrl tree;
    std::map<std::string, QTreeWidgetItem*> items;
};

// Each case rebuilds its tree, toggles one item as a press would, and compares all states. In the
// second case x goes from checked to unchecked while its sibling y stays checked, so mid becomes
// partly checked; top, with mid partly checked and z checked, becomes partly checked too.
TEST_F(CColumnTreeCtrlTest, CheckPropagation) {
    const struct {
        const char* name;
        TreeSpec tree;
        const char* pressed;
        std::map<std::string, int> expected;
    } cases[] = {
        {"unchecking the only checked child unchecks the parent",
         {{"root:3", ".a:3", ".b:1", ".c:1"}},
         "a",
         {{"root", U}, {"a", U}, {"b", U}, {"c", U}}},
        {"unchecking one of two checked children makes every ancestor partly checked",
         {{"top:3", ".mid:3", "..x:3", "..y:3", ".z:3"}},
         "x",
         {{"top", P}, {"mid", P}, {"x", U}, {"y", C}, {"z", C}}},
        {"checking the last unchecked child checks the parents up the chain",
         {{"top:2", ".mid:2", "..x:1", "..y:3", ".z:3"}},
         "x",
         {{"top", C}, {"mid", C}, {"x", C}, {"y", C}, {"z", C}}},
        {"the whole chain stops where a sibling differs",
         {{"top:2", ".mid:2", "..x:1", "..y:3", ".z:1"}},
         "x",
         {{"top", P}, {"mid", C}, {"x", C}, {"y", C}, {"z", U}}},
        {"a parent passes its new state to every descendant",
         {{"root:1", ".a:1", "..a1:1", "..a2:3", ".b:1"}},
         "a",
         {{"root", P}, {"a", C}, {"a1", C}, {"a2", C}, {"b", U}}},
        {"a partly checked item becomes unchecked",
         {{"root:2", ".a:3", ".b:1"}},
         "root",
         {{"root", U}, {"a", U}, {"b", U}}},
        {"the root checks all titles",
         {{"VIDEO_TS:1", ".Title_01:1", ".Title_02:3"}},
         "VIDEO_TS",
         {{"VIDEO_TS", C}, {"Title_01", C}, {"Title_02", C}}},
        {"siblings without a check box are skipped and never changed",
         {{"root:2", ".a:3", ".n:0", ".b:1"}},
         "b",
         {{"root", C}, {"a", C}, {"n", N}, {"b", C}}},
        {"descendants without a check box stay so, theirs below change",
         {{"root:1", ".n:0", "..n1:1"}},
         "root",
         {{"root", C}, {"n", N}, {"n1", C}}},
        {"a parent without a check box is passed over upwards",
         {{"top:1", ".n:0", "..x:1"}},
         "x",
         {{"top", C}, {"n", N}, {"x", C}}},
        {"an item without a check box cannot be toggled",
         {{"root:3", ".n:0"}},
         "n",
         {{"root", C}, {"n", N}}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case's name to any failure reported inside the loop.
        SCOPED_TRACE(c.name);
        Build(c.tree);
        // items.at throws for a name that is not in the tree, so a misspelt case fails instead of
        // toggling nothing.
        tree.ToggleCheck(items.at(c.pressed));
        EXPECT_EQ(States(), c.expected);
    }
}

TEST_F(CColumnTreeCtrlTest, MousePressOnTheCheckBoxTogglesSelectsAndTells) {
    // Showing the window lays out the rows, so CheckBoxRect and the click coordinates are real
    // viewport positions.
    window.show();
    Build({{"VIDEO_TS:3", ".Title_01:3", ".Title_02:3"}});
    QTreeWidgetItem* title = items.at("Title_02");
    const QRect box = tree.Tree()->CheckBoxRect(title);
    ASSERT_FALSE(box.isEmpty());
    QSignalSpy changed(&tree, &CColumnTreeCtrl::CheckChanged);
    // Clicking Title_02's box unchecks it while Title_01 stays checked, so VIDEO_TS becomes partly
    // checked. The row also becomes current, and CheckChanged fires once with the control id as
    // its first argument.
    QTest::mouseClick(tree.Tree()->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(tree.GetCheckState(title), U);
    EXPECT_EQ(tree.GetCheckState(items.at("VIDEO_TS")), P);
    EXPECT_EQ(tree.Tree()->currentItem(), title);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1004);
    // A press on the row's text selects without toggling.
    const QRect text = tree.Tree()->visualItemRect(items.at("Title_01"));
    // Thirty pixels right of the check box, on Title_01's row, lies the row's text rather than its
    // box.
    QTest::mouseClick(tree.Tree()->viewport(), Qt::LeftButton, {}, QPoint(box.right() + 30, text.center().y()));
    EXPECT_EQ(tree.GetCheckState(items.at("Title_01")), C);
    EXPECT_EQ(tree.Tree()->currentItem(), items.at("Title_01"));
}

TEST_F(CColumnTreeCtrlTest, SpaceTogglesTheCurrentRow) {
    window.show();
    Build({{"VIDEO_TS:3", ".Title_01:3"}});
    tree.Tree()->setCurrentItem(items.at("Title_01"));
    // Title_01 is the only child, so unchecking it unchecks VIDEO_TS as well, and the second Space
    // checks both again.
    QTest::keyClick(tree.Tree(), Qt::Key_Space);
    EXPECT_EQ(tree.GetCheckState(items.at("Title_01")), U);
    EXPECT_EQ(tree.GetCheckState(items.at("VIDEO_TS")), U);
    QTest::keyClick(tree.Tree(), Qt::Key_Space);
    EXPECT_EQ(tree.GetCheckState(items.at("VIDEO_TS")), C);
}

TEST_F(CColumnTreeCtrlTest, SetCheckStateSetsDescendantsOnly) {
    Build({{"VIDEO_TS:1", ".a:1", "..a1:1", ".n:0", ".b:3"}});
    // SetCheckState changes the descendants but not the item itself. VIDEO_TS stays unchecked and
    // n still has no check box, while a, a1 and b become checked; SetItemCheck then sets the item
    // alone.
    tree.SetCheckState(items.at("VIDEO_TS"), C);
    EXPECT_EQ(States(), (std::map<std::string, int>{{"VIDEO_TS", U}, {"a", C}, {"a1", C}, {"n", N}, {"b", C}}));
    tree.SetItemCheck(items.at("VIDEO_TS"), C); // Check All sets the root after
    EXPECT_EQ(tree.GetCheckState(items.at("VIDEO_TS")), C);
}

TEST_F(CColumnTreeCtrlTest, ColumnsTakeHeadingsWidthsAndTexts) {
    EXPECT_EQ(tree.ColumnCount(), 4);
    EXPECT_EQ(tree.Tree()->headerItem()->text(3), QString("Output Format"));
    EXPECT_EQ(tree.ColumnWidth(1), 120);
    Build({{"VIDEO_TS:3", ".Title_01:3"}});
    QTreeWidgetItem* title = items.at("Title_01");
    tree.SetItemText(title, 1, "00:01:00");
    EXPECT_EQ(tree.GetItemText(title, 0), QString("Title_01"));
    EXPECT_EQ(tree.GetItemText(title, 1), QString("00:01:00"));
    EXPECT_EQ(tree.GetItemText(title, 3), QString()); // a row with two parts
    // A column past the last and a null item both give an empty string rather than failing.
    EXPECT_EQ(tree.GetItemText(title, 9), QString());
    EXPECT_EQ(tree.GetItemText(nullptr, 0), QString());
    // Inserting and deleting a column keeps each text under its heading.
    tree.InsertColumn(1, "Extra", Qt::AlignRight, 50);
    EXPECT_EQ(tree.GetItemText(title, 1), QString());
    EXPECT_EQ(tree.GetItemText(title, 2), QString("00:01:00"));
    EXPECT_TRUE(tree.DeleteColumn(1));
    EXPECT_EQ(tree.GetItemText(title, 1), QString("00:01:00"));
    // Out-of-range column numbers are refused: DeleteColumn returns false and InsertColumn returns
    // -1.
    EXPECT_FALSE(tree.DeleteColumn(7));
    EXPECT_EQ(tree.InsertColumn(-1, "Bad", Qt::AlignLeft, 10), -1);
}

TEST_F(CColumnTreeCtrlTest, FirstColumnKeepsItsMinimumWidth) {
    // Shrinking the first column to 40 is held at kMinFirstColumnWidth, while column 1 may shrink
    // to 40.
    tree.Tree()->header()->resizeSection(0, 40);
    EXPECT_EQ(tree.ColumnWidth(0), CColumnTreeCtrl::kMinFirstColumnWidth);
    tree.Tree()->header()->resizeSection(1, 40); // others may be narrow
    EXPECT_EQ(tree.ColumnWidth(1), 40);
}

TEST_F(CColumnTreeCtrlTest, FitColumnsWidensCutColumnsOnly) {
    Build({{"VIDEO_TS:3", ".Title_01_with_a_name_far_longer_than_a_hundred_pixels:3"}});
    // Column 3 is first made wider than it needs, so the test can show that fitting never narrows
    // a column.
    tree.Tree()->header()->resizeSection(3, 300);
    // The long title is cut off at 100 pixels, so fitting widens column 0 to at least its content
    // width, here more than 200.
    tree.FitColumnsToContents();
    EXPECT_GE(tree.ColumnWidth(0), tree.Tree()->ContentWidth(0));
    EXPECT_GT(tree.ColumnWidth(0), 200);
    EXPECT_EQ(tree.ColumnWidth(3), 300); // never narrowed
}

TEST_F(CColumnTreeCtrlTest, ItemDataCarriesTheTaskOfATitleRow) {
    Build({{"VIDEO_TS:3", ".Title_01:3"}});
    // SetItemData takes ownership of the task; the raw pointer kept beforehand lets the test check
    // that the same object comes back.
    auto task = std::make_unique<ConvertTask>();
    task->titleIndex = 4;
    task->trimLengthMs = 60000;
    ConvertTask* raw = task.get();
    EXPECT_TRUE(tree.SetItemData(items.at("Title_01"), std::move(task)));
    EXPECT_EQ(tree.GetItemData(items.at("Title_01")), raw);
    EXPECT_EQ(tree.GetItemData(items.at("Title_01"))->titleIndex, 4);
    EXPECT_EQ(tree.GetItemData(items.at("VIDEO_TS")), nullptr); // the root has none
    // An item that is not in the tree is refused and yields no data.
    QTreeWidgetItem foreign;
    EXPECT_FALSE(tree.SetItemData(&foreign, std::make_unique<ConvertTask>()));
    EXPECT_EQ(tree.GetItemData(&foreign), nullptr);
    tree.DeleteAllItems(); // frees the tasks with the rows (ASan would see a leak)
    EXPECT_EQ(tree.RootItem(), nullptr);
}

TEST_F(CColumnTreeCtrlTest, HitTestFindsRowAndColumn) {
    window.show();
    Build({{"VIDEO_TS:3", ".Title_01:3"}});
    QTreeWidgetItem* title = items.at("Title_01");
    // visualItemRect gives viewport coordinates while HitTest takes control coordinates, so the
    // viewport's offset inside the control is added to both x and y.
    const QRect row = tree.Tree()->visualItemRect(title);
    const QPoint viewportOrigin = tree.Tree()->viewport()->mapTo(&tree, QPoint(0, 0));
    const int y = row.center().y() + viewportOrigin.y();
    // The first case lies in the first column's indent, where the row is hit but no column is
    // reported; the others fall inside columns 1, 2 and 3.
    const struct {
        int x;
        bool hitsItem;
        int column;
    } cases[] = {
        {viewportOrigin.x() + 2, true, -1},   // the indent left of the first column's text
        {viewportOrigin.x() + 150, true, 1},  // 100..220
        {viewportOrigin.x() + 230, true, 2},  // 220..320
        {viewportOrigin.x() + 330, true, 3},
    };
    for (const auto& c : cases) {
        const CColumnTreeCtrl::HitResult hit = tree.HitTest(QPoint(c.x, y));
        EXPECT_EQ(hit.item, c.hitsItem ? title : nullptr) << c.x;
        EXPECT_EQ(hit.column, c.column) << c.x;
    }
    // Five pixels above the control's bottom edge lies below the last of the two rows, so neither
    // a row nor a column is hit.
    const CColumnTreeCtrl::HitResult below = tree.HitTest(QPoint(150, tree.height() - 5));
    EXPECT_EQ(below.item, nullptr);
    EXPECT_EQ(below.column, -1);
}

TEST_F(CColumnTreeCtrlTest, ClicksReachTheWindowWithTheControlId) {
    window.show();
    Build({{"VIDEO_TS:3", ".Title_01:3"}});
    struct Click {
        int id;
        QTreeWidgetItem* item;
        int column;
    };
    std::vector<Click> clicks;
    QObject::connect(&tree, &CColumnTreeCtrl::ItemClicked,
                     [&](int id, QTreeWidgetItem* item, int column) { clicks.push_back({id, item, column}); });
    const QRect row = tree.Tree()->visualItemRect(items.at("Title_01"));
    // x 250 of the viewport falls in column 2, which spans 220 to 320, so the click reports column
    // 2 along with the control id 1004.
    QTest::mouseClick(tree.Tree()->viewport(), Qt::LeftButton, {}, QPoint(250, row.center().y()));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].id, 1004);
    EXPECT_EQ(clicks[0].item, items.at("Title_01"));
    EXPECT_EQ(clicks[0].column, 2);
}

TEST_F(CColumnTreeCtrlTest, DisablingTheControlDisablesTheTree) {
    // The control's enabled state reaches its inner tree in both directions.
    tree.setEnabled(false);
    EXPECT_FALSE(tree.Tree()->isEnabled());
    tree.setEnabled(true);
    EXPECT_TRUE(tree.Tree()->isEnabled());
}

} // namespace
