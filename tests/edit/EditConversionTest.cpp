// What the edit dialog sets reaches the conversion: each case drives the real
// dialog on an authored disc, presses OK, converts the item with the task it
// left, and looks at the written file with ffmpeg: the crop's pixels (against
// ffmpeg's own decode of the disc's VOB, cropped the same way), the zoom
// mode's bars, the brightness, and a trim chosen with the range selector
// giving that length within one frame. A PAL title crops in its own pixels.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "controls/CMyButton.h"
#include "controls/CMySelectCtrl.h"
#include "controls/CMySliderCtrl.h"
#include "convert/DiscConversion.h"
#include "edit/CCropDlg.h"
#include "fixtures/DiscManifest.h"
#include "platform/dvd/LibDvd.h"
#include "sink/MediaProbe.h"

namespace fs = std::filesystem;

namespace {

// The test's QApplication, made by main() below so that it goes before Qt's
// own statics at exit.
QApplication& App() { return *static_cast<QApplication*>(QApplication::instance()); }

std::vector<std::uint8_t> RunBytes(const std::string& cmd) {
    std::vector<std::uint8_t> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

// The luma of the picture shown at `at` s of `path`, after the ffmpeg video
// filters `filters`, scaled to 96 x 64.
std::vector<std::uint8_t> Gray(const std::string& path, double at, const std::string& filters) {
    return RunBytes("ffmpeg -v error -nostdin -ss " + std::to_string(at) + " -i '" + path +
                    "' -frames:v 1 -vf " + (filters.empty() ? "" : filters + ",") +
                    "scale=96:64,format=gray -f rawvideo - 2>/dev/null");
}

double MeanDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.empty() || a.size() != b.size()) return -1;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

double Mean(const std::vector<std::uint8_t>& a) {
    double sum = 0;
    for (std::uint8_t v : a)
        sum += v;
    return a.empty() ? -1 : sum / double(a.size());
}

std::string Crop(int left, int top, int right, int bottom) {
    return "crop=" + std::to_string(right - left) + ":" + std::to_string(bottom - top) + ":" +
           std::to_string(left) + ":" + std::to_string(top);
}

EncodeParams Mp4(int width, int height) {
    EncodeParams e{};
    e.HasVideo = 1;
    e.Width = width;
    e.Height = height;
    e.FrameRate = 0; // the title's own
    e.VideoBitRate = 4000000;
    SetName(e.VideoCodecName, "libx264");
    e.HasAudio = 1;
    e.SampleRate = 48000;
    e.Channel = 2;
    e.AudioBitRate = 128000;
    SetName(e.AudioCodecName, "aac");
    return e;
}

class EditConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        if (!manifest.Load(DiscManifest::DiscDir())) GTEST_SKIP() << "no authored discs";
        dir = fs::temp_directory_path() / ("edit_conversion_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Opens the dialog on title 0 of `name`, lets `edit` drive it, presses OK
    // and converts what the task then holds. The written file, or "".
    std::string EditAndConvert(const std::string& name, CCropDlg::Page page,
                               const EncodeParams& params,
                               const std::function<void(CCropDlg&)>& edit) {
        DvdHandle disc = MyDVDOpen(manifest.Folder(name).c_str());
        EXPECT_TRUE(disc);
        if (!disc) return {};
        task = ConvertTask{};
        task.titleLengthMs = double(manifest.Int(DiscManifest::Title(name, 0, "duration_ms")));
        task.trimLengthMs = task.titleLengthMs;
        {
            CCropDlg dialog(&task, params, page, CCropDlg::Source{disc, -1, -1});
            dialog.show();
            QCoreApplication::processEvents();
            edit(dialog);
            QTest::mouseClick(static_cast<CMyButton*>(dialog.Control(CCropDlg::IDOK)),
                              Qt::LeftButton);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
        MyDVDClose(disc);
        const fs::path out = dir / std::to_string(++conversions);
        fs::create_directories(out);
        disc_conversion::Options o;
        o.ext = ".mp4";
        o.picture = task.picture;
        auto files = disc_conversion::Convert(manifest.Folder(name),
                                              {{0, task.trimStartMs, task.trimLengthMs}}, params,
                                              out.string(), o);
        return files.size() == 1 ? files[0] : std::string();
    }

    // The disc's first VOB of title 0's title set: ffmpeg's view of the source.
    std::string Vob(const std::string& name) {
        char file[32];
        std::snprintf(file, sizeof file, "VTS_%02d_1.VOB",
                      int(manifest.Int(DiscManifest::Title(name, 0, "vts"))));
        return (fs::path(manifest.Folder(name)) / "VIDEO_TS" / file).string();
    }

    DiscManifest manifest;
    fs::path dir;
    int conversions = 0;
    ConvertTask task;
};

void TypeCrop(CCropDlg& dialog, int id, int value) {
    auto* box = static_cast<QSpinBox*>(dialog.Control(id));
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
}

void TypeRange(CCropDlg& dialog, const char* start, const char* end) {
    static_cast<QLineEdit*>(dialog.Control(CCropDlg::IDC_END))->setText(end);
    QTest::mouseClick(static_cast<CMyButton*>(dialog.Control(CCropDlg::IDC_SET_END)),
                      Qt::LeftButton);
    static_cast<QLineEdit*>(dialog.Control(CCropDlg::IDC_START))->setText(start);
    QTest::mouseClick(static_cast<CMyButton*>(dialog.Control(CCropDlg::IDC_SET_START)),
                      Qt::LeftButton);
}

// A crop typed in the dialog is the part of the source the file shows, for an
// NTSC and a PAL title, at the file's own size (a 0 x 0 profile) and in a
// fixed frame: the file's picture matches ffmpeg's crop of the VOB, not the
// neighbouring quarter.
TEST_F(EditConversionTest, CropChosenInTheDialogIsThePartConverted) {
    struct Case {
        const char* disc;
        int left, top, right, bottom;
        int profileW, profileH, fileW, fileH;
        const char* wrong; // a crop of the same size elsewhere
    };
    const Case cases[] = {
        {"ntsc", 360, 240, 720, 480, 0, 0, 360, 240, "crop=360:240:0:0"},
        {"ntsc", 0, 0, 360, 240, 640, 480, 640, 480, "crop=360:240:360:240"},
        {"pal", 0, 288, 720, 576, 0, 0, 720, 288, "crop=720:288:0:0"},
        {"pal", 360, 0, 720, 576, 0, 0, 360, 576, "crop=360:576:0:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.disc) + " " + Crop(c.left, c.top, c.right, c.bottom));
        const std::string file = EditAndConvert(c.disc, CCropDlg::CropPage,
                                                Mp4(c.profileW, c.profileH), [&](CCropDlg& d) {
                                                    TypeCrop(d, CCropDlg::IDC_LEFT, c.left);
                                                    TypeCrop(d, CCropDlg::IDC_TOP, c.top);
                                                    TypeCrop(d, CCropDlg::IDC_RIGHT, c.right);
                                                    TypeCrop(d, CCropDlg::IDC_BOTTOM, c.bottom);
                                                    TypeRange(d, "00:00:04", "00:00:06");
                                                });
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(task.picture.cropLeft, c.left);
        EXPECT_EQ(task.picture.cropBottom, c.bottom);
        probe::Result r = probe::File(file);
        ASSERT_NE(nullptr, r.Of("video"));
        EXPECT_EQ(r.Of("video")->width, c.fileW);
        EXPECT_EQ(r.Of("video")->height, c.fileH);
        const auto out = Gray(file, 1.0, "");
        const double right =
            MeanDiff(out, Gray(Vob(c.disc), 5.0, Crop(c.left, c.top, c.right, c.bottom)));
        const double wrong = MeanDiff(out, Gray(Vob(c.disc), 5.0, c.wrong));
        EXPECT_GE(right, 0);
        EXPECT_LT(right, 10) << "wrong part " << wrong;
        EXPECT_GT(wrong, right * 2) << "right part " << right;
    }
}

// "16:9" in a 720 x 480 frame leaves black bars of 37 rows at top and bottom;
// "Full Screen" fills the frame.
TEST_F(EditConversionTest, ZoomModeChosenInTheDialogPlacesThePicture) {
    struct Case {
        int row;
        bool bars;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.row);
        const std::string file =
            EditAndConvert("ntsc", CCropDlg::CropPage, Mp4(720, 480), [&](CCropDlg& d) {
                auto* zoom = static_cast<QComboBox*>(d.Control(CCropDlg::IDC_ZOOM));
                zoom->setCurrentIndex(c.row);
                emit zoom->activated(c.row);
                TypeRange(d, "00:00:02", "00:00:04");
            });
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(task.picture.aspectMode, c.row);
        const auto top = Gray(file, 1.0, "crop=720:30:0:4");
        const auto middle = Gray(file, 1.0, "crop=520:80:100:200");
        EXPECT_EQ(c.bars, Mean(top) < 30) << Mean(top);
        EXPECT_GT(Mean(middle), 50);
    }
}

// Brightness at the slider's top against the untouched picture at the same
// place and time of the source.
TEST_F(EditConversionTest, BrightnessChosenInTheDialogBrightensTheFile) {
    const std::string file =
        EditAndConvert("ntsc", CCropDlg::EffectPage, Mp4(0, 0), [](CCropDlg& d) {
            auto* slider = static_cast<CMySliderCtrl*>(d.Control(CCropDlg::IDC_BRIGHTNESS));
            QTest::mouseClick(slider, Qt::LeftButton, {},
                              QPoint(slider->width() - 1, slider->height() / 2));
            TypeRange(d, "00:00:04", "00:00:06");
        });
    ASSERT_FALSE(file.empty());
    EXPECT_GE(task.picture.lumaGain, 250);
    const double out = Mean(Gray(file, 1.0, ""));
    const double source = Mean(Gray(Vob("ntsc"), 5.0, ""));
    ASSERT_GT(source, 0);
    EXPECT_GT(out, source * 1.2) << "source " << source;
}

// A range chosen with the selector: the file holds that length within one
// frame, however the handles fall.
TEST_F(EditConversionTest, TrimChosenWithTheSelectorGivesThatLength) {
    struct Case {
        int start, end; // selector units of 1000
    };
    for (const Case& c : {Case{100, 150}, Case{0, 40}, Case{333, 377}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        const std::string file =
            EditAndConvert("ntsc", CCropDlg::TrimPage, Mp4(0, 0), [&](CCropDlg& d) {
                auto* selector = static_cast<CMySelectCtrl*>(d.Control(CCropDlg::IDC_SELECTOR));
                selector->SetFractions(c.start / 1000.0f, c.end / 1000.0f);
                emit selector->RangeChanged(CCropDlg::IDC_SELECTOR, c.start, c.end);
            });
        ASSERT_FALSE(file.empty());
        const double title = task.titleLengthMs;
        EXPECT_NEAR(task.trimStartMs, title * c.start / 1000, 1);
        EXPECT_NEAR(task.trimLengthMs, title * (c.end - c.start) / 1000, 2);
        const std::string frames =
            probe::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                       "stream=nb_read_frames -of csv=p=0 '" +
                       file + "' 2>/dev/null");
        const double seconds = std::atof(frames.c_str()) * 1001.0 / 30000.0;
        EXPECT_NEAR(seconds * 1000, task.trimLengthMs, 1000.0 * 1001 / 30000 + 0.5)
            << frames << " frames";
    }
}

} // namespace

// One QApplication for all tests, alive while they run and gone before exit.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
