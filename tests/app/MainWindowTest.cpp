// The main window driven as a user drives it, headless (QT_QPA_PLATFORM=offscreen),
// on the authored test discs. File choosers, dialogs, message boxes and the
// desktop's opener are replaced (WindowTestRig.h); settings go to a folder of
// the test's own.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <map>

#include "WindowTestRig.h"
#include "app/CMyConverDlg.h"
#include "app/ProfileBox.h"
#include "app/TitleList.h"
#include "controls/CColumnTreeCtrl.h"
#include "controls/CCustomTreeChildCtrl.h"
#include "controls/CMyCheckBox.h"
#include "fixtures/DiscManifest.h"

namespace fs = std::filesystem;
using Dlg = CMyConverDlg;

namespace {

// A listed title reduced to the three columns the tests compare: name, length and output file
// name. The defaulted == compares field by field, so whole vectors of rows can go into EXPECT_EQ
// and a mismatch shows which row differs.
struct Row {
    std::string name, length, output;
    bool operator==(const Row&) const = default;
};

// Converts milliseconds to "HH:MM:SS" and drops the fraction. For example, 3'723'999 ms gives s =
// 3723, which is 1 h, 3723/60%60 = 2 min and 3723%60 = 3 s, so the result is "01:02:03". Hours
// above 99 print more than two digits and still fit the buffer.
std::string LengthOf(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
    return buf;
}

// Maps the manifest's language codes to the names the window shows. Any other code gives an empty
// string, so an audio label then starts directly with "(".
std::string LanguageName(const std::string& code) {
    static const std::map<std::string, std::string> names = {
        {"en", "English"}, {"fr", "French"}, {"es", "Spanish"}, {"de", "German"}, {"it", "Italian"}};
    auto it = names.find(code);
    return it == names.end() ? "" : it->second;
}

// Gives the format label expected inside an audio entry's parentheses for each manifest format. An
// unknown format gives an empty string, which leaves only the space before the channel count.
std::string FormatName(const std::string& format) {
    if (format == "ac3") return "AC3";
    if (format == "mp2") return "MP3";
    if (format == "lpcm") return "LPCM";
    return "";
}

// Each test gets a fresh fixture: an environment, a loaded manifest, a scripted chooser, recording
// dialogs, and a window built and shown in SetUp.
class MainWindow : public ::testing::Test {
protected:
    // The manifest has to load first because every disc path and expected row is read from it. An
    // ASSERT here stops the test before any window exists.
    void SetUp() override {
        ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
        window = Make(SourceDir() / "Format.xml");
    }

    // Builds a window wired to the fixture's chooser and dialogs, so commands that would ask the
    // user reach the fakes instead. Set.xml always comes from the source folder; only the
    // catalogue path varies. Tests call this again to replace the window, either to try another
    // catalogue or to see what a new window reads from stored settings. The window is shown so
    // that visibility checks mean something.
    std::unique_ptr<Dlg> Make(const fs::path& formatXml) {
        Dlg::Services services;
        services.chooser = &chooser;
        services.dialogs = &dialogs;
        services.formatXml = formatXml;
        services.setXml = SourceDir() / "Set.xml";
        auto w = std::make_unique<Dlg>(services);
        w->show();
        return w;
    }

    // The manifest stores each disc's folder under "<disc>.folder" relative to its own directory,
    // and IsoPath reads "<disc>.iso" the same way.
    std::string DiscPath(const std::string& disc) const { return manifest.Dir() + "/" + manifest.Str(disc + ".folder"); }
    std::string IsoPath(const std::string& disc) const { return manifest.Dir() + "/" + manifest.Str(disc + ".iso"); }

    // What the window's list holds below the root.
    std::vector<Row> ListRows() const {
        std::vector<Row> rows;
        TitleList& list = window->Titles();
        // With no root (no disc, or after Clear All) the list counts as empty.
        if (!list.Root()) return rows;
        // Only columns 0, 1 and 3 (name, length, output) are taken. Column 2, the trimmed length,
        // is checked on its own.
        for (auto* item : list.Children(list.Root()))
            rows.push_back({list.Text(item, 0).toStdString(), list.Text(item, 1).toStdString(),
                            list.Text(item, 3).toStdString()});
        return rows;
    }
    // The titles of 3 s or more the manifest says the disc has.
    std::vector<Row> ExpectedRows(const std::string& disc, const std::string& ext) const {
        std::vector<Row> rows;
        // Walks the manifest's titles in disc order. The zero-based index t also keys each title's
        // entries in the manifest.
        for (int t = 0; t < manifest.Int(disc + ".titles"); ++t) {
            const std::int64_t ms = manifest.Int(disc + ".title." + std::to_string(t) + ".duration_ms");
            // Titles shorter than 3000 ms are left out, as in the window's list. A 2999 ms title
            // is skipped and a 3000 ms one is kept.
            if (ms < 3000) continue;
            char name[16];
            // Names count from one with two digits, so index 0 gives "Title_01". The output name
            // is that name followed by the profile's extension, for example "Title_01" + ext.
            std::snprintf(name, sizeof name, "Title_%02d", t + 1);
            rows.push_back({name, LengthOf(ms), name + ext});
        }
        return rows;
    }
    // Reads a combo box row by row as (text, item data as int), where the data is the stream id.
    // The control found by id is assumed to be a QComboBox.
    std::vector<std::pair<std::string, int>> Entries(int comboId) const {
        auto* box = static_cast<QComboBox*>(window->Control(comboId));
        std::vector<std::pair<std::string, int>> entries;
        for (int i = 0; i < box->count(); ++i)
            entries.emplace_back(box->itemText(i).toStdString(), box->itemData(i).toInt());
        return entries;
    }
    // Builds the expected audio rows as "Language(FORMAT Nch)" with the stream id as data. For
    // example, lang "en", format "ac3" and channels "6" give "English(AC3 6ch)".
    std::vector<std::pair<std::string, int>> ExpectedAudio(const std::string& disc, int t) const {
        std::vector<std::pair<std::string, int>> entries;
        const std::string key = disc + ".title." + std::to_string(t);
        for (int a = 0; a < manifest.Int(key + ".audio_count"); ++a) {
            const std::string k = key + ".audio." + std::to_string(a);
            entries.emplace_back(LanguageName(manifest.Str(k + ".lang")) + "(" +
                                     FormatName(manifest.Str(k + ".format")) + " " +
                                     manifest.Str(k + ".channels") + "ch)",
                                 int(manifest.Int(k + ".id")));
        }
        return entries;
    }
    // "No subtitles" (-1) first, then the title's subtitles.
    std::vector<std::pair<std::string, int>> ExpectedSubtitles(const std::string& disc, int t) const {
        // The -1 id is also what the window's selectedSubtitleId holds while no subtitle is
        // picked.
        std::vector<std::pair<std::string, int>> entries{{"No subtitles", -1}};
        const std::string key = disc + ".title." + std::to_string(t);
        for (int s = 0; s < manifest.Int(key + ".subtitle_count"); ++s) {
            const std::string k = key + ".subtitle." + std::to_string(s);
            entries.emplace_back(LanguageName(manifest.Str(k + ".lang")), int(manifest.Int(k + ".id")));
        }
        return entries;
    }

    // Scrolls first, because visualItemRect gives an empty rectangle for an item outside the
    // viewport. The click then lands 60 px in from the row's left edge, on its vertical centre, in
    // viewport coordinates.
    void Click(QTreeWidgetItem* item) {
        QTreeWidget& tree = window->Titles().Tree();
        tree.scrollToItem(item);
        const QRect r = tree.visualItemRect(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 60, r.center().y()));
    }
    // Linear search of the root's children by column 0. It returns the first match, or nullptr
    // when no title has that name.
    QTreeWidgetItem* ItemNamed(const QString& name) const {
        TitleList& list = window->Titles();
        for (auto* item : list.Children(list.Root()))
            if (list.Text(item, 0) == name) return item;
        return nullptr;
    }
    // QComboBox emits activated only for user picks, not for setCurrentIndex. It is emitted here
    // by hand so the window's handlers run as they would for a user's choice.
    void Choose(int comboId, int row) {
        auto* box = static_cast<QComboBox*>(window->Control(comboId));
        box->setCurrentIndex(row);
        emit box->activated(row);
    }
    // Loads a fresh AppSettings from the window's key path, so the result is what reached the
    // settings store rather than what the window holds in memory.
    std::u16string StoredOutFolder() const {
        AppSettings stored;
        stored.Load(window->State().SettingsKeyPath());
        return stored.strOutFolder;
    }

    // Members are destroyed in reverse order, so the window (declared last) goes before the
    // chooser, dialogs and environment it points to.
    WindowTestEnvironment env;
    DiscManifest manifest;
    ScriptedChooser chooser;
    RecordingDialogs dialogs;
    std::unique_ptr<Dlg> window;
};

// -- loading

TEST_F(MainWindow, EachDiscFillsTheListWithItsTitlesAndTheFirstTitlesStreams) {
    // Output names are compared as name + extension, so the default profile must have an
    // extension.
    const std::string ext = window->Profiles().Extension();
    ASSERT_FALSE(ext.empty());
    // The three discs load one after another into the same window, so each load must replace the
    // previous list entirely.
    for (const std::string disc : {"ntsc", "pal", "sync"}) {
        SCOPED_TRACE(disc);
        ASSERT_TRUE(window->LoadDisc(DiscPath(disc)));
        // env.messages records every message box. A good load shows none.
        EXPECT_TRUE(env.messages.empty());
        TitleList& list = window->Titles();
        ASSERT_NE(list.Root(), nullptr);
        EXPECT_EQ(list.Text(list.Root(), 0), "VIDEO_TS");
        EXPECT_TRUE(list.Root()->isExpanded());
        // After a load the title list replaces the getting-started panel.
        EXPECT_TRUE(window->Control(Dlg::IDC_TITLELIST)->isVisible());
        EXPECT_FALSE(window->Control(Dlg::IDC_GETTINGSTARTED)->isVisible());
        const std::vector<Row> expected = ExpectedRows(disc, ext);
        EXPECT_EQ(ListRows(), expected);
        for (auto* item : list.Children(list.Root())) {
            // Nothing is trimmed yet: each task covers the whole title (chapter -1) and its trim
            // length equals the title length.
            EXPECT_EQ(list.Text(item, 2), list.Text(item, 1)) << "trimmed length starts as the length";
            EXPECT_TRUE(list.IsChecked(item));
            ASSERT_NE(list.TaskOf(item), nullptr);
            EXPECT_EQ(list.TaskOf(item)->chapterIndex, -1);
            EXPECT_EQ(list.TaskOf(item)->trimLengthMs, list.TaskOf(item)->titleLengthMs);
        }
        // The first listed title is selected and its streams are listed.
        ASSERT_FALSE(expected.empty());
        ASSERT_NE(list.Selected(), nullptr);
        // titleIndex is the disc's zero-based title number, which keys the manifest. It is not the
        // row position, since short titles are skipped.
        const int first = list.TaskOf(list.Selected())->titleIndex;
        EXPECT_EQ(list.Text(list.Selected(), 0).toStdString(), expected.front().name);
        EXPECT_EQ(Entries(Dlg::IDC_AUDIO), ExpectedAudio(disc, first));
        EXPECT_EQ(Entries(Dlg::IDC_SUBTITLE), ExpectedSubtitles(disc, first));
    }
}

TEST_F(MainWindow, TheDiscImageListsAsItsFolderDoes) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    const std::vector<Row> fromFolder = ListRows();
    // The ISO of the same disc must give identical names, lengths and outputs.
    ASSERT_TRUE(window->LoadDisc(IsoPath("ntsc")));
    EXPECT_EQ(ListRows(), fromFolder);
}

// The window and `dvdconv info` read one formatter: same names, lengths, outputs.
TEST_F(MainWindow, ListAgreesWithDvdconvInfo) {
    for (const std::string disc : {"ntsc", "pal"}) {
        SCOPED_TRACE(disc);
        // The command-line tool runs in the source folder, the same folder the window's Format.xml
        // and Set.xml come from, and has up to 30 s to finish.
        QProcess info;
        info.setWorkingDirectory(QString::fromStdString(SourceDir().string()));
        info.start(DVDCONV_CLI, {"info", "--json", QString::fromStdString(DiscPath(disc))});
        ASSERT_TRUE(info.waitForFinished(30000));
        // Missing keys read as empty strings, so a JSON shape mismatch shows up as a row
        // difference rather than a crash.
        const QJsonArray titles = QJsonDocument::fromJson(info.readAllStandardOutput())["titles"].toArray();
        std::vector<Row> cli;
        for (const auto& v : titles) {
            const QJsonObject o = v.toObject();
            cli.push_back({o["name"].toString().toStdString(), o["length"].toString().toStdString(),
                           o["output"].toString().toStdString()});
        }
        ASSERT_TRUE(window->LoadDisc(DiscPath(disc)));
        EXPECT_EQ(ListRows(), cli);
    }
}

TEST_F(MainWindow, ClickingATitleListsItsStreamsOnce) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    QTreeWidgetItem* second = ItemNamed("Title_02");
    ASSERT_NE(second, nullptr);
    Click(second);
    EXPECT_EQ(Entries(Dlg::IDC_AUDIO), ExpectedAudio("ntsc", 1));
    EXPECT_EQ(Entries(Dlg::IDC_SUBTITLE), ExpectedSubtitles("ntsc", 1)); // "No subtitles" alone
    // Selecting a title preselects its first audio track's id.
    EXPECT_EQ(window->State().selectedAudioId, ExpectedAudio("ntsc", 1).front().second);

    // The root keeps the lists; the first title refills them.
    Click(window->Titles().Root());
    // Clicking the root leaves Title_02's streams in the boxes.
    EXPECT_EQ(Entries(Dlg::IDC_AUDIO), ExpectedAudio("ntsc", 1));
    Click(ItemNamed("Title_01"));
    EXPECT_EQ(Entries(Dlg::IDC_AUDIO), ExpectedAudio("ntsc", 0));
    EXPECT_EQ(Entries(Dlg::IDC_SUBTITLE), ExpectedSubtitles("ntsc", 0));
}

// Picks keep the whole stream id: the two MPEG audio tracks share their low byte.
TEST_F(MainWindow, StreamPicksKeepTheWholeStreamId) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    const auto audio = ExpectedAudio("ntsc", 0);
    // Row 2 is picked below, so at least three tracks are needed.
    ASSERT_GE(audio.size(), 3u);
    Choose(Dlg::IDC_AUDIO, 2);
    // The whole id must survive the pick. Per the note above, two tracks differ only above their
    // low byte.
    EXPECT_EQ(window->State().selectedAudioId, audio[2].second);
    const auto subs = ExpectedSubtitles("ntsc", 0);
    ASSERT_GE(subs.size(), 2u);
    Choose(Dlg::IDC_SUBTITLE, 1);
    EXPECT_EQ(window->State().selectedSubtitleId, subs[1].second);
}

// A title's subtitles are offered, none chosen: Start hands over "no
// subtitle" (nothing burned in) until one is picked, and "No subtitles"
// picked again takes it back. A title without subtitles offers only that.
TEST_F(MainWindow, SubtitlesAreBurnedInOnlyWhenPicked) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    // A real, empty output folder lets Start pass its folder check.
    TempFolder out;
    static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))
        ->setText(QString::fromStdString(out.path().string()));
    const auto subs = ExpectedSubtitles("ntsc", 0);
    ASSERT_GE(subs.size(), 2u);
    auto* box = static_cast<QComboBox*>(window->Control(Dlg::IDC_SUBTITLE));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText().toStdString(), "No subtitles");
    EXPECT_EQ(window->State().selectedSubtitleId, -1);
    // Each pair is (row to pick, id Start must hand over). Row -1 picks nothing, so the first run
    // checks the default of -1. Row 1 picks the first subtitle and expects its id. Row 0 returns
    // to "No subtitles" and -1.
    const std::pair<int, int> picks[] = {{-1, -1}, {1, subs[1].second}, {0, -1}};
    for (const auto& [row, id] : picks) {
        SCOPED_TRACE(row);
        if (row >= 0) Choose(Dlg::IDC_SUBTITLE, row);
        // Cleared each round, so every Start must record exactly one request.
        dialogs.conversions.clear();
        window->RunCommand(Dlg::IDC_START);
        ASSERT_EQ(dialogs.conversions.size(), 1u);
        EXPECT_EQ(dialogs.conversions[0].subtitleId, id);
    }
    // The second title has no subtitles.
    ASSERT_EQ(manifest.Int("ntsc.title.1.subtitle_count"), 0);
    Click(ItemNamed("Title_02"));
    EXPECT_EQ(Entries(Dlg::IDC_SUBTITLE), ExpectedSubtitles("ntsc", 1));
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(window->State().selectedSubtitleId, -1);
}

TEST_F(MainWindow, ADiscThatFailsToOpenLeavesAnEmptyUsableWindow) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    // An empty folder is not a disc, so the load must fail.
    TempFolder notADisc;
    EXPECT_FALSE(window->LoadDisc(notADisc.path().string()));
    ASSERT_EQ(env.messages.size(), 1u);
    // rfind(prefix, 0) == 0 tests that the message starts with the prefix.
    EXPECT_EQ(env.messages[0].rfind("Open DVD error", 0), 0u) << env.messages[0];
    // A disc handle of 0 means no disc is open.
    EXPECT_EQ(window->Disc(), 0u);
    EXPECT_EQ(window->Titles().Count(), 0) << "the closed disc's items are gone";
    EXPECT_TRUE(Entries(Dlg::IDC_AUDIO).empty());
    EXPECT_TRUE(window->Control(Dlg::IDC_GETTINGSTARTED)->isVisible());
    // Still usable: commands check as usual and the next disc loads.
    window->RunCommand(Dlg::ID_TRIM);
    EXPECT_EQ(env.messages.back(), "Please select one first");
    ASSERT_TRUE(window->LoadDisc(DiscPath("pal")));
    EXPECT_EQ(ListRows(), ExpectedRows("pal", window->Profiles().Extension()));
}

TEST_F(MainWindow, LoadCommandsAskTheirChoosers) {
    // chooser.folder and chooser.file are the answers the fake choosers give. chooser.asked
    // records each prompt's caption.
    chooser.folder = QString::fromStdString(DiscPath("pal"));
    window->RunCommand(Dlg::ID_LOAD_FOLDER);
    EXPECT_EQ(chooser.asked.back(), "Please Select DVD Folder");
    EXPECT_EQ(ListRows(), ExpectedRows("pal", window->Profiles().Extension()));
    chooser.file = QString::fromStdString(IsoPath("ntsc"));
    window->RunCommand(Dlg::ID_ADD_LOAD_ISO);
    EXPECT_EQ(ListRows(), ExpectedRows("ntsc", window->Profiles().Extension()));
    // A cancelled chooser changes nothing.
    chooser.folder.clear();
    window->RunCommand(Dlg::ID_ADD_LOAD_FOLDER);
    EXPECT_EQ(ListRows(), ExpectedRows("ntsc", window->Profiles().Extension()));
    EXPECT_TRUE(env.messages.empty());
}

// -- list commands

TEST_F(MainWindow, CheckAllUncheckAllAndClearAll) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    TitleList& list = window->Titles();
    auto& tree = window->Titles().Control();
    // Both routes, RunCommand and the menu action's trigger, are exercised for the list commands.
    window->RunCommand(Dlg::ID_UNCHECK_ALL);
    // The root's check box follows its children: all unchecked leaves it unchecked, and all
    // checked leaves it checked.
    EXPECT_EQ(tree.GetCheckState(list.Root()), CColumnTreeCtrl::Unchecked);
    for (auto* item : list.Children(list.Root())) EXPECT_EQ(tree.GetCheckState(item), CColumnTreeCtrl::Unchecked);
    window->MenuAction(Dlg::ID_CHECK_ALL)->trigger();
    EXPECT_EQ(tree.GetCheckState(list.Root()), CColumnTreeCtrl::Checked);
    for (auto* item : list.Children(list.Root())) EXPECT_TRUE(list.IsChecked(item));

    // Clear All also empties both stream boxes.
    window->MenuAction(Dlg::ID_CLEAR_ALL)->trigger();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Entries(Dlg::IDC_AUDIO).empty());
    EXPECT_TRUE(Entries(Dlg::IDC_SUBTITLE).empty());
    // Check All on an empty list does nothing.
    window->RunCommand(Dlg::ID_CHECK_ALL);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(env.messages.empty());
}

// -- profiles

TEST_F(MainWindow, TheDefaultProfileIsTheSecondRow) {
    auto* box = static_cast<QComboBox*>(window->Control(Dlg::IDC_PROFILE));
    ASSERT_GE(box->count(), 2);
    // Both the row and its item data are 1 here; the data is the profile index the box stores.
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(box->currentData().toInt(), 1);
    EXPECT_EQ(window->Profiles().Current().Index, 1);
}

TEST_F(MainWindow, AProfileChangeRenamesTheOutputs) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    auto* box = static_cast<QComboBox*>(window->Control(Dlg::IDC_PROFILE));
    const std::string before = window->Profiles().Extension();
    int other = -1;
    // Programmatic setCurrentIndex does emit currentIndexChanged, which applies the profile. The
    // loop stops at the first row whose extension differs, and that row can be row 0.
    for (int row = 0; row < box->count() && other < 0; ++row) {
        box->setCurrentIndex(row);
        if (window->Profiles().Extension() != before) other = row;
    }
    ASSERT_GE(other, 0) << "the catalogue has one extension only";
    const std::string ext = window->Profiles().Extension();
    EXPECT_EQ(window->Profiles().Current().Index, box->itemData(other).toInt());
    EXPECT_EQ(ListRows(), ExpectedRows("ntsc", ext));
    // Only the titles' output names change; the root's output column stays empty.
    EXPECT_EQ(window->Titles().Text(window->Titles().Root(), 3), "") << "the root keeps its text";
}

TEST_F(MainWindow, RepickingTheCurrentProfileKeepsItsEdits) {
    auto* box = static_cast<QComboBox*>(window->Control(Dlg::IDC_PROFILE));
    window->Profiles().Current().EncodeParams.VideoBitRate = 123456;
    // Emitting currentIndexChanged with the unchanged index stands for picking the current row
    // again. The edited bit rate must survive it.
    emit box->currentIndexChanged(box->currentIndex());
    EXPECT_EQ(window->Profiles().Current().EncodeParams.VideoBitRate, 123456);
}

TEST_F(MainWindow, WithNoDiscAProfilePickChangesOnlyTheProfile) {
    auto* box = static_cast<QComboBox*>(window->Control(Dlg::IDC_PROFILE));
    // With no disc loaded there are no outputs to rename.
    box->setCurrentIndex(0);
    EXPECT_EQ(window->Profiles().Current().Index, box->itemData(0).toInt());
    EXPECT_EQ(window->Titles().Count(), 0);
}

TEST_F(MainWindow, AMissingCatalogueIsReportedAndDisablesSettings) {
    TempFolder empty;
    // Points the catalogue at a folder with no Format.xml. Assigning the new window destroys the
    // previous one.
    window = Make(empty.path() / "Format.xml");
    ASSERT_FALSE(env.messages.empty());
    EXPECT_EQ(env.messages.back(), "Load Format.xml error");
    EXPECT_FALSE(window->Control(Dlg::IDC_SETTINGS)->isEnabled());
    EXPECT_EQ(static_cast<QComboBox*>(window->Control(Dlg::IDC_PROFILE))->count(), 0);
    // The rest still works: a disc loads, its outputs carry no extension.
    env.messages.clear();
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    // With no profile loaded, outputs are the bare title names.
    EXPECT_EQ(ListRows(), ExpectedRows("ntsc", ""));
}

// -- edit commands

TEST_F(MainWindow, TrimWithNothingSelectedEditsTheFirstTitle) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    // With nothing selected, Trim falls back to title index 0.
    window->Titles().Tree().clearSelection();
    window->RunCommand(Dlg::IDC_TRIM);
    ASSERT_EQ(dialogs.edits.size(), 1u);
    EXPECT_EQ(dialogs.edits[0].titleIndex, 0);
    EXPECT_EQ(dialogs.edits[0].page, IMainWindowDialogs::TrimPage);
    window->MenuAction(Dlg::ID_CROP)->trigger();
    window->RunCommand(Dlg::IDC_EFFECT);
    // The Crop menu action and the Effect button add two more edits, recorded in order with their
    // pages.
    ASSERT_EQ(dialogs.edits.size(), 3u);
    EXPECT_EQ(dialogs.edits[1].page, IMainWindowDialogs::CropPage);
    EXPECT_EQ(dialogs.edits[2].page, IMainWindowDialogs::EffectPage);
    EXPECT_TRUE(env.messages.empty());
}

TEST_F(MainWindow, TrimWithTheRootSelectedShowsGetItemDataError) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    // Leaves the root as the only selected item, so the command reads the root, which carries no
    // task.
    window->Titles().Select(window->Titles().Root());
    window->Titles().Root()->setSelected(true);
    for (auto* item : window->Titles().Children(window->Titles().Root())) item->setSelected(false);
    window->RunCommand(Dlg::ID_TRIM);
    EXPECT_TRUE(dialogs.edits.empty());
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0], "GetItemData error");
}

TEST_F(MainWindow, TrimWithAnEmptyListAsksForATitle) {
    window->RunCommand(Dlg::ID_TRIM);
    EXPECT_TRUE(dialogs.edits.empty());
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0], "Please select one first");
}

TEST_F(MainWindow, EditedPictureSettingsAreSharedByAllTitles) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    // changePicture makes the fake edit dialog report a picture change with the values in
    // editResult.
    dialogs.changePicture = true;
    dialogs.editResult.lumaGain = 200;
    dialogs.editResult.cropLeft = 8;
    window->RunCommand(Dlg::ID_EFFECT);
    EXPECT_EQ(window->SharedPictureSettings().lumaGain, 200);
    EXPECT_EQ(window->SharedPictureSettings().cropLeft, 8);
    // The next edit, of another title, starts from the shared settings.
    dialogs.changePicture = false;
    window->Titles().Select(ItemNamed("Title_02"));
    window->RunCommand(Dlg::ID_CROP);
    ASSERT_EQ(dialogs.edits.size(), 2u);
    EXPECT_EQ(dialogs.edits[1].titleIndex, 1);
    // Opening the Crop edit on Title_02 gave its task the shared luma gain set by the earlier
    // edit.
    EXPECT_EQ(window->Titles().TaskOf(ItemNamed("Title_02"))->picture.lumaGain, 200);
}

// -- output folder and Start

TEST_F(MainWindow, StartWithAMissingFolderShowsItsMessageAndWritesNothing) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    TempFolder out;
    // Captured before Start, so the check below shows that the failed Start stored nothing.
    const std::u16string before = StoredOutFolder();
    static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))
        ->setText(QString::fromStdString((out.path() / "missing").string()));
    window->RunCommand(Dlg::IDC_START);
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0], "Invalid output directory");
    EXPECT_TRUE(dialogs.conversions.empty());
    EXPECT_EQ(StoredOutFolder(), before);
    EXPECT_TRUE(fs::is_empty(env.ConfigFolder())) << "nothing was written to the settings store";
}

TEST_F(MainWindow, StartStoresTheFolderAndHandsOverTheCheckedTitles) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    TempFolder out;
    static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))
        ->setText(QString::fromStdString(out.path().string()));
    static_cast<CMyCheckBox*>(window->Control(Dlg::IDC_MERGE))->setChecked(true);
    // Unchecks Title_02 through the tree control directly, not through a command.
    window->Titles().Control().SetItemCheck(ItemNamed("Title_02"), CColumnTreeCtrl::Unchecked);
    window->RunCommand(Dlg::IDC_START);
    EXPECT_TRUE(env.messages.empty());
    EXPECT_EQ(StoredOutFolder(), out.path().u16string());
    EXPECT_EQ(window->State().settings.strOutFolder, out.path().u16string());
    ASSERT_EQ(dialogs.conversions.size(), 1u);
    const ConversionRequest& r = dialogs.conversions[0];
    EXPECT_TRUE(r.merge);
    EXPECT_EQ(r.outputFolder, out.path().string());
    EXPECT_EQ(r.disc, window->Disc());
    // Every listed title is handed over, checked or not. The empty extension only sizes the
    // expectation.
    ASSERT_EQ(r.items.size(), ExpectedRows("ntsc", "").size());
    EXPECT_TRUE(r.items[0].checked);
    EXPECT_FALSE(r.items[1].checked);
    EXPECT_EQ(r.items[0].outputName, "Title_01" + window->Profiles().Extension());
    EXPECT_EQ(r.audioId, window->State().selectedAudioId);
}

TEST_F(MainWindow, StartAfterClearAllDoesNothing) {
    ASSERT_TRUE(window->LoadDisc(DiscPath("ntsc")));
    TempFolder out;
    static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))
        ->setText(QString::fromStdString(out.path().string()));
    window->RunCommand(Dlg::ID_CLEAR_ALL);
    window->RunCommand(Dlg::IDC_START);
    EXPECT_TRUE(env.messages.empty());
    EXPECT_TRUE(dialogs.conversions.empty());
}

TEST_F(MainWindow, BrowseStoresTheChosenFolder) {
    TempFolder out;
    chooser.folder = QString::fromStdString(out.path().string());
    // Browse must put the chosen folder in the output box and also store it.
    window->RunCommand(Dlg::IDC_BROWSE);
    EXPECT_EQ(chooser.asked.back(), "Browser");
    EXPECT_EQ(static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))->text(), chooser.folder);
    EXPECT_EQ(StoredOutFolder(), out.path().u16string());
    // A new window starts with it.
    window = Make(SourceDir() / "Format.xml");
    EXPECT_EQ(static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))->text(), chooser.folder);
    // Cancelling changes nothing.
    chooser.folder.clear();
    window->RunCommand(Dlg::IDC_BROWSE);
    EXPECT_EQ(StoredOutFolder(), out.path().u16string());
}

TEST_F(MainWindow, OpenFolderOpensTheOutputBoxsFolder) {
    // The box's text reaches the desktop opener unchanged.
    static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))->setText("/tmp");
    window->RunCommand(Dlg::IDC_OPENFOLDER);
    ASSERT_EQ(env.opened.size(), 1u);
    EXPECT_EQ(env.opened[0], "/tmp");
}

// -- menus, help, window

TEST_F(MainWindow, MenusHoldTheirEntriesAndOpenBelowTheirButtons) {
    // Each id is paired with its entry text. Several texts ("Load DVD", "Properties") appear under
    // different ids in different menus.
    const std::pair<int, const char*> entries[] = {
        {Dlg::ID_LOAD_DVD, "Load DVD"}, {Dlg::ID_LOAD_FOLDER, "Load DVD Folder"},
        {Dlg::ID_LOAD_ISO, "Load ISO File"}, {Dlg::ID_FILE_PROPERTIES, "Properties"},
        {Dlg::ID_EXIT, "Exit"}, {Dlg::ID_PROPERTIES, "Properties"}, {Dlg::ID_CLEAR_ALL, "Clear All"},
        {Dlg::ID_CHECK_ALL, "Check All"}, {Dlg::ID_UNCHECK_ALL, "UnCheck All"}, {Dlg::ID_TRIM, "Trim"},
        {Dlg::ID_CROP, "Crop"}, {Dlg::ID_EFFECT, "Effect"}, {Dlg::ID_PREFERENCES, "Preferences"},
        {Dlg::ID_HELP_CONTENT, "Help Content"}, {Dlg::ID_SUPPORT, "Support"},
        {Dlg::ID_HOME_PAGE, "Home Page"}, {Dlg::ID_ABOUT, "About"},
        {Dlg::ID_ADD_LOAD_DVD, "Load DVD"}, {Dlg::ID_ADD_LOAD_FOLDER, "Load DVD Folder"},
        {Dlg::ID_ADD_LOAD_ISO, "Load ISO File"}};
    for (const auto& [id, text] : entries) {
        ASSERT_NE(window->MenuAction(id), nullptr) << id;
        EXPECT_EQ(window->MenuAction(id)->text(), text) << id;
    }
    // Clicking each menu button must pop up its menu at the button's bottom-left corner, in global
    // coordinates.
    for (int button : {Dlg::IDC_MENU_FILE, Dlg::IDC_MENU_EDIT, Dlg::IDC_MENU_CLIP, Dlg::IDC_MENU_OPTION,
                       Dlg::IDC_MENU_HELP, Dlg::IDC_ADDFILE}) {
        SCOPED_TRACE(button);
        QWidget* b = window->Control(button);
        QTest::mouseClick(b, Qt::LeftButton);
        QMenu* menu = window->MenuOfButton(button);
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->pos(), b->mapToGlobal(QPoint(0, b->height())));
        // Hidden again so the next button's click starts with no menu open.
        menu->hide();
    }
}

TEST_F(MainWindow, HelpContentOpensTheShippedPageAndHomePageTheBrandingAddress) {
    // DVDCONV_DATA_DIR is set to the source folder, where the help page opened below must exist.
    ScopedEnv data("DVDCONV_DATA_DIR", SourceDir().string());
    window->RunCommand(Dlg::ID_HELP_CONTENT);
    ASSERT_EQ(env.opened.size(), 1u);
    EXPECT_TRUE(fs::exists(env.opened[0])) << env.opened[0];
    EXPECT_EQ(fs::path(env.opened[0]).filename(), "index.html");
    window->RunCommand(Dlg::ID_SUPPORT);
    ASSERT_EQ(env.opened.size(), 2u);
    // Support opens the same help page at its support anchor.
    EXPECT_NE(env.opened[1].find("index.html#support"), std::string::npos) << env.opened[1];
    window->RunCommand(Dlg::ID_HOME_PAGE);
    ASSERT_EQ(env.opened.size(), 3u);
    EXPECT_EQ(env.opened[2], "https://dvdconv.example.org/");
    EXPECT_TRUE(env.messages.empty());
}

TEST_F(MainWindow, CaptionAndTitleStripComeFromSetXml) {
    EXPECT_EQ(window->windowTitle(), "DVD Converter");
    // The settings key path is built from the same name as the window title.
    EXPECT_EQ(window->State().SettingsKeyPath(), u"Software\\DVD Converter");
}

TEST_F(MainWindow, PictureButtonsCarryTooltipsAndTakeTabFocus) {
    // Every picture button must carry a tooltip and take tab focus, checked with the Qt::TabFocus
    // bit.
    for (int id : {Dlg::IDC_ADDFILE, Dlg::IDC_TRIM, Dlg::IDC_START, Dlg::IDC_BROWSE, Dlg::IDC_CLOSE}) {
        EXPECT_FALSE(window->Control(id)->toolTip().isEmpty()) << id;
        EXPECT_NE(window->Control(id)->focusPolicy() & Qt::TabFocus, 0) << id;
    }
    // Pause stays hidden while nothing plays.
    EXPECT_FALSE(window->Control(Dlg::IDC_PAUSE)->isVisible());
}

TEST_F(MainWindow, CloseButtonClosesTheWindow) {
    window->RunCommand(Dlg::IDC_CLOSE);
    EXPECT_FALSE(window->isVisible());
    // Close hides the window with the Rejected result.
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

} // namespace

// One QApplication for all tests, alive while they run and gone before exit.
int main(int argc, char** argv) {
    // QApplication must exist before any widget. It takes argc by reference and removes the Qt
    // options it knows, so GoogleTest parses only what remains.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
