// The output settings dialog driven headless (QT_QPA_PLATFORM=offscreen): on a
// small catalogue of its own for the edge cases of filling, selecting, "Ok",
// "Default" and "Cancel"; through the main window's "Settings" button for the
// hand-back into the current profile; and once into a converted file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <functional>

#include "WindowTestRig.h"
#include "app/CMyConverDlg.h"
#include "app/CSettingsDlg.h"
#include "app/ProfileBox.h"
#include "app/WindowDialogs.h"
#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "convert/DiscConversion.h"
#include "fixtures/DiscManifest.h"
#include "profiles/ChoiceList.h"
#include "profiles/ProfileCatalogue.h"
#include "sink/MediaProbe.h"

namespace fs = std::filesystem;
using Dlg = CSettingsDlg;

namespace {

// Index 0: no video encoder (video off) but video lists; 1: H.264 with
// "Same as source" rows; 2: a frame rate its list does not label; 3: H.263.
constexpr const char* kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Formats>
  <Profile>
    <ProfileName value="Sound only"/><FormatExt value=".m4a"/>
    <Width value="0"/><Height value="0"/><FrameRate value="0"/><VideoBitRate value="0"/>
    <AudioCodecName value="aac"/><SampleRate value="44100"/><AudioBitRate value="128000"/><Channel value="2"/>
    <Resolutions value="320*240,640*480"/><FrameRates value="25000$25 fps"/>
    <VideoCodecs value="libx264$H.264"/><VideoBitRates value="800000$800 kbps"/>
    <SampleRates value="44100$44.1 kHz,48000$48 kHz"/><Channels value="1$Mono,2$Stereo"/>
    <AudioCodecs value="aac$AAC"/><AudioBitRates value="128000$128 kbps,160000$160 kbps"/>
  </Profile>
  <Profile>
    <ProfileName value="H.264"/><FormatExt value=".mp4"/>
    <VideoCodecName value="libx264"/><Width value="720"/><Height value="480"/>
    <FrameRate value="29970"/><VideoBitRate value="1500000"/>
    <AudioCodecName value="aac"/><SampleRate value="48000"/><AudioBitRate value="160000"/><Channel value="2"/>
    <Resolutions value="0*0$Same as source,320*240,640*480,720*480,720*576"/>
    <FrameRates value="0$Same as source,12000$12 fps,25000$25 fps,29970$29.97 fps"/>
    <VideoCodecs value="libx264$H.264 / AVC,mpeg4$MPEG-4 Part 2,mpeg1video$MPEG-1"/>
    <VideoBitRates value="800000$800 kbps,1500000$1500 kbps"/>
    <SampleRates value="22050$22 kHz,44100$44.1 kHz,48000$48 kHz"/>
    <Channels value="1$Mono,2$Stereo,6$5.1"/>
    <AudioCodecs value="aac$AAC,libopus$Opus,libmp3lame$MP3"/>
    <AudioBitRates value="128000$128 kbps,160000$160 kbps"/>
  </Profile>
  <Profile>
    <ProfileName value="Odd rate"/><FormatExt value=".mp4"/>
    <VideoCodecName value="libx264"/><Width value="640"/><Height value="480"/>
    <FrameRate value="12345"/><VideoBitRate value="800000"/>
    <AudioCodecName value="aac"/><SampleRate value="48000"/><AudioBitRate value="128000"/><Channel value="2"/>
    <Resolutions value="640*480"/><FrameRates value="25000$25 fps,29970$29.97 fps"/>
    <VideoCodecs value="libx264$H.264"/><VideoBitRates value="800000$800 kbps"/>
    <SampleRates value="48000$48 kHz"/><Channels value="2$Stereo"/>
    <AudioCodecs value="aac$AAC"/><AudioBitRates value="128000$128 kbps"/>
  </Profile>
  <Profile>
    <ProfileName value="H.263"/><FormatExt value=".3gp"/>
    <VideoCodecName value="h263"/><Width value="176"/><Height value="144"/>
    <FrameRate value="15000"/><VideoBitRate value="128000"/>
    <AudioCodecName value="aac"/><SampleRate value="22050"/><AudioBitRate value="32000"/><Channel value="1"/>
    <Resolutions value="128*96,176*144,352*288"/><FrameRates value="15000$15 fps"/>
    <VideoCodecs value="h263$H.263"/><VideoBitRates value="128000$128 kbps"/>
    <SampleRates value="22050$22 kHz"/><Channels value="1$Mono"/>
    <AudioCodecs value="aac$AAC"/><AudioBitRates value="32000$32 kbps"/>
  </Profile>
</Formats>
)";

// Tests the settings dialog against expected texts and stored values. The SettingsDialog fixture
// writes its catalogue into a temporary folder and loads it. Open then builds and shows a
// CSettingsDlg for one entry, and Pick, Type and Click drive its combo boxes and skin buttons
// through QTest. Tests read the reported texts from env.messages and the outcome from result(),
// isVisible() and Edited(). The SettingsFromTheWindow fixture instead runs the window's Settings
// command, queuing a zero-delay timer first so that the modal dialog can be worked from inside its
// own event loop. main creates the QApplication before any test runs.
const char* const kResolutionError = "Resolution Error\r\n";
// Both texts are compared whole against env.messages. The resolution text includes its trailing
// carriage return and line feed, so it must stay byte for byte as the dialog writes it.
// kErrorParam is what Ok reports for a combination the encoders refuse or for a box with no row
// selected.
const char* const kErrorParam = "error param";

// Gives each test a freshly written catalogue and a dialog factory. Members are built in
// declaration order, so the environment and the data-directory variable exist before SetUp or any
// dialog runs.
class SettingsDialog : public ::testing::Test {
protected:
    // The ofstream temporary is flushed and closed at the end of its full expression, so Load
    // reads the whole file. A fatal failure here skips the test body instead of running it on an
    // empty catalogue.
    void SetUp() override {
        const fs::path xml = folder.path() / "Format.xml";
        std::ofstream(xml) << kCatalogue;
        ASSERT_TRUE(catalogue.Load(xml));
    }

    // The failed lookup is only an EXPECT because ASSERT macros can be used only in functions
    // returning void.
    OutputProfile Entry(int index) const {
        OutputProfile p = EmptyProfile();
        EXPECT_TRUE(catalogue.FindByIndex(index, p));
        return p;
    }
    // Opening by index goes through Entry. The other overload lets a test alter the profile first,
    // for example zeroing sizes or setting a stray Index.
    std::unique_ptr<Dlg> Open(int index) { return Open(Entry(index)); }
    // The dialog is shown before it is returned, so later isVisible checks tell whether Ok, Cancel
    // or Close has closed it.
    std::unique_ptr<Dlg> Open(const OutputProfile& profile) {
        auto dlg = std::make_unique<Dlg>(catalogue, profile);
        dlg->show();
        return dlg;
    }
    // For the editable resolution box this is the edit text. For the other boxes it is empty while
    // no row is selected.
    static QString Text(Dlg& dlg, int id) { return dlg.Box(id)->currentText(); }
    // Selects by exact label, not by value. A missing label fails the test with the label printed,
    // but the ASSERT only leaves this helper, so the caller carries on.
    static void Pick(Dlg& dlg, int id, const QString& label) {
        QComboBox* box = dlg.Box(id);
        const int row = box->findText(label, Qt::MatchExactly);
        ASSERT_GE(row, 0) << label.toStdString();
        box->setCurrentIndex(row);
    }
    // Clears the line edit and then types key by key, so the text arrives as user input. This
    // works only because the resolution box is editable and therefore has a lineEdit.
    static void Type(Dlg& dlg, const QString& text) {
        QComboBox* box = dlg.Box(Dlg::IDC_RESOLUTION);
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), text);
    }
    // The cast confirms that the id names a skin button. QTest then clicks at the button's centre
    // with the left button.
    static void Click(Dlg& dlg, int id) {
        auto* button = qobject_cast<CMyButton*>(dlg.Control(id));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Declared first, so it is destroyed last, after the catalogue and the temporary folder.
    WindowTestEnvironment env;
    ScopedEnv skin{"DVDCONV_DATA_DIR", SourceDir().string()}; // the skin of the source tree
    TempFolder folder;
    ProfileCatalogue catalogue;
};

// The four video and four audio boxes, for tests that check every box of one kind.
constexpr int kVideoBoxes[] = {Dlg::IDC_RESOLUTION, Dlg::IDC_FRAMERATE, Dlg::IDC_VIDEOCODEC,
                               Dlg::IDC_VIDEOBITRATE};
constexpr int kAudioBoxes[] = {Dlg::IDC_SAMPLERATE, Dlg::IDC_CHANNELS, Dlg::IDC_AUDIOCODEC,
                               Dlg::IDC_AUDIOBITRATE};

// Profile 1's frame-rate list appears as labels in catalogue order. Each box selects the row whose
// value matches the profile, so FrameRate 29970 selects "29.97 fps". The size row 720*480 has no
// $label, so its text is the value itself.
TEST_F(SettingsDialog, BoxesShowTheListsLabelsAndTheCurrentValuesSelected) {
    auto dlg = Open(1);
    EXPECT_EQ(QStringList({"Same as source", "12 fps", "25 fps", "29.97 fps"}),
              [&] {
                  QStringList rows;
                  for (int i = 0; i < dlg->Box(Dlg::IDC_FRAMERATE)->count(); ++i)
                      rows << dlg->Box(Dlg::IDC_FRAMERATE)->itemText(i);
                  return rows;
              }());
    EXPECT_EQ("720*480", Text(*dlg, Dlg::IDC_RESOLUTION));
    EXPECT_EQ("29.97 fps", Text(*dlg, Dlg::IDC_FRAMERATE));
    EXPECT_EQ("H.264 / AVC", Text(*dlg, Dlg::IDC_VIDEOCODEC));
    EXPECT_EQ("1500 kbps", Text(*dlg, Dlg::IDC_VIDEOBITRATE));
    EXPECT_EQ("48 kHz", Text(*dlg, Dlg::IDC_SAMPLERATE));
    EXPECT_EQ("Stereo", Text(*dlg, Dlg::IDC_CHANNELS));
    EXPECT_EQ("AAC", Text(*dlg, Dlg::IDC_AUDIOCODEC));
    EXPECT_EQ("160 kbps", Text(*dlg, Dlg::IDC_AUDIOBITRATE));
    // Only the resolution box takes free text, which Type relies on.
    EXPECT_TRUE(dlg->Box(Dlg::IDC_RESOLUTION)->isEditable());
}

// Profile 0 names no video encoder, so HasVideo is 0. Its video lists still fill the boxes, but no
// row is picked. Ok accepts even though the resolution text is empty, which profile 1 would
// refuse, and it leaves Width at 0.
TEST_F(SettingsDialog, VideoOffLeavesVideoBoxesFilledButUnselectedAndOkIgnoresThem) {
    auto dlg = Open(0);
    // Guards the premise: if this entry had video, the checks below would test something else.
    ASSERT_EQ(0, dlg->Edited().EncodeParams.HasVideo);
    for (int id : kVideoBoxes) {
        EXPECT_GT(dlg->Box(id)->count(), 0) << id;
        EXPECT_EQ(-1, dlg->Box(id)->currentIndex()) << id;
    }
    EXPECT_TRUE(Text(*dlg, Dlg::IDC_RESOLUTION).isEmpty());
    for (int id : kAudioBoxes) EXPECT_GE(dlg->Box(id)->currentIndex(), 0) << id;
    Pick(*dlg, Dlg::IDC_SAMPLERATE, "48 kHz");
    Click(*dlg, Dlg::IDC_OK);
    EXPECT_TRUE(env.messages.empty());
    EXPECT_EQ(QDialog::Accepted, dlg->result());
    EXPECT_EQ(48000, dlg->Edited().EncodeParams.SampleRate);
    EXPECT_EQ(0, dlg->Edited().EncodeParams.Width);
}

// 640*360 is not a row of profile 1's list, yet Ok stores the typed numbers as width and height.
TEST_F(SettingsDialog, ATypedSizeIsTakenEvenWithoutARow) {
    auto dlg = Open(1);
    Type(*dlg, "640*360");
    Click(*dlg, Dlg::IDC_OK);
    EXPECT_TRUE(env.messages.empty());
    EXPECT_EQ(QDialog::Accepted, dlg->result());
    EXPECT_EQ(640, dlg->Edited().EncodeParams.Width);
    EXPECT_EQ(360, dlg->Edited().EncodeParams.Height);
}

// Sizes "Ok" reads and refuses. Refused beyond the plain "%d*%d" reading: a
// side of 0 or below or above 4096, 0*0 where the list has no "Same as
// source", and sizes the chosen encoder cannot open.
TEST_F(SettingsDialog, SizesAreReadAsWidthStarHeightAndMustSuitTheEncoder) {
    // width and height are what Ok should store. For refused cases they are unused, and the check
    // becomes that Width stays as the profile had it.
    struct Case {
        int profile;
        const char* text;
        int width, height; // 0, 0 with refused
        bool refused;
    };
    // The cases pair up at the limits: 4096*2160 is accepted and 4098*2304 refused. 99999*99999
    // gets through the scan but not the range. 0*0 passes only where the list has a "Same as
    // source" row.
    const Case cases[] = {
        {1, "640*360", 640, 360, false},
        {1, " 640* 360", 640, 360, false},  // white space before each number
        {1, "352*288 pixels", 352, 288, false}, // what follows the second number is ignored
        {1, "4096*2160", 4096, 2160, false},
        {1, "Same as source", 0, 0, false},  // the row's label stands for 0*0
        {1, "0*0", 0, 0, false},
        {1, "640 * 360", 0, 0, true},        // space before the star
        {1, "640x360", 0, 0, true},
        {1, "", 0, 0, true},
        {1, "*360", 0, 0, true},
        {1, "640*", 0, 0, true},
        {1, "99999*99999", 0, 0, true},
        {1, "4098*2304", 0, 0, true},
        {1, "-640*360", 0, 0, true},
        {1, "0*480", 0, 0, true},
        {1, "641*480", 0, 0, true},          // H.264 4:2:0 needs even sides
        {2, "0*0", 0, 0, true},              // no "Same as source" row in that list
        {3, "640*360", 0, 0, true},          // H.263 has a few fixed sizes
        {3, "352*288", 352, 288, false},
    };
    // Each case starts with cleared messages and a fresh dialog, so an earlier refusal's text
    // cannot satisfy a later expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in profile " + std::to_string(c.profile));
        env.messages.clear();
        OutputProfile profile = Entry(c.profile);
        auto dlg = Open(profile);
        // Profile 2's frame rate 12345 has no row and would make Ok report error param first.
        // Picking 25 fps leaves the size as the only thing under test.
        if (c.profile == 2) Pick(*dlg, Dlg::IDC_FRAMERATE, "25 fps");
        Type(*dlg, QString::fromUtf8(c.text));
        Click(*dlg, Dlg::IDC_OK);
        // A refusal reports exactly one Resolution Error, keeps the dialog open and leaves Width
        // in Edited() as it was.
        if (c.refused) {
            EXPECT_EQ(std::vector<std::string>{kResolutionError}, env.messages);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(profile.EncodeParams.Width, dlg->Edited().EncodeParams.Width);
        } else {
            EXPECT_TRUE(env.messages.empty());
            EXPECT_EQ(QDialog::Accepted, dlg->result());
            EXPECT_EQ(c.width, dlg->Edited().EncodeParams.Width);
            EXPECT_EQ(c.height, dlg->Edited().EncodeParams.Height);
        }
    }
}

// The cases are those of a formatted %d*%d read. %d skips leading white space, the tab included,
// and takes a sign, so "+576" reads 576. The star must follow the first digits directly, and
// letters yield no number.
TEST_F(SettingsDialog, ReadResolutionFollowsAFormattedScan) {
    int w = -1, h = -1;
    EXPECT_TRUE(Dlg::ReadResolution("\t720*+576", w, h));
    EXPECT_EQ(720, w);
    EXPECT_EQ(576, h);
    EXPECT_FALSE(Dlg::ReadResolution("720 *576", w, h));
    EXPECT_FALSE(Dlg::ReadResolution("a*b", w, h));
    EXPECT_TRUE(Dlg::ReadResolution("99999999999*1", w, h)); // clamped, refused later by range
    EXPECT_EQ(INT32_MAX, w);
}

// With width, height and frame rate all 0, both boxes select their "Same as source" row. Ok maps
// that label back to 0 instead of scanning the label text as a size.
TEST_F(SettingsDialog, SameAsSourceShowsItsLabelAndMapsBackToZero) {
    OutputProfile profile = Entry(1);
    profile.EncodeParams.Width = profile.EncodeParams.Height = profile.EncodeParams.FrameRate = 0;
    auto dlg = Open(profile);
    EXPECT_EQ("Same as source", Text(*dlg, Dlg::IDC_RESOLUTION));
    EXPECT_EQ("Same as source", Text(*dlg, Dlg::IDC_FRAMERATE));
    Click(*dlg, Dlg::IDC_OK);
    EXPECT_TRUE(env.messages.empty());
    EXPECT_EQ(QDialog::Accepted, dlg->result());
    EXPECT_EQ(0, dlg->Edited().EncodeParams.Width);
    EXPECT_EQ(0, dlg->Edited().EncodeParams.Height);
    EXPECT_EQ(0, dlg->Edited().EncodeParams.FrameRate);
}

// Each pick is by label, and Edited() receives the value before the $ in that row: 25 fps becomes
// 25000, MPEG-4 Part 2 becomes mpeg4 and MP3 becomes libmp3lame.
TEST_F(SettingsDialog, LabelledChoicesStoreTheirValues) {
    auto dlg = Open(1);
    Pick(*dlg, Dlg::IDC_FRAMERATE, "25 fps");
    Pick(*dlg, Dlg::IDC_VIDEOCODEC, "MPEG-4 Part 2");
    Pick(*dlg, Dlg::IDC_VIDEOBITRATE, "800 kbps");
    Pick(*dlg, Dlg::IDC_SAMPLERATE, "44.1 kHz");
    Pick(*dlg, Dlg::IDC_CHANNELS, "Mono");
    Pick(*dlg, Dlg::IDC_AUDIOCODEC, "MP3");
    Pick(*dlg, Dlg::IDC_AUDIOBITRATE, "128 kbps");
    Click(*dlg, Dlg::IDC_OK);
    // If Ok was refused, Edited() would still hold the old values. The streamed front() is
    // evaluated only when the assertion fails, so it never reads an empty vector.
    ASSERT_TRUE(env.messages.empty()) << env.messages.front();
    const EncodeParams& e = dlg->Edited().EncodeParams;
    EXPECT_EQ(25000, e.FrameRate);
    EXPECT_STREQ("mpeg4", e.VideoCodecName);
    EXPECT_EQ(800000, e.VideoBitRate);
    EXPECT_EQ(44100, e.SampleRate);
    EXPECT_EQ(1, e.Channel);
    EXPECT_STREQ("libmp3lame", e.AudioCodecName);
    EXPECT_EQ(128000, e.AudioBitRate);
}

// Settings the chosen encoders refuse are "error param", so a confirmed
// profile always opens its encoders.
TEST_F(SettingsDialog, CombinationsTheEncodersRefuseAreErrorParam) {
    // Each case makes two picks, label in box and then label2 in box2, so that together they form
    // one refused combination.
    struct Case {
        const char* what;
        int box;
        const char* label;
        int box2;
        const char* label2;
    };
    const Case cases[] = {
        {"MPEG-1 at 12 fps", Dlg::IDC_VIDEOCODEC, "MPEG-1", Dlg::IDC_FRAMERATE, "12 fps"},
        {"Opus at 44.1 kHz", Dlg::IDC_AUDIOCODEC, "Opus", Dlg::IDC_SAMPLERATE, "44.1 kHz"},
        {"MP3 in 5.1", Dlg::IDC_AUDIOCODEC, "MP3", Dlg::IDC_CHANNELS, "5.1"},
    };
    // Each combination is made on a fresh profile-1 dialog. Ok must report exactly one error param
    // and leave the dialog open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.messages.clear();
        auto dlg = Open(1);
        Pick(*dlg, c.box, c.label);
        Pick(*dlg, c.box2, c.label2);
        Click(*dlg, Dlg::IDC_OK);
        EXPECT_EQ(std::vector<std::string>{kErrorParam}, env.messages);
        EXPECT_TRUE(dlg->isVisible());
    }
}

// Profile 2's frame rate 12345 matches no labelled row, so the box stays at -1 with empty text. Ok
// refuses with error param until a row is picked, after which that row's value 29970 is stored.
TEST_F(SettingsDialog, AValueWithoutALabelSelectsNoRowAndOkAsksForOne) {
    auto dlg = Open(2);
    EXPECT_EQ(-1, dlg->Box(Dlg::IDC_FRAMERATE)->currentIndex());
    EXPECT_TRUE(Text(*dlg, Dlg::IDC_FRAMERATE).isEmpty());
    Click(*dlg, Dlg::IDC_OK);
    EXPECT_EQ(std::vector<std::string>{kErrorParam}, env.messages);
    EXPECT_TRUE(dlg->isVisible());
    Pick(*dlg, Dlg::IDC_FRAMERATE, "29.97 fps");
    Click(*dlg, Dlg::IDC_OK);
    EXPECT_EQ(QDialog::Accepted, dlg->result());
    EXPECT_EQ(29970, dlg->Edited().EncodeParams.FrameRate);
}

// The search starts at row 1 and wraps to row 0, matching the start of each label without regard
// to case. The first hit is selected and its row returned. With rows "25 fps" and "25 fps (PAL)",
// the text "25 fps" finds row 1 before row 0.
TEST_F(SettingsDialog, PrefixSearchStartsAtTheSecondRowAndIgnoresCase) {
    QComboBox box;
    box.addItems({"25 fps", "25 fps (PAL)", "29.97 fps"});
    EXPECT_EQ(1, Dlg::SelectByPrefix(&box, "25 fps")); // the second row matches first
    EXPECT_EQ(1, Dlg::SelectByPrefix(&box, "25 FPS"));
    EXPECT_EQ(2, Dlg::SelectByPrefix(&box, "29.97 FPS"));
    EXPECT_EQ(1, Dlg::SelectByPrefix(&box, "25 fps ("));
    EXPECT_EQ(-1, Dlg::SelectByPrefix(&box, "30"));
    // The box held row 1 from the earlier hits, so a miss also clears the selection.
    EXPECT_EQ(-1, box.currentIndex());
    // Empty text matches no row, though every label starts with it.
    EXPECT_EQ(-1, Dlg::SelectByPrefix(&box, "")); // a value without a label: no row
    QComboBox one;
    one.addItem("Stereo");
    EXPECT_EQ(0, Dlg::SelectByPrefix(&one, "stereo")); // wraps around to the first row
}

// Default looks up the profile's Index in the catalogue and refills every box from that entry,
// discarding typed and picked values. It also writes the entry into Edited(), so 800000 goes back
// to 1500000. The dialog stays open.
TEST_F(SettingsDialog, DefaultRestoresTheCataloguesValues) {
    OutputProfile edited = Entry(1);
    edited.EncodeParams.VideoBitRate = 800000; // as an earlier "Ok" left it
    auto dlg = Open(edited);
    EXPECT_EQ("800 kbps", Text(*dlg, Dlg::IDC_VIDEOBITRATE));
    Type(*dlg, "320*240");
    Pick(*dlg, Dlg::IDC_FRAMERATE, "25 fps");
    Pick(*dlg, Dlg::IDC_CHANNELS, "Mono");
    Click(*dlg, Dlg::IDC_DEFAULT);
    EXPECT_TRUE(env.messages.empty());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ("720*480", Text(*dlg, Dlg::IDC_RESOLUTION));
    EXPECT_EQ("29.97 fps", Text(*dlg, Dlg::IDC_FRAMERATE));
    EXPECT_EQ("1500 kbps", Text(*dlg, Dlg::IDC_VIDEOBITRATE));
    EXPECT_EQ("Stereo", Text(*dlg, Dlg::IDC_CHANNELS));
    EXPECT_EQ(1500000, dlg->Edited().EncodeParams.VideoBitRate);
}

// Index 9 is past the catalogue's four entries, so Default reports its lookup text and leaves both
// the boxes and Edited() untouched.
TEST_F(SettingsDialog, DefaultForAnEntryTheCatalogueLacksChangesNothing) {
    OutputProfile stray = Entry(1);
    stray.Index = 9;
    stray.EncodeParams.VideoBitRate = 800000;
    auto dlg = Open(stray);
    Pick(*dlg, Dlg::IDC_CHANNELS, "Mono");
    Click(*dlg, Dlg::IDC_DEFAULT);
    EXPECT_EQ(std::vector<std::string>{"Cann`t get format"}, env.messages);
    EXPECT_EQ("Mono", Text(*dlg, Dlg::IDC_CHANNELS));
    EXPECT_EQ(800000, dlg->Edited().EncodeParams.VideoBitRate);
}

TEST_F(SettingsDialog, CancelAndCloseLeaveWithoutOk) {
    // The int() casts give both ids one type, so the braced list can be iterated. Each button
    // hides the dialog with Rejected.
    for (int button : {int(Dlg::IDC_CANCEL), int(Dlg::IDC_CLOSE)}) {
        auto dlg = Open(1);
        Click(*dlg, button);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(QDialog::Rejected, dlg->result());
    }
}

// Positions, sizes and pictures come from the skin in the data directory. IDC_DEL and IDC_SAVEAS
// carry pictures but are hidden. The hidden preset box lists all four entries with the opened one
// selected, and changing its row leaves Edited() alone, so Width stays at H.263's 176.
TEST_F(SettingsDialog, SkinButtonsAndHiddenPresetControls) {
    auto dlg = Open(3);
    EXPECT_EQ(QSize(576, 440), dlg->size());
    struct Place {
        int id;
        QPoint at;
        bool shown;
    };
    for (const Place& p : {Place{Dlg::IDC_DEFAULT, {100, 400}, true}, Place{Dlg::IDC_OK, {405, 400}, true},
                           Place{Dlg::IDC_CANCEL, {489, 400}, true}, Place{Dlg::IDC_CLOSE, {550, 8}, true},
                           Place{Dlg::IDC_DEL, {237, 400}, false}, Place{Dlg::IDC_SAVEAS, {437, 45}, false}}) {
        auto* button = qobject_cast<CMyButton*>(dlg->Control(p.id));
        ASSERT_TRUE(button) << p.id;
        EXPECT_TRUE(button->HasPicture()) << p.id;
        EXPECT_EQ(p.at, button->pos()) << p.id;
        EXPECT_EQ(p.shown, button->isVisible()) << p.id;
    }
    QComboBox* preset = dlg->Box(Dlg::IDC_PRESET);
    EXPECT_FALSE(preset->isVisible());
    EXPECT_EQ(4, preset->count());
    EXPECT_EQ("H.263", preset->currentText());
    preset->setCurrentIndex(0); // does nothing
    EXPECT_EQ(176, dlg->Edited().EncodeParams.Width);
    auto* title = qobject_cast<CMyStatic*>(dlg->Control(Dlg::IDC_TITLESTRIP));
    ASSERT_TRUE(title);
    EXPECT_EQ("Settings", title->Text());
    EXPECT_TRUE(dlg->IsDraggable());
}

// With an empty catalogue every box stays empty, even though the profile passed in has values.
TEST_F(SettingsDialog, AnEmptyCatalogueLeavesTheBoxesEmpty) {
    ProfileCatalogue empty;
    Dlg dlg(empty, Entry(1));
    for (int id : kVideoBoxes) EXPECT_EQ(0, dlg.Box(id)->count());
    for (int id : kAudioBoxes) EXPECT_EQ(0, dlg.Box(id)->count());
}

// -- through the main window

// The real dialogs, but a conversion only recorded.
class RecordingConversion : public WindowDialogs {
public:
    using WindowDialogs::WindowDialogs;
    // Records the request instead of converting, so a test can later run the conversion itself on
    // the recorded params.
    void Convert(const ConversionRequest& request) override { conversions.push_back(request); }
    // Requests in the order Convert was called.
    std::vector<ConversionRequest> conversions;
};

// Answers what the window hands over, as a test's stand-in dialog.
class EditingDialogs : public RecordingDialogs {
public:
    // Shows nothing. It sets the bit rate to 123000 and Index to newIndex and reports Ok, so the
    // window's handling of the returned profile is tested apart from the dialog.
    bool OutputSettings(const ProfileCatalogue&, OutputProfile& profile) override {
        profile.EncodeParams.VideoBitRate = 123000;
        profile.Index = newIndex;
        return true;
    }
    // 1 is an entry the window's catalogue has; a test sets 99 to name one it lacks.
    int newIndex = 1;
};

class SettingsFromTheWindow : public ::testing::Test {
protected:
    // Wires the window to the scripted chooser, the given dialogs and the source tree's Format.xml
    // and Set.xml, and shows it before any command runs.
    std::unique_ptr<CMyConverDlg> Make(IMainWindowDialogs* dialogs) {
        CMyConverDlg::Services services;
        services.chooser = &chooser;
        services.dialogs = dialogs;
        services.formatXml = SourceDir() / "Format.xml";
        services.setXml = SourceDir() / "Set.xml";
        auto w = std::make_unique<CMyConverDlg>(services);
        w->show();
        return w;
    }
    // Runs the Settings command; `drive` works the dialog while it is open.
    static void Settings(CMyConverDlg& window, const std::function<void(Dlg&)>& drive) {
        // Proves that the timer fired; without it, a drive that never ran would pass silently.
        bool driven = false;
        // A zero-delay timer fires once an event loop runs, which here is the modal dialog's own
        // loop inside RunCommand. It therefore has to be queued before RunCommand blocks, and when
        // it fires the dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<Dlg*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            driven = true;
            drive(*dlg);
            if (dlg->isVisible()) dlg->reject(); // never leave the test hanging
        });
        window.RunCommand(CMyConverDlg::IDC_SETTINGS);
        EXPECT_TRUE(driven);
    }
    // Unlike the other fixture's Click, there is no cast check, because the window always opens a
    // CSettingsDlg.
    static void Click(Dlg& dlg, int id) {
        QTest::mouseClick(qobject_cast<CMyButton*>(dlg.Control(id)), Qt::LeftButton);
    }

    WindowTestEnvironment env;
    ScopedEnv skin{"DVDCONV_DATA_DIR", SourceDir().string()};
    ScriptedChooser chooser;
};

// Text set with setEditText is read by Ok just as typed text is. After the dialog closes, the
// window's current profile carries 640 and 360.
TEST_F(SettingsFromTheWindow, OkPutsTheEditsIntoTheCurrentProfile) {
    RecordingConversion dialogs(nullptr);
    auto window = Make(&dialogs);
    Settings(*window, [](Dlg& dlg) {
        dlg.Box(Dlg::IDC_RESOLUTION)->setEditText("640*360");
        Click(dlg, Dlg::IDC_OK);
    });
    EXPECT_TRUE(env.messages.empty());
    EXPECT_EQ(640, window->Profiles().Current().EncodeParams.Width);
    EXPECT_EQ(360, window->Profiles().Current().EncodeParams.Height);
}

// The resolution text is changed, and then the frame-rate box is left with no row, so Ok fails
// with error param and the dialog stays open. After Cancel, memcmp compares the raw bytes of the
// earlier copy with the current profile, so any field the failed Ok had written would show.
TEST_F(SettingsFromTheWindow, CancelAfterAFailedOkKeepsTheCurrentProfile) {
    RecordingConversion dialogs(nullptr);
    auto window = Make(&dialogs);
    const OutputProfile before = window->Profiles().Current();
    Settings(*window, [](Dlg& dlg) {
        dlg.Box(Dlg::IDC_RESOLUTION)->setEditText("800*600"); // written before the failure below
        dlg.Box(Dlg::IDC_FRAMERATE)->setCurrentIndex(-1);
        Click(dlg, Dlg::IDC_OK);
        EXPECT_TRUE(dlg.isVisible());
        Click(dlg, Dlg::IDC_CANCEL);
    });
    EXPECT_EQ(std::vector<std::string>{kErrorParam}, env.messages);
    EXPECT_EQ(0, std::memcmp(&before, &window->Profiles().Current(), sizeof before));
}

TEST_F(SettingsFromTheWindow, AProfileTheCatalogueLacksAfterOkIsReportedAndKept) {
    EditingDialogs dialogs;
    auto window = Make(&dialogs);
    window->RunCommand(CMyConverDlg::IDC_SETTINGS);
    EXPECT_TRUE(env.messages.empty());
    EXPECT_EQ(123000, window->Profiles().Current().EncodeParams.VideoBitRate);
    dialogs.newIndex = 99;
    window->RunCommand(CMyConverDlg::IDC_SETTINGS);
    EXPECT_EQ(std::vector<std::string>{"get format error"}, env.messages);
    EXPECT_EQ(99, window->Profiles().Current().Index);
}

// A size and a bit rate changed in the dialog reach the converted file.
TEST_F(SettingsFromTheWindow, ChangedSizeAndBitRateReachTheConvertedFile) {
    // The test stops with a message when the authored discs' manifest is missing.
    DiscManifest manifest;
    ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
    RecordingConversion dialogs(nullptr);
    auto window = Make(&dialogs);
    ASSERT_TRUE(window->LoadDisc(manifest.Folder("ntsc")));
    TempFolder out;
    // Setting the output field makes the recorded request name the temporary folder.
    static_cast<QLineEdit*>(window->Control(CMyConverDlg::IDC_OUTPUT))->setText(QString::fromStdString(out.path().string()));
    const OutputProfile& current = window->Profiles().Current();
    // The label of 800000 is looked up in the current profile's own list, so the pick does not
    // depend on how that label is worded. The two asserts make sure the rate is offered and
    // differs from the current one; otherwise a pass would prove nothing.
    const QString lowRate = QString::fromStdU16String(ChoiceList::LabelOfValue(TextOf(current.VideoBitRates), u"800000"));
    ASSERT_FALSE(lowRate.isEmpty()) << "the default profile offers 800 kbps";
    ASSERT_NE(800000, current.EncodeParams.VideoBitRate);
    Settings(*window, [&](Dlg& dlg) {
        dlg.Box(Dlg::IDC_RESOLUTION)->setEditText("640*360");
        dlg.Box(Dlg::IDC_VIDEOBITRATE)->setCurrentText(lowRate);
        Click(dlg, Dlg::IDC_OK);
    });
    ASSERT_TRUE(env.messages.empty()) << env.messages.front();
    // Start only records the request here. The recorded params are then converted directly from
    // the ntsc disc into the output folder, and exactly one file is expected.
    window->RunCommand(CMyConverDlg::IDC_START);
    ASSERT_EQ(1u, dialogs.conversions.size());
    const ConversionRequest& request = dialogs.conversions.front();
    const auto files = disc_conversion::Convert(manifest.Folder("ntsc"), {{0, 0, 4000}}, request.params,
                                                out.path().string(), {".mp4"});
    ASSERT_EQ(1u, files.size());
    // Probes the converted file, which must have a video stream sized 640*360.
    const probe::Result file = probe::File(files.front());
    const probe::Stream* video = file.Of("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(640, video->width);
    EXPECT_EQ(360, video->height);
    // ffprobe prints the first video stream's bit rate as a bare number. It is accepted between
    // 400000 and 1200000, half to one and a half times 800000, since an encoder does not hit its
    // target rate exactly.
    const double bitRate = std::atof(probe::Run("ffprobe -v error -select_streams v:0 -show_entries "
                                                "stream=bit_rate -of csv=p=0 '" + files.front() + "'").c_str());
    EXPECT_GT(bitRate, 800000 * 0.5);
    EXPECT_LT(bitRate, 800000 * 1.5);
}

} // namespace

// The QApplication lives in main(), so it goes before Qt's own statics at exit.
int main(int argc, char** argv) {
    // Qt may remove its own options from argc and argv, so gtest parses what is left.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
