// SkinnedDialog: takes its picture's size, is clipped to rounded corners,
// keeps its size without a picture, and moves when dragged by free area.
#include <QTest>
#include <gtest/gtest.h>

#include "SkinTestFolder.h"
#include "controls/SkinnedDialog.h"

namespace {

// Dialogs load their backgrounds from the committed skin.
class SkinnedDialogTest : public ::testing::Test {
protected:
    void SetUp() override { SkinPictures::SetFolder(skintest::CommittedSkin()); }
};

// For aboutdlg.png at 432 x 352, the mask must leave out (0, 0) and (431, 351) but keep (216, 0)
// and (0, 176), so only the corners are rounded off. The dialog must also have no system frame.
TEST_F(SkinnedDialogTest, BackgroundGivesSizeAndRoundedClip) {
    const struct {
        const char* picture;
        QSize size;
    } cases[] = {{"aboutdlg.png", {432, 352}}, {"converterok_bg.png", {330, 180}}};
    for (const auto& c : cases) {
        SkinnedDialog dialog;
        ASSERT_TRUE(dialog.LoadBackground(c.picture));
        EXPECT_EQ(dialog.size(), c.size);
        ASSERT_NE(dialog.Background(), nullptr);
        const QRegion mask = dialog.mask();
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));                          // corner cut
        EXPECT_FALSE(mask.contains(QPoint(c.size.width() - 1, c.size.height() - 1)));
        EXPECT_TRUE(mask.contains(QPoint(c.size.width() / 2, 0)));          // edges kept
        EXPECT_TRUE(mask.contains(QPoint(0, c.size.height() / 2)));
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    }
}

// A failed load keeps the 300 x 200 size set earlier and still rounds the corners. The grab then
// paints with no background, and the test expects no crash.
TEST_F(SkinnedDialogTest, MissingBackgroundKeepsTheSizeAndTheClip) {
    SkinnedDialog dialog;
    dialog.resize(300, 200);
    EXPECT_FALSE(dialog.LoadBackground("nothere.png"));
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(300, 200));
    EXPECT_EQ(dialog.Background(), nullptr);
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(150, 100)));
    dialog.grab();
}

// The wait for exposure makes pos() reflect a shown window. Pressing at (50, 50) and moving to
// (80, 70) must shift the window by (30, 20). Once dragging is switched off, the same gesture must
// leave it where it is.
TEST_F(SkinnedDialogTest, DragByFreeAreaMovesTheWindow) {
    SkinnedDialog dialog;
    ASSERT_TRUE(dialog.LoadBackground("converterok_bg.png"));
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(&dialog, QPoint(80, 70));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(80, 70));
    EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));
    dialog.SetDraggable(false);
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(&dialog, QPoint(90, 90));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(90, 90));
    EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));
}

} // namespace
