// CMyStatic, CMyCheckBox and CHyperLink: background copy and text, check
// toggling, and the link's address, colours and opening through the
// platform's shell opener.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "SkinTestFolder.h"
#include "controls/CHyperLink.h"
#include "controls/CMyCheckBox.h"
#include "controls/CMyStatic.h"
#include "platform/win/ShellOpen.h"

namespace {

// Stands in for the platform opener: it records each target and reports success. It does not own
// the vector it writes to.
class RecordingOpener : public IShellOpener {
public:
    explicit RecordingOpener(std::vector<std::string>* opened) : opened_(opened) {}
    bool Open(const std::string& target) override {
        opened_->push_back(target);
        return true;
    }

private:
    std::vector<std::string>* opened_;
};

class SmallControlsTest : public ::testing::Test {
protected:
    // SetShellOpener returns the opener it replaces, and TearDown puts that one back. Later tests
    // therefore get the earlier opener, and the recorder never outlives the fixture's opened
    // vector.
    void SetUp() override { previous_ = SetShellOpener(std::make_unique<RecordingOpener>(&opened)); }
    void TearDown() override { SetShellOpener(std::move(previous_)); }

    std::vector<std::string> opened;
    // Parent widget for the controls under test, so they are not top-level windows.
    QWidget window;

private:
    std::unique_ptr<IShellOpener> previous_;
};

// The static sits at (100, 20), so its pixel (1, 1) maps to the background's (101, 21). That point
// is inside the 4 x 4 dark green square, which shows the background is copied at the static's own
// place.
TEST_F(SmallControlsTest, StaticDrawsTheBackgroundUnderItsPlace) {
    QPixmap background(300, 100);
    background.fill(Qt::white);
    {
        QPainter painter(&background);
        painter.fillRect(QRect(100, 20, 4, 4), Qt::darkGreen);
    }
    CMyStatic title(&window, 1070);
    title.setGeometry(100, 20, 150, 20);
    title.SetBackground(&background);
    title.SetText("Preferences");
    EXPECT_EQ(skintest::PixelOf(title, QPoint(1, 1)), QColor(Qt::darkGreen));
    EXPECT_EQ(title.Text(), QString("Preferences"));
    EXPECT_TRUE(title.testAttribute(Qt::WA_TransparentForMouseEvents)); // presses drag the window
    // After the background is cleared, painting must still work without one.
    title.SetBackground(nullptr);
    title.grab();
}

// The size hint must leave room for 20 pixels plus the text. A click 3 pixels from the right edge
// lands on the text and checks the box, and Space clears it again. Both changes must emit toggled.
TEST_F(SmallControlsTest, CheckBoxTogglesByMouseAndSpace) {
    CMyCheckBox merge("Merge into one file", &window, 1010);
    merge.resize(merge.sizeHint());
    EXPECT_GE(merge.sizeHint().width(), 20 + merge.fontMetrics().horizontalAdvance(merge.text()));
    QSignalSpy toggled(&merge, &QCheckBox::toggled);
    QTest::mouseClick(&merge, Qt::LeftButton, {}, QPoint(merge.width() - 3, merge.height() / 2));
    EXPECT_TRUE(merge.isChecked()); // the text counts as part of the box
    QTest::keyClick(&merge, Qt::Key_Space);
    EXPECT_FALSE(merge.isChecked());
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_EQ(merge.ControlId(), 1010);
    merge.grab();
}

// Text and address fill in for each other. With an address alone, both the shown text and the
// opened address are that address. With text alone, the text is also what opens. With both, the
// text is shown and the address is opened. The tooltip always shows the address that opens.
TEST_F(SmallControlsTest, HyperLinkAddressAndText) {
    const struct {
        const char* url;
        const char* text;
        const char* shown;
        const char* opened;
    } cases[] = {
        {"https://dvdconv.example.org/", "", "https://dvdconv.example.org/", "https://dvdconv.example.org/"},
        {"", "https://support.example.org/", "https://support.example.org/", "https://support.example.org/"},
        {"https://a.example.org/", "Home", "Home", "https://a.example.org/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CHyperLink link(&window, 1133);
        link.SetText(c.text);
        link.SetURL(c.url);
        EXPECT_EQ(link.Text(), QString(c.shown));
        EXPECT_EQ(link.GetURL(), QString(c.opened));
        EXPECT_EQ(link.toolTip(), QString(c.opened));
        // Auto size: the control is as wide as its text.
        EXPECT_EQ(link.width(), link.sizeHint().width());
    }
}

// Click, Space and Return must each open the address once. Each must also mark the link visited,
// change its colour from (0, 0, 255) to (85, 26, 139), and emit Clicked carrying id 1132. The
// vector is cleared per case because the loop shares it.
TEST_F(SmallControlsTest, HyperLinkOpensOnClickAndKeysAndTurnsVisited) {
    const struct {
        const char* name;
        std::function<void(CHyperLink&)> act;
    } cases[] = {
        {"click", [](CHyperLink& l) { QTest::mouseClick(&l, Qt::LeftButton, {}, QPoint(2, 2)); }},
        {"space", [](CHyperLink& l) { QTest::keyClick(&l, Qt::Key_Space); }},
        {"return", [](CHyperLink& l) { QTest::keyClick(&l, Qt::Key_Return); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        CHyperLink link(&window, 1132);
        link.SetURL("https://support.example.org/");
        QSignalSpy clicked(&link, &CHyperLink::Clicked);
        EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 255));
        c.act(link);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], "https://support.example.org/");
        EXPECT_TRUE(link.GetVisited());
        EXPECT_EQ(link.CurrentColour(), QColor(85, 26, 139));
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked.at(0).at(0).toInt(), 1132);
    }
}

// Hover colour takes precedence over visited, and visited over normal. An invalid hover colour
// falls back to the palette's highlight, and leaving returns to the visited colour.
TEST_F(SmallControlsTest, HyperLinkColoursFollowHoverThenVisited) {
    CHyperLink link(&window);
    link.SetURL("https://x.example.org/");
    link.SetColours(QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9));
    EXPECT_EQ(link.CurrentColour(), QColor(1, 2, 3));
    link.SetVisited(true);
    EXPECT_EQ(link.CurrentColour(), QColor(4, 5, 6));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.IsHovering());
    EXPECT_EQ(link.CurrentColour(), QColor(7, 8, 9));
    // No hover colour: the palette's highlight.
    link.SetColours(QColor(1, 2, 3), QColor(4, 5, 6), QColor());
    EXPECT_EQ(link.CurrentColour(), link.palette().color(QPalette::Highlight));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.CurrentColour(), QColor(4, 5, 6));
}

// With no address, a click must open nothing. OpenURL trims the spaces around an address it passes
// on, and rejects one made only of spaces.
TEST_F(SmallControlsTest, HyperLinkWithoutAddressOpensNothing) {
    CHyperLink link(&window);
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(CHyperLink::OpenURL("   "));
    EXPECT_TRUE(CHyperLink::OpenURL(" https://y.example.org/ "));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://y.example.org/");
}

// Auto size is turned on only after the geometry and right alignment are set. The text-wide
// control must then keep the right edge at 399 (100 + 300 - 1) and stay centred near y 29 (10 + 39
// / 2).
TEST_F(SmallControlsTest, HyperLinkFitsCentredAndRightAligned) {
    CHyperLink link(&window);
    link.SetAutoSize(false);
    link.setGeometry(100, 10, 300, 40);
    link.SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    link.SetURL("https://z.example.org/");
    link.SetAutoSize(true);
    EXPECT_EQ(link.geometry().right(), 399); // right edge kept
    EXPECT_NEAR(link.geometry().center().y(), 29, 1);
}

} // namespace
