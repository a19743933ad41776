/*
 * Tests the stored settings (defaults, loading, saving, counting differences) and the startup
 * state built from Set.xml and those settings. HOME and XDG_CONFIG_HOME point into a temporary
 * folder, so the settings key lives there and is gone after each test. Tests that load write
 * values through SettingsKey, call Load and compare the fields. Tests that save write through Save
 * and read back with OpenForRead. A value of the wrong type, out of range or too long must leave
 * the whole object equal to Defaults while Load still returns true. Only a missing key makes Load
 * return false.
 */
#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "app/StartupState.h"
#include "platform/win/ScopedEnv.h"
#include "platform/win/SettingsStore.h"
#include "platform/win/TestFiles.h"
#include "platform/win/TextConvert.h"
#include <fstream>

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    // Declared first because the ScopedEnv members below use its path, and members are initialised
    // in declaration order.
    TempFolder home;
    ScopedEnv homeEnv{"HOME", home.path().string()};
    ScopedEnv xdg{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    // Set to empty so the host's own videos setting cannot reach Defaults. The tests expect
    // home/Videos when that folder exists and home itself otherwise.
    ScopedEnv videos{"XDG_VIDEOS_DIR", ""};
    // Built after the environment members, so it names the key inside the temporary folder:
    // "Software\DVD Converter".
    const std::u16string keyPath = AppSettings::KeyPath(u"DVD Converter");

    // Returns null when the key cannot be opened, so callers assert on it before use.
    std::unique_ptr<SettingsKey> Key() { return SettingsKey::OpenForWrite(keyPath); }
};

TEST_F(AppSettingsTest, KeyPath) {
    EXPECT_EQ(AppSettings::KeyPath(u"DVD Converter"), u"Software\\DVD Converter");
    // An empty name still keeps the trailing backslash; StartupState gives this same path when it
    // has no title.
    EXPECT_EQ(AppSettings::KeyPath(u""), u"Software\\");
}

TEST_F(AppSettingsTest, DefaultsUseTheVideosFolder) {
    // The folder must exist for Defaults to choose it; without it the next test gets home.
    std::filesystem::create_directories(home.path() / "Videos");
    AppSettings s = AppSettings::Defaults();
    const std::u16string videosFolder = Utf8ToUtf16((home.path() / "Videos").string());
    EXPECT_EQ(s.strOutFolder, videosFolder);
    EXPECT_EQ(s.strSnapFolder, videosFolder);
    EXPECT_EQ(s.strImageType, u"BMP");
    EXPECT_EQ(s.strAction, u"No Action");
    EXPECT_EQ(s.cpu_usage, 50u);
}

TEST_F(AppSettingsTest, DefaultsFallBackToHome) {
    AppSettings s = AppSettings::Defaults();
    EXPECT_EQ(s.strOutFolder, Utf8ToUtf16(home.path().string()));
}

// A default-constructed object must already equal Defaults, because a failed Load changes nothing.
TEST_F(AppSettingsTest, MissingKeyKeepsDefaults) {
    AppSettings s;
    EXPECT_FALSE(s.Load(keyPath));
    EXPECT_EQ(s, AppSettings::Defaults());
}

TEST_F(AppSettingsTest, ReadsStoredValues) {
    auto key = Key();
    ASSERT_TRUE(key);
    key->SetString(u"strOutFolder", u"/data/out");
    key->SetString(u"strSnapFolder", u"$HOME/snaps",
                   RegType::ExpandSz); // expandable is a string too
    key->SetString(u"strImageType", u"PNG");
    key->SetString(u"strAction", u"Shut Down");
    key->SetDword(u"cpu_usage", 80);
    key->SetDword(u"Deinterlace", 2); // off
    AppSettings s;
    EXPECT_TRUE(s.Load(keyPath));
    EXPECT_EQ(s.deinterlace, 2u);
    EXPECT_EQ(s.strOutFolder, u"/data/out");
    EXPECT_EQ(s.strSnapFolder, u"$HOME/snaps");
    EXPECT_EQ(s.strImageType, u"PNG");
    EXPECT_EQ(s.strAction, u"Shut Down");
    EXPECT_EQ(s.cpu_usage, 80u);
}

// name becomes the test's suffix, kind picks the write below, and length is used only by kind 3.
struct BadValueCase {
    const char* name;
    std::u16string valueName;
    int kind; // 0 dword, 1 string, 2 binary, 3 string of N chars
    size_t length;
};

class BadValues : public AppSettingsTest, public ::testing::WithParamInterface<BadValueCase> {};

// Because the key exists, Load returns true. Yet the bad value must change neither its own field
// nor any other field.
TEST_P(BadValues, KeepTheDefault) {
    auto key = Key();
    ASSERT_TRUE(key);
    const BadValueCase& c = GetParam();
    switch (c.kind) {
    case 0:
        // For Deinterlace, 7 is out of range, while 2 is accepted.
        key->SetDword(c.valueName, 7);
        break;
    case 1:
        // A numeric string is still refused for a dword field; the stored type must match.
        key->SetString(c.valueName, u"75");
        break;
    case 2:
        key->SetBinary(c.valueName, {1, 2, 3});
        break;
    case 3:
        key->SetString(c.valueName, std::u16string(c.length, u'x'));
        break;
    }
    AppSettings s;
    EXPECT_TRUE(s.Load(keyPath));
    EXPECT_EQ(s, AppSettings::Defaults());
}

// 256 and 1000 characters are refused, while 255 is accepted by the test below, so 255 characters
// is the limit.
INSTANTIATE_TEST_SUITE_P(Values, BadValues,
                         ::testing::Values(BadValueCase{"dword_for_string", u"strOutFolder", 0, 0},
                                           BadValueCase{"binary_for_string", u"strImageType", 2, 0},
                                           BadValueCase{"string_for_dword", u"cpu_usage", 1, 0},
                                           BadValueCase{"binary_for_dword", u"cpu_usage", 2, 0},
                                           BadValueCase{"deinterlace_out_of_range", u"Deinterlace", 0, 0},
                                           BadValueCase{"string_for_deinterlace", u"Deinterlace", 1, 0},
                                           BadValueCase{"256_chars", u"strOutFolder", 3, 256},
                                           BadValueCase{"1000_chars", u"strAction", 3, 1000}),
                         [](const ::testing::TestParamInfo<BadValueCase>& info) {
                             // Used as the test-name suffix, so each name must be unique and made
                             // of letters, digits and underscores.
                             return info.param.name;
                         });

// 255 is the longest string Load keeps.
TEST_F(AppSettingsTest, LongestStringThatFits) {
    auto key = Key();
    ASSERT_TRUE(key);
    key->SetString(u"strSnapFolder", std::u16string(255, u'y'));
    AppSettings s;
    s.Load(keyPath);
    EXPECT_EQ(s.strSnapFolder.size(), 255u);
}

// Save takes a mask of the fields to write. Values it does not name, and values of no field, stay
// as they were in the key.
TEST_F(AppSettingsTest, SaveWritesOnlyTheNamedValues) {
    auto key = Key();
    ASSERT_TRUE(key);
    key->SetString(u"strImageType", u"JPG");
    key->SetString(u"unrelated", u"kept");
    AppSettings s = AppSettings::Defaults();
    s.strOutFolder = u"/new/out";
    s.strImageType = u"PNG"; // changed in memory but not named
    ASSERT_TRUE(s.Save(keyPath, AppSettings::OutFolder));
    auto read = SettingsKey::OpenForRead(keyPath);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Query(u"strOutFolder")->text, u"/new/out");
    EXPECT_EQ(read->Query(u"strImageType")->text, u"JPG");
    EXPECT_EQ(read->Query(u"unrelated")->text, u"kept");
    // Query gives an empty result for an absent value; the lookups above dereference it only for
    // values that were written.
    EXPECT_FALSE(read->Query(u"cpu_usage"));
    ASSERT_TRUE(s.Save(keyPath, AppSettings::AllValues));
    AppSettings back;
    back.Load(keyPath);
    EXPECT_EQ(back, s);
    EXPECT_EQ(SettingsKey::OpenForRead(keyPath)->Query(u"cpu_usage")->type, RegType::Dword);
}

// A plain file at config/dvdconv makes creating the key fail, so Save must report false.
TEST_F(AppSettingsTest, SaveFailsWhenTheKeyCannotBeCreated) {
    std::filesystem::create_directories(home.path() / "config");
    std::ofstream(home.path() / "config" / "dvdconv") << "in the way";
    AppSettings s = AppSettings::Defaults();
    EXPECT_FALSE(s.Save(keyPath, AppSettings::AllValues));
}

// Differences returns a mask with one bit per changed field; string fields compare
// case-sensitively, so "bmp" differs from "BMP".
TEST_F(AppSettingsTest, Differences) {
    AppSettings a = AppSettings::Defaults(), b = a;
    EXPECT_EQ(a.Differences(b), 0u);
    b.strImageType = u"bmp"; // case-sensitive
    b.cpu_usage = 60;
    EXPECT_EQ(a.Differences(b), unsigned(AppSettings::ImageType | AppSettings::CpuUsage));
}

// With no Set.xml, the title and URL stay empty, the key path has an empty name, and no audio or
// subtitle is selected (-1).
TEST_F(AppSettingsTest, StartupStateWithoutSetXml) {
    StartupState state;
    EXPECT_FALSE(state.ReadSetXml(home.path() / "Set.xml"));
    EXPECT_EQ(state.appTitle, u"");
    EXPECT_EQ(state.homePageUrl, u"");
    EXPECT_EQ(state.SettingsKeyPath(), u"Software\\");
    EXPECT_EQ(state.selectedAudioId, -1);
    EXPECT_EQ(state.selectedSubtitleId, -1);
}

// The order matters: ReadSetXml supplies the title that names the key, and ReadSettings then loads
// from it. The title matches keyPath, so the value written below is read.
TEST_F(AppSettingsTest, StartupStateReadsTitleThenSettings) {
    home.Write("Set.xml", "<Set><Profile><Title value=\"DVD Converter\"/>"
                          "<Url value=\"https://example.org\"/></Profile></Set>");
    Key()->SetString(u"strAction", u"Open Folder");
    StartupState state;
    EXPECT_TRUE(state.ReadSetXml(home.path() / "Set.xml"));
    state.ReadSettings();
    EXPECT_EQ(state.appTitle, u"DVD Converter");
    EXPECT_EQ(state.homePageUrl, u"https://example.org");
    EXPECT_EQ(state.settings.strAction, u"Open Folder");
}

} // namespace
