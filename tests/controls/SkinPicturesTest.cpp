// The committed skin holds every picture the windows name, in the forms they
// name them, at 100 % and 200 %; lookup ignores case; a missing picture is
// a null pixmap and a trace line, never a crash.
#include <QPixmap>
#include <gtest/gtest.h>

#include "SkinTestFolder.h"
#include "controls/SkinPictures.h"

namespace {

// Each test starts from the committed skin. Tests that build a SkinTestFolder switch to it for
// that object's life, and its destructor switches back.
class SkinPicturesTest : public ::testing::Test {
protected:
    void SetUp() override { SkinPictures::SetFolder(skintest::CommittedSkin()); }
};

// Every picture reference of the windows, written as they write them.
const char* const kNamedPictures[] = {
    ".//skin//starup.jpg", ".\\skin\\maindlg.png", ".\\skin\\addfile.png", ".\\skin\\effect.png",
    ".\\skin\\crop.png", ".\\skin\\trim.png", ".\\skin\\Preferences.png", ".\\skin\\play.png",
    ".\\skin\\pause.png", ".\\skin\\stop.png", ".\\skin\\snap.png", ".\\skin\\open.png",
    ".\\skin\\back.png", ".\\skin\\next.png", ".\\skin\\settings.png", ".\\skin\\browse.png",
    ".\\skin\\openfolder.png", ".\\skin\\star.png", ".\\skin\\min.png", ".\\skin\\file.png",
    ".\\skin\\edit.png", ".\\skin\\clip.png", ".\\skin\\option.png", ".\\skin\\help.png",
    ".\\skin\\sliderbk_main1.png", ".\\skin\\sliderbk_main2.png", ".\\skin\\thumb.png",
    ".\\skin\\getting started.bmp", ".\\skin\\video.bmp", ".\\skin\\ok2.png", ".\\skin\\cancel.png",
    ".\\skin\\close.png", ".\\skin\\ProferencesDlg.png", ".\\skin\\generalbk.png",
    ".\\skin\\optionsbk.png", ".\\skin\\general.png", ".\\skin\\options.png", ".\\skin\\browse2.png",
    ".\\skin\\open2.png", ".\\skin\\propertiesbk.png", ".\\skin\\aboutdlg.png",
    ".\\skin\\converterok_bg.png", ".\\skin\\setdlgbk.png", ".\\skin\\delete.png",
    ".\\skin\\default.png", ".\\skin\\save as.png", ".\\skin\\convertingbk.png",
    ".\\skin\\Pause2.png", ".\\skin\\continue2.png", ".\\skin\\Cancel.png", ".\\skin\\progress1.png",
    ".\\skin\\progress2.png", ".\\skin\\cropbk.png", ".\\skin\\ok.png", ".\\skin\\reset.png",
    ".\\skin\\crop2.png", ".\\skin\\trim2.png", ".\\skin\\effect2.png", ".\\skin\\nextframe.png",
    ".\\skin\\makein.png", ".\\skin\\makeout.png", ".\\skin\\sliderbk1.png", ".\\skin\\sliderbk2.png",
    ".\\skin\\sliderbk_crop1.png", ".\\skin\\sliderbk_crop2.png", ".\\skin\\select.png",
    ".\\skin\\kuang-2.png", ".\\skin\\bg2-2.png",
};

// Every reference must load at both scales. ASSERT ends the test at the first failure, and
// SCOPED_TRACE names the reference that failed.
TEST_F(SkinPicturesTest, EveryNamedPictureLoadsAtOneAndTwoTimes) {
    for (const char* name : kNamedPictures) {
        SCOPED_TRACE(name);
        const QPixmap once = SkinPictures::Load(QString::fromUtf8(name), 1.0);
        ASSERT_FALSE(once.isNull());
        const QPixmap twice = SkinPictures::Load(QString::fromUtf8(name), 2.0);
        ASSERT_FALSE(twice.isNull());
        // The @2x picture has twice the pixels and the same logical size.
        EXPECT_EQ(twice.devicePixelRatio(), 2.0);
        // A picture of 436 x 35 at 100 % must therefore come back as 872 x 70 device pixels at 200
        // %.
        EXPECT_EQ(twice.size(), once.size() * 2);
        // Layout code measures with LogicalSize, so equal results here keep positions the same at
        // either scale.
        EXPECT_EQ(SkinPictures::LogicalSize(twice), SkinPictures::LogicalSize(once));
    }
}

// A non-empty Resolve result is required, so each spelling must be found. Comparing it with the
// sameAs spelling's result shows that both name the same file.
TEST_F(SkinPicturesTest, NamesDifferingOnlyInCaseAreOnePicture) {
    const struct {
        const char* asked;
        const char* sameAs;
    } cases[] = {
        {"Cancel.png", "cancel.png"},
        {"CANCEL.PNG", "cancel.png"},
        {"preferences.png", "Preferences.png"},
        {"pause2.png", "Pause2.png"},
        {"Getting Started.BMP", "getting started.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const QString resolved = SkinPictures::Resolve(QString::fromUtf8(c.asked));
        ASSERT_FALSE(resolved.isEmpty());
        EXPECT_EQ(resolved, SkinPictures::Resolve(QString::fromUtf8(c.sameAs)));
    }
}

// The leading folders come off in backslash, doubled-slash or single-slash form. A space inside
// the name is kept, and a bare name or an empty reference comes back unchanged.
TEST_F(SkinPicturesTest, BareNameTakesAnyPathForm) {
    const struct {
        const char* reference;
        const char* bare;
    } cases[] = {
        {".\\skin\\cancel.png", "cancel.png"},
        {".//skin//starup.jpg", "starup.jpg"},
        {"skin/save as.png", "save as.png"},
        {"ok2.png", "ok2.png"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkinPictures::BareName(QString::fromUtf8(c.reference)), QString::fromUtf8(c.bare))
            << c.reference;
}

// Stderr is captured only around the Load call. QtTestMain turns the trace on, so the missing name
// should appear in it. Load's scale argument is left at its default.
TEST_F(SkinPicturesTest, MissingPictureIsNullAndNamedInTheTrace) {
    testing::internal::CaptureStderr();
    const QPixmap missing = SkinPictures::Load("no such picture.png");
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(missing.isNull());
    EXPECT_NE(trace.find("no such picture.png"), std::string::npos) << trace;
}

// The folder object makes its temporary directory the skin folder, so broken.png is looked up
// there. Its contents cannot be read as a picture, and the test expects a null pixmap and the name
// in the trace.
TEST_F(SkinPicturesTest, UnreadablePictureIsNullAndNamedInTheTrace) {
    skintest::SkinTestFolder folder;
    QFile broken(folder.Path() + "/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\nnot really");
    broken.close();
    testing::internal::CaptureStderr();
    const QPixmap pixmap = SkinPictures::Load("broken.png");
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(pixmap.isNull());
    EXPECT_NE(trace.find("broken.png"), std::string::npos) << trace;
}

TEST_F(SkinPicturesTest, OneTimesPictureServesWhenNoTwinExists) {
    skintest::SkinTestFolder folder; // holds no @2x pictures
    const QPixmap pixmap = SkinPictures::Load("strip.png", 2.0);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.devicePixelRatio(), 1.0);
    EXPECT_EQ(SkinPictures::LogicalSize(pixmap), QSize(436, 35));
}

// The surface is 200 x 100 device pixels at ratio 2. The logical square (10, 20, 5 x 5) therefore
// covers device pixels (20, 40) through (29, 49).
TEST_F(SkinPicturesTest, CopyAreaKeepsLogicalPlaceAtTwoTimes) {
    QPixmap surface(QSize(100, 50) * 2);
    surface.setDevicePixelRatio(2.0);
    surface.fill(Qt::white);
    {
        QPainter painter(&surface);
        painter.fillRect(QRect(10, 20, 5, 5), Qt::red); // logical coordinates
    }
    const QPixmap part = SkinPictures::CopyArea(surface, QRect(10, 20, 5, 5));
    EXPECT_EQ(SkinPictures::LogicalSize(part), QSize(5, 5));
    EXPECT_EQ(part.toImage().pixelColor(0, 0), QColor(Qt::red));
    // The copy must take device pixels, 10 x 10 here, so the image pixel (9, 9) is still inside
    // the red square. A copy made at ratio 1 would be only 5 x 5.
    EXPECT_EQ(part.toImage().pixelColor(9, 9), QColor(Qt::red));
    // A null source gives a null result.
    EXPECT_TRUE(SkinPictures::CopyArea(QPixmap(), QRect(0, 0, 5, 5)).isNull());
}

} // namespace
