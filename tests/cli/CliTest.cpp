// The command-line front end, run as a user runs it, on the authored discs;
// `info` is checked against lsdvd on the same discs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QProcess>
#include <QXmlStreamReader>
#include <unistd.h>

#include "fixtures/DiscManifest.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one child run. exitCode stays -1 when the child timed out or did not exit normally,
// so a hang or crash can never match an expected status of 0, 1 or 2.
struct RunResult {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs without a desktop: with none, "dvdconv" alone prints its usage instead
// of opening the window.
RunResult RunProgram(const QString& program, const QStringList& args,
                     const QString& workingFolder = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both display variables are removed so that neither an X nor a Wayland session is found. The
    // tests that expect the usage text instead of the window depend on this.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    // An empty working folder leaves the child in this process's current folder.
    if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    RunResult r;
    // Each run gets sixty seconds. On timeout the child is killed and reaped, the test is marked
    // failed but carries on, and the default result with exit code -1 is returned.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "timed out: " << program.toStdString();
        return r;
    }
    // A child that crashed or was signalled reports -1 instead of whatever exitCode() holds after
    // an abnormal exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

RunResult Dvdconv(const QStringList& args) { return RunProgram(DVDCONV_CLI, args); }

// One audio or subpicture stream as lsdvd lists it; only its language code is kept.
struct LsdvdStream {
    QString langcode;
};
// One lsdvd track: its title number, its length in seconds as lsdvd prints it, and its streams in
// listed order.
struct LsdvdTitle {
    int ix = 0;
    double lengthS = 0;
    std::vector<LsdvdStream> audio, subs;
};

std::vector<LsdvdTitle> Lsdvd(const std::string& disc) {
    // Asks lsdvd for XML output that includes the audio and subpicture streams of every track.
    RunResult r = RunProgram("lsdvd", {"-Ox", "-a", "-s", QString::fromStdString(disc)});
    std::vector<LsdvdTitle> titles;
    // Anything lsdvd prints before the XML declaration is dropped. With no declaration the result
    // is empty, and the caller's ASSERT_FALSE then fails.
    int start = r.out.indexOf("<?xml");
    if (start < 0) return titles;
    QXmlStreamReader xml(r.out.mid(start));
    // cur is the track being filled. list is non-null only from a stream's opening audio or subp
    // element up to its streamid, which is how a stream's own ix is told apart from the track's.
    LsdvdTitle* cur = nullptr;
    std::vector<LsdvdStream>* list = nullptr;
    while (!xml.atEnd()) {
        // readNextStartElement also returns false at end elements, so the loop just moves on until
        // atEnd.
        if (!xml.readNextStartElement()) continue;
        QStringView name = xml.name();
        if (name == u"track") {
            titles.emplace_back();
            // emplace_back can move earlier tracks, but cur is reset to the new last element at
            // once, so it never points at a moved one.
            cur = &titles.back();
        } else if (cur && name == u"ix" && !list) {
            cur->ix = xml.readElementText().toInt();
        } else if (cur && name == u"length") {
            cur->lengthS = xml.readElementText().toDouble();
        } else if (cur && (name == u"audio" || name == u"subp")) {
            // Each audio or subp element appends an empty stream, and the langcode element that
            // follows fills it in.
            list = name == u"audio" ? &cur->audio : &cur->subs;
            list->emplace_back();
        } else if (list && name == u"langcode") {
            list->back().langcode = xml.readElementText();
        } else if (list && name == u"streamid") {
            // The streamid text is read and thrown away; it only marks the end of the current
            // stream.
            xml.readElementText();
            list = nullptr; // last field of a stream
        }
    }
    return titles;
}

class CliOnDiscs : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test in this fixture is skipped, not failed, when the disc manifest cannot be
        // loaded.
        if (!manifest.Load(DiscManifest::DiscDir())) GTEST_SKIP() << "no authored discs";
    }
    DiscManifest manifest;
};

} // namespace

TEST_F(CliOnDiscs, InfoAgreesWithLsdvd) {
    // Two folder discs and one ISO image. Names that begin with "ntsc" get the NTSC time
    // correction below.
    for (const std::string disc : {"ntsc", "pal", "ntsc.iso"}) {
        SCOPED_TRACE(disc);
        std::string path = manifest.Dir() + "/" + disc;
        // rfind at position 0 is a prefix test, so "ntsc.iso" counts as NTSC too.
        bool ntsc = disc.rfind("ntsc", 0) == 0;
        RunResult r = Dvdconv({"info", "--json", QString::fromStdString(path)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QJsonArray ours = QJsonDocument::fromJson(r.out).object()["titles"].toArray();

        std::vector<LsdvdTitle> peer = Lsdvd(path);
        ASSERT_FALSE(peer.empty());
        // listed counts the lsdvd titles that dvdconv should also list. ours is walked in step
        // with it, so both must give the titles in the same order.
        int listed = 0;
        for (const LsdvdTitle& t : peer) {
            // lsdvd prints the IFO's nominal time; NTSC content runs 1001/1000 longer.
            double realMs = t.lengthS * 1000.0 * (ntsc ? 1.001 : 1.0);
            // Titles under three seconds of real time are left out of dvdconv's list, so they are
            // skipped here as well. For example, lengthS 2.997 on NTSC gives 2999.997 ms, which
            // passes the 2999 ms bound and is kept.
            if (realMs < 3000 - 1) continue;
            ASSERT_LT(listed, ours.size());
            QJsonObject o = ours[listed++].toObject();
            char name[32], length[64];
            // Title 1 becomes "Title_01".
            std::snprintf(name, sizeof name, "Title_%02d", t.ix);
            // Whole seconds are taken after adding half a millisecond. For example, lengthS 59.94
            // on NTSC gives 59999.94 ms, so 60.00044 s truncates to 60 and prints as "00:01:00".
            long s = static_cast<long>(realMs / 1000.0 + 0.0005);
            std::snprintf(length, sizeof length, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
            EXPECT_EQ(o["name"].toString().toStdString(), name);
            EXPECT_EQ(o["length"].toString().toStdString(), length);
            // durationMs may differ from the corrected lsdvd time by up to 40 ms either way.
            EXPECT_NEAR(o["durationMs"].toDouble(), realMs, 40);
            QJsonArray audio = o["audio"].toArray(), subs = o["subtitles"].toArray();
            // The stream counts must agree before the loops below index both lists by the same
            // position.
            ASSERT_EQ(audio.size(), static_cast<qsizetype>(t.audio.size()));
            ASSERT_EQ(subs.size(), static_cast<qsizetype>(t.subs.size()));
            for (size_t i = 0; i < t.audio.size(); ++i)
                EXPECT_EQ(audio[i].toObject()["languageCode"].toString(), t.audio[i].langcode);
            for (size_t i = 0; i < t.subs.size(); ++i)
                EXPECT_EQ(subs[i].toObject()["languageCode"].toString(), t.subs[i].langcode);
        }
        // Every title dvdconv lists must have been matched by a long enough lsdvd title; extra
        // entries in ours fail here.
        EXPECT_EQ(listed, ours.size());
    }
}

TEST_F(CliOnDiscs, InfoTextShowsTheTitleList) {
    RunResult r = Dvdconv({"info", QString::fromStdString(manifest.Dir() + "/ntsc")});
    ASSERT_EQ(r.exitCode, 0);
    std::string text = r.out.toStdString();
    EXPECT_NE(text.find("Title_01"), std::string::npos);
    EXPECT_NE(text.find("English(AC3 2ch)"), std::string::npos) << text;
    // Title_03 on the NTSC disc is one of the titles expected to be filtered out as too short.
    EXPECT_EQ(text.find("Title_03"), std::string::npos) << "a title under 3 s is listed";
}

// The display aspect comes from the IFO: 4:3 and 16:9 title sets on one disc.
TEST_F(CliOnDiscs, InfoShowsEachTitlesDisplayAspect) {
    // The test is skipped when the manifest has no entry for the fidelity disc.
    if (!manifest.Has("fidelity.folder")) GTEST_SKIP() << "no fidelity disc";
    RunResult r = Dvdconv({"info", "--json", QString::fromStdString(manifest.Folder("fidelity"))});
    ASSERT_EQ(r.exitCode, 0);
    QJsonArray titles = QJsonDocument::fromJson(r.out).object()["titles"].toArray();
    // Exactly one entry for each title the manifest records for the fidelity disc.
    ASSERT_EQ(titles.size(), manifest.Int("fidelity.titles"));
    for (int t = 0; t < titles.size(); ++t) {
        // The expected aspect is "x:y" built from the manifest's numbers for title t, which is
        // 0-based. For example, 16 and 9 give "16:9".
        const std::string want = std::to_string(manifest.Int(DiscManifest::Title("fidelity", t, "aspect_x"))) +
                                 ":" + std::to_string(manifest.Int(DiscManifest::Title("fidelity", t, "aspect_y")));
        EXPECT_EQ(titles[t].toObject()["aspect"].toString().toStdString(), want) << t;
    }
    r = Dvdconv({"info", QString::fromStdString(manifest.Folder("fidelity"))});
    // In the text form, the aspect follows the output file name after two spaces.
    EXPECT_TRUE(r.out.contains("Title_05.mp4  16:9")) << r.out.toStdString();
}

TEST_F(CliOnDiscs, BadDiscsSayOpenDvdError) {
    // The process id in the folder name keeps concurrent runs apart.
    fs::path tmp = fs::temp_directory_path() / ("dvdconv-cli-" + std::to_string(::getpid()));
    // "nodvd" exists but holds only an empty subfolder.
    fs::create_directories(tmp / "nodvd" / "sub");
    // A zero-byte image.
    std::ofstream(tmp / "empty.iso").close();
    {
        std::ifstream in(manifest.Dir() + "/ntsc.iso", std::ios::binary);
        // Copies the first 300 KiB of the real ISO. Writing gcount() bytes copies a shorter image
        // whole.
        std::vector<char> head(300 * 1024);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(tmp / "cut.iso", std::ios::binary).write(head.data(), in.gcount());
    }
    // "missing" is never created.
    for (const fs::path& p : {tmp / "missing", tmp / "nodvd", tmp / "empty.iso", tmp / "cut.iso"}) {
        SCOPED_TRACE(p.string());
        RunResult r = Dvdconv({"info", QString::fromStdString(p.string())});
        // Each bad input must give status 1, the message on stderr and nothing on stdout.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Open DVD error")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    fs::remove_all(tmp);
}

// Malformed command lines exit with 2. --help alone exits with 0 and is checked here only for its
// status.
TEST(Cli, UsageErrorsExitWithTwo) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* err;
    } cases[] = {
        {{}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"info"}, 2, "missing DISC"},
        {{"info", "a", "b"}, 2, "unexpected argument 'b'"},
        {{"info", "--bogus", "a"}, 2, "unexpected argument '--bogus'"},
        {{"--help"}, 0, ""},
    };
    for (const auto& c : cases) {
        RunResult r = Dvdconv(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
}

TEST(Cli, ProfilesListTheCatalogueWithItsDefault) {
    QProcess p;
    // Runs in the folder named by DVDCONV_SOURCE_DIR. Unlike RunProgram, this run keeps the
    // desktop variables.
    p.setWorkingDirectory(QString::fromLocal8Bit(std::getenv("DVDCONV_SOURCE_DIR")));
    p.start(DVDCONV_CLI, {"profiles", "--json"});
    ASSERT_TRUE(p.waitForFinished(30000));
    QJsonArray list = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // The catalogue must offer at least twelve profiles.
    ASSERT_GE(list.size(), 12);
    int defaults = 0;
    for (const auto& v : list) {
        QJsonObject o = v.toObject();
        EXPECT_FALSE(o["name"].toString().isEmpty());
        EXPECT_TRUE(o["extension"].toString().startsWith('.'));
        // Exactly one profile may be the default, and it must be the one at index 1.
        if (o["default"].toBool()) {
            ++defaults;
            EXPECT_EQ(o["index"].toInt(), 1);
        }
    }
    EXPECT_EQ(defaults, 1);
}

TEST(Cli, ProfilesReportAMissingCatalogue) {
    // A copy of the program in a folder of its own: the build folder's data is
    // not beside it.
    const fs::path alone = fs::temp_directory_path() / ("dvdconv-alone-" + std::to_string(::getpid()));
    // A lone bin folder with nothing beside the copied program.
    fs::create_directories(alone / "bin");
    fs::copy_file(DVDCONV_CLI, alone / "bin" / "dvdconv", fs::copy_options::overwrite_existing);
    QProcess p;
    p.setWorkingDirectory(QDir::tempPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DVDCONV_DATA_DIR points nowhere, and the working folder is the temp folder, so none of the
    // lookups can find the catalogue.
    env.insert("DVDCONV_DATA_DIR", "/nonexistent");
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString((alone / "bin" / "dvdconv").string()), {"profiles"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    // An exact match: the message must appear once, alone, ending with a newline.
    EXPECT_EQ(err, "Load Format.xml error\n") << "once, on a line of its own";
    fs::remove_all(alone);
}

TEST(Cli, EveryCommandPrintsItsOwnUsage) {
    // Each of the four commands is tried with both help flags.
    for (const char* command : {"info", "profiles", "streams", "convert"}) {
        SCOPED_TRACE(command);
        for (const char* help : {"--help", "-h"}) {
            RunResult r = Dvdconv({command, help});
            EXPECT_EQ(r.exitCode, 0);
            // The usage goes to stdout, begins with "usage: dvdconv" and the command name, and
            // leaves stderr empty.
            EXPECT_TRUE(r.out.startsWith(QByteArray("usage: dvdconv ") + command)) << r.out.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
    }
    // After other arguments too.
    RunResult r = Dvdconv({"convert", "/nonexistent", "--titles", "1", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("--overwrite"));
}

TEST(Cli, WithoutADesktopTheWindowIsRefusedWithTheUsage) {
    // With no arguments and no display, the program exits with 2 and writes the usage and the
    // reason to stderr, not stdout.
    RunResult r = Dvdconv({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("usage: dvdconv")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("The window needs a desktop")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // A disc to open in the window is refused the same way.
    r = Dvdconv({QDir::tempPath()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("The window needs a desktop")) << r.err.toStdString();
}

// The program built here finds its data from any working folder, by any path.
TEST_F(CliOnDiscs, RunsFromAnyFolder) {
    const fs::path program = fs::path(DVDCONV_CLI);
    // The relative form is computed from the temp folder, which is also the working folder given
    // to RunProgram below, so both forms name the same program.
    const fs::path relative = fs::relative(program, fs::temp_directory_path());
    for (const QString& path : {QString::fromStdString(program.string()), QString::fromStdString(relative.string())}) {
        SCOPED_TRACE(path.toStdString());
        RunResult r = RunProgram(path, {"info", QString::fromStdString((manifest.Dir() + "/ntsc"))},
                                 QDir::tempPath());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("Title_01.mp4")) << r.out.toStdString();
    }
}

// cmake --install puts the program, its modules, its data, the desktop entry,
// the icon and the man page where the program and the desktop find them.
TEST_F(CliOnDiscs, InstalledProgramFindsItsDataAndModules) {
    const fs::path prefix = fs::temp_directory_path() / ("dvdconv-install-" + std::to_string(::getpid()));
    // A leftover prefix from an earlier run is removed first, so its files cannot satisfy the
    // checks below.
    fs::remove_all(prefix);
    // Installs the build tree at DVDCONV_BUILD_DIR into the fresh prefix.
    RunResult install = RunProgram("cmake", {"--install", DVDCONV_BUILD_DIR, "--prefix",
                                             QString::fromStdString(prefix.string())});
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    for (const char* file : {"bin/dvdconv", "lib/dvdconv/dvdconv-engine.so", "share/dvdconv/Format.xml",
                             "share/dvdconv/Set.xml", "share/dvdconv/help/index.html",
                             "share/applications/dvdconv.desktop",
                             "share/icons/hicolor/scalable/apps/dvdconv.svg", "share/man/man1/dvdconv.1"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    // The window module is only required when the build produced it, and the skin only when the
    // source tree has it.
    if (fs::exists(fs::path(DVDCONV_BUILD_DIR) / "app" / "dvdconv-window.so"))
        EXPECT_TRUE(fs::exists(prefix / "lib/dvdconv/dvdconv-window.so"));
    if (const char* src = std::getenv("DVDCONV_SOURCE_DIR"); src && fs::exists(fs::path(src) / "skin" / "maindlg.png"))
        EXPECT_TRUE(fs::exists(prefix / "share/dvdconv/skin/maindlg.png"));
    const QString installed = QString::fromStdString((prefix / "bin" / "dvdconv").string());
    const QString disc = QString::fromStdString((manifest.Dir() + "/ntsc"));
    // The installed copy is run from the temp folder, away from both the build and the source
    // tree.
    RunResult info = RunProgram(installed, {"info", disc}, QDir::tempPath());
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("Title_01.mp4")) << info.out.toStdString();
    // streams on title 1 must also succeed from the installed copy.
    RunResult streams = RunProgram(installed, {"streams", disc, "--title", "1"}, QDir::tempPath());
    EXPECT_EQ(streams.exitCode, 0) << streams.err.toStdString();
    fs::remove_all(prefix);
}
