// The preferences, the about box and the finished message, headless: the
// real dialogs driven through their controls, settings in a folder of the
// test's own (XDG_CONFIG_HOME), the opener a recorder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "WindowTestRig.h"
#include "app/CAboutDlg.h"
#include "app/CMsgDlg.h"
#include "app/CMyConverDlg.h"
#include "app/CPreferencesDlg.h"
#include "app/WindowDialogs.h"
#include "controls/CHyperLink.h"
#include "controls/CMyButton.h"
#include "controls/ControlId.h"
#include "convert/CConverDlg.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace fs = std::filesystem;
using Prefs = CPreferencesDlg;

namespace {

const std::u16string kKey = u"Software\\Dialog Test";

class Preferences : public ::testing::Test {
protected:
    void SetUp() override {
        settings = AppSettings::Defaults();
        settings.strOutFolder = u"/out";
        settings.strSnapFolder = u"/snap";
    }
    std::unique_ptr<Prefs> Open() { return std::make_unique<Prefs>(settings, kKey, chooser); }
    static QComboBox* List(Prefs& d, int id) { return static_cast<QComboBox*>(d.Control(id)); }
    static QLineEdit* Edit(Prefs& d, int id) { return static_cast<QLineEdit*>(d.Control(id)); }
    static void Press(Prefs& d, int id) { static_cast<CMyButton*>(d.Control(id))->click(); }
    AppSettings Stored() const {
        AppSettings stored;
        stored.Load(kKey);
        return stored;
    }
    bool StoreIsEmpty() const {
        std::error_code ec;
        return !fs::exists(env.ConfigFolder() / "dvdconv", ec) ||
               fs::is_empty(env.ConfigFolder() / "dvdconv", ec);
    }

    WindowTestEnvironment env;
    ScopedEnv data{"DVDCONV_DATA_DIR", SourceDir().string()}; // the skin, wherever the test runs
    ScriptedChooser chooser;
    AppSettings settings;
};

} // namespace

// The lists select the first entry that begins with the stored value, case
// ignored; PNG is offered.
TEST_F(Preferences, ListsSelectByPrefixCaseIgnored) {
    struct Case {
        std::u16string imageType;
        QString selected;
    };
    const Case cases[] = {{u"jpeg", "JPEG"}, {u"BMP", "BMP"}, {u"png", "PNG"}, {u"G", "GIF"}, {u"tiff", ""}};
    for (const Case& c : cases) {
        settings.strImageType = c.imageType;
        auto d = Open();
        EXPECT_EQ(List(*d, Prefs::IDC_IMAGETYPE)->currentText(), c.selected);
    }
    settings.strAction = u"shut";
    settings.cpu_usage = 70;
    auto d = Open();
    EXPECT_EQ(List(*d, Prefs::IDC_ACTION)->currentText(), "Shut Down");
    EXPECT_EQ(List(*d, Prefs::IDC_CPU)->currentText(), "70%");
    EXPECT_EQ(Edit(*d, Prefs::IDC_OUTFOLDER)->text(), "/out");
    EXPECT_EQ(Edit(*d, Prefs::IDC_SNAPFOLDER)->text(), "/snap");
}

TEST_F(Preferences, OkWithoutChangesWritesNothing) {
    auto d = Open();
    Press(*d, Prefs::IDC_OK);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(StoreIsEmpty());
}

// OK writes the changed values only, and the record follows.
TEST_F(Preferences, OkWritesTheChangedValues) {
    settings.Save(kKey, AppSettings::AllValues);
    auto d = Open();
    Edit(*d, Prefs::IDC_OUTFOLDER)->setText("/typed/not/existing"); // accepted as typed
    List(*d, Prefs::IDC_IMAGETYPE)->setCurrentText("PNG");
    List(*d, Prefs::IDC_CPU)->setCurrentText("100%");
    d->ShowPage(1);
    List(*d, Prefs::IDC_DEINTERLACE)->setCurrentIndex(2);
    Press(*d, Prefs::IDC_OK);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const AppSettings stored = Stored();
    EXPECT_EQ(stored.strOutFolder, u"/typed/not/existing");
    EXPECT_EQ(stored.strSnapFolder, u"/snap");
    EXPECT_EQ(stored.strImageType, u"PNG");
    EXPECT_EQ(stored.cpu_usage, 100u);
    EXPECT_EQ(stored.deinterlace, 2u);
    EXPECT_EQ(settings, stored);
}

// A stored value no entry matches leaves its list empty; OK keeps the stored
// value instead of writing an empty one (CPU usage and image type alike).
TEST_F(Preferences, AListWithoutSelectionKeepsItsStoredValue) {
    settings.strImageType = u"tiff";
    settings.cpu_usage = 42;
    auto d = Open();
    EXPECT_EQ(List(*d, Prefs::IDC_IMAGETYPE)->currentIndex(), -1);
    EXPECT_EQ(List(*d, Prefs::IDC_CPU)->currentIndex(), -1);
    Press(*d, Prefs::IDC_OK);
    EXPECT_EQ(settings.strImageType, u"tiff");
    EXPECT_EQ(settings.cpu_usage, 42u);
    EXPECT_TRUE(StoreIsEmpty());
}

// Settings that cannot be written (a file stands where the settings folder
// should be; CI runs as root) keep the dialog open with the edits.
TEST_F(Preferences, AnUnwritableSettingsLocationKeepsTheDialogOpen) {
    TempFolder blocked;
    const fs::path file = blocked.Write("config", "not a folder");
    ScopedEnv xdg("XDG_CONFIG_HOME", file.string());
    auto d = Open();
    d->show();
    Edit(*d, Prefs::IDC_OUTFOLDER)->setText("/elsewhere");
    Press(*d, Prefs::IDC_OK);
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(settings.strOutFolder, u"/out");
    EXPECT_EQ(Edit(*d, Prefs::IDC_OUTFOLDER)->text(), "/elsewhere");
}

TEST_F(Preferences, BrowseFillsTheBoxAndCancelKeepsTheSettings) {
    auto d = Open();
    chooser.folder = "/chosen/out";
    Press(*d, Prefs::IDC_BROWSE_OUT);
    chooser.folder = "/chosen/snap";
    Press(*d, Prefs::IDC_BROWSE_SNAP);
    EXPECT_EQ(chooser.asked, QStringList({"Browser", "Browser"}));
    EXPECT_EQ(Edit(*d, Prefs::IDC_OUTFOLDER)->text(), "/chosen/out");
    EXPECT_EQ(Edit(*d, Prefs::IDC_SNAPFOLDER)->text(), "/chosen/snap");
    chooser.folder.clear(); // a cancelled browser changes nothing
    Press(*d, Prefs::IDC_BROWSE_OUT);
    EXPECT_EQ(Edit(*d, Prefs::IDC_OUTFOLDER)->text(), "/chosen/out");
    Press(*d, Prefs::IDC_OPEN_SNAP);
    EXPECT_EQ(env.opened, std::vector<std::string>{"/chosen/snap"});
    Press(*d, Prefs::IDC_CANCEL);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(settings.strOutFolder, u"/out");
    EXPECT_EQ(settings.strSnapFolder, u"/snap");
    EXPECT_TRUE(StoreIsEmpty());
}

TEST_F(Preferences, TabButtonsSwitchPages) {
    auto d = Open();
    d->show();
    EXPECT_EQ(d->Page(), 0);
    EXPECT_TRUE(d->Control(Prefs::IDC_CPU)->isVisible());
    EXPECT_FALSE(d->Control(Prefs::IDC_DEINTERLACE)->isVisible());
    Press(*d, Prefs::IDC_OPTIONS);
    EXPECT_EQ(d->Page(), 1);
    EXPECT_FALSE(d->Control(Prefs::IDC_CPU)->isVisible());
    EXPECT_TRUE(d->Control(Prefs::IDC_DEINTERLACE)->isVisible());
    EXPECT_TRUE(static_cast<CMyButton*>(d->Control(Prefs::IDC_OPTIONS))->IsHeldDown());
    EXPECT_FALSE(static_cast<CMyButton*>(d->Control(Prefs::IDC_GENERAL))->IsHeldDown());
    const QStringList modes = {"Auto", "On", "Off"};
    QStringList shown;
    for (int i = 0; i < 3; ++i) shown << static_cast<QComboBox*>(d->Control(Prefs::IDC_DEINTERLACE))->itemText(i);
    EXPECT_EQ(shown, modes);
}

// The about box names the program's and the libraries' versions, links to
// the project's pages and makes its home page the Help menu's.
TEST(AboutBox, VersionsLinksAndTheHomePage) {
    WindowTestEnvironment env;
    ScopedEnv data("DVDCONV_DATA_DIR", SourceDir().string());
    std::u16string home = u"https://from-set-xml.example/";
    CAboutDlg box(&home);
    // The built-in address replaces Set.xml's: Help > Home Page opens it from now on.
    EXPECT_EQ(home, u"https://dvdconv.example.org/");
    const QString versions = static_cast<QLabel*>(FindControl<QLabel>(&box, CAboutDlg::IDC_VERSIONS))->text();
    EXPECT_TRUE(versions.contains(QString::fromLatin1(av_version_info()))) << versions.toStdString();
    EXPECT_TRUE(versions.contains(QString::fromLatin1(qVersion())));
    EXPECT_TRUE(versions.contains("libdvdread 6."));
    auto* support = FindControl<CHyperLink>(&box, CAboutDlg::IDC_SUPPORT);
    auto* homeLink = FindControl<CHyperLink>(&box, CAboutDlg::IDC_HOMEPAGE);
    ASSERT_TRUE(support && homeLink);
    EXPECT_EQ(support->GetURL(), CAboutDlg::kSupportUrl);
    EXPECT_EQ(homeLink->GetURL(), CAboutDlg::kHomePageUrl);
    EXPECT_EQ(homeLink->Text(), CAboutDlg::kHomePageUrl);
    EXPECT_TRUE(box.IsDraggable());
    EXPECT_EQ(box.size(), QSize(432, 352));
}

TEST(FinishedMessage, PictureFormWhenAllWentWellListFormOtherwise) {
    WindowTestEnvironment env;
    ScopedEnv data("DVDCONV_DATA_DIR", SourceDir().string());
    CMsgDlg plain;
    EXPECT_TRUE(plain.Problems().isEmpty());
    EXPECT_EQ(plain.size(), QSize(330, 180));
    EXPECT_FALSE(plain.IsDraggable());
    EXPECT_EQ(plain.OkButton()->pos(), QPoint(240, 140));
    EXPECT_EQ(FindControl<QPlainTextEdit>(&plain, CMsgDlg::IDC_PROBLEMS), nullptr);

    const QStringList lines = {"Title_02.mp4: failed (/out/Title_02.mp4): cannot open",
                               "Title_03.mp4: skipped: shorter than one second"};
    CMsgDlg listed(lines);
    auto* list = FindControl<QPlainTextEdit>(&listed, CMsgDlg::IDC_PROBLEMS);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->toPlainText(), lines.join('\n'));
    listed.OkButton()->click();
    EXPECT_EQ(listed.result(), QDialog::Accepted);
}

// The finished message names every item that did not come out whole: failed,
// skipped, and converted around unreadable stretches.
TEST(FinishedMessage, LinesForFailedSkippedAndDamagedItems) {
    using S = BatchItemResult::Status;
    std::vector<BatchItemResult> results(4);
    results[0] = {"Title_01.mp4", "/out/Title_01.mp4", S::Done, "", {}};
    results[1] = {"Title_02.mp4", "/out/Title_02.mp4", S::Failed, "cannot open", {}};
    results[2] = {"Title_03.mp4", "", S::Skipped, "shorter than one second", {}};
    results[3] = {"Title_04.mp4", "/out/Title_04.mp4", S::Done, "", {{12000, 500}}};
    EXPECT_EQ(CConverDlg::ProblemLines(results),
              QStringList({"Title_02.mp4: failed (/out/Title_02.mp4): cannot open",
                           "Title_03.mp4: skipped: shorter than one second",
                           "Title_04.mp4: damaged (/out/Title_04.mp4): 00:00:12 for 0.5 s unreadable"}));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
