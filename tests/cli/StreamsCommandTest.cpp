// `dvdconv streams`, run as a user runs it, on the authored NTSC disc: the
// stream listing, the --demux report for the whole title and for a play
// range, and the usage errors.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <map>
#include <string>

#include "fixtures/DiscManifest.h"

namespace {

// Outcome of one streams run. exitCode stays -1 on timeout or an abnormal exit.
struct Result {
    int exitCode = -1;
    QByteArray out, err;
};

// Prepends the streams command and allows two minutes. The environment and working folder are left
// as they are.
Result Streams(const QStringList& args) {
    QProcess p;
    p.start(DVDCONV_CLI, QStringList{"streams"} + args);
    Result r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "dvdconv streams timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

class StreamsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing manifest fails these tests instead of skipping them.
        ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs in $DVDCONV_TEST_DISCS";
        disc = QString::fromStdString(manifest.Dir() + "/" + manifest.Str("ntsc.folder"));
    }
    // Expects status 0. Output that is not a JSON object gives an empty object, so later lookups
    // fail as mismatches rather than crashing.
    QJsonObject Json(const QStringList& args) {
        Result r = Streams(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }
    DiscManifest manifest;
    QString disc;
};

TEST_F(StreamsCommand, ListsTheStreamsWithTheDefaultOnesEnabled) {
    QJsonObject o = Json({disc, "--title", "1", "--json"});
    EXPECT_EQ(o["container"].toString(), "program stream");
    // Title 1 on the command line is title 0 in the manifest.
    EXPECT_EQ(o["durationMs"].toInteger(), manifest.Int("ntsc.title.0.duration_ms"));
    QJsonArray s = o["streams"].toArray();
    // Five streams, video first; the rest are identified by the id suffix at the end of their
    // names.
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s[0].toObject()["kind"].toString(), "video");
    EXPECT_TRUE(s[1].toObject()["name"].toString().endsWith("(0000,bd,80)"));
    // Of the streams checked, the first audio stream is enabled by default and the next is not.
    EXPECT_TRUE(s[1].toObject()["enabled"].toBool());
    EXPECT_TRUE(s[2].toObject()["name"].toString().endsWith("(0000,c1,00)"));
    EXPECT_FALSE(s[2].toObject()["enabled"].toBool());
    EXPECT_TRUE(s[3].toObject()["name"].toString().endsWith("(0000,c2,00)"));
    EXPECT_TRUE(s[4].toObject()["name"].toString().endsWith("(0000,bd,20)"));
    // The demux report appears only with --demux.
    EXPECT_FALSE(o.contains("demux"));
    // The text form names the same streams.
    Result text = Streams({disc, "--title", "1"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("(0000,bd,80)"));
}

TEST_F(StreamsCommand, DemuxReportsEveryPinOfTheTitleOrTheRange) {
    struct Case {
        QStringList extra;
        double start, end;
    };
    // The title length in seconds, used as the end of the whole-title case.
    const double duration = double(manifest.Int("ntsc.title.0.duration_ms")) / 1000;
    // The whole title covers 0 to its duration; --start 20 --length 10 covers 20 to 30.
    for (const Case& c : {Case{{}, 0, duration}, Case{{"--start", "20", "--length", "10"}, 20, 30}}) {
        SCOPED_TRACE(c.start);
        QJsonObject o = Json(QStringList{disc, "--title", "1", "--demux", "--json"} + c.extra);
        QJsonObject d = o["demux"].toObject();
        EXPECT_DOUBLE_EQ(d["start"].toDouble(), c.start);
        QJsonArray pins = d["pins"].toArray();
        // Three pins, the first named "Video"; only the first two are checked below.
        ASSERT_EQ(pins.size(), 3);
        EXPECT_EQ(pins[0].toObject()["name"].toString(), "Video");
        for (int i = 0; i < 2; ++i) {
            QJsonObject p = pins[i].toObject();
            EXPECT_TRUE(p["ended"].toBool());
            EXPECT_GT(p["packets"].toInteger(), 0);
            // Exactly one discontinuity per checked pin.
            EXPECT_EQ(p["discontinuities"].toInteger(), 1);
            // For the 20 to 30 range, the first timestamp must lie in 18..21 and the last in
            // 28..31, both exclusive at the top and bottom as coded.
            EXPECT_GE(p["first"].toDouble(), c.start - 2);
            EXPECT_LE(p["first"].toDouble(), c.start + 1);
            EXPECT_GT(p["last"].toDouble(), c.end - 2);
            EXPECT_LT(p["last"].toDouble(), c.end + 1);
        }
    }
}

// A short look at the pictures tells the fidelity disc's titles apart.
TEST_F(StreamsCommand, SaysWhetherATitleIsInterlacedTelecinedOrProgressive) {
    const std::string folder = manifest.Dir() + "/" + manifest.Str("fidelity.folder");
    struct Expect {
        const char* pictures;
        const char* pulldown;
    };
    // Maps each title kind recorded in the manifest to the expected picture and pulldown labels.
    const std::map<std::string, Expect> expected = {
        {"interlaced", {"interlaced", "none"}},  {"telecined", {"telecined", "hard"}},
        {"soft", {"telecined", "soft"}},         {"progressive", {"progressive", "none"}},
        {"wide", {"progressive", "none"}}};
    // t is the 0-based manifest index; the command line takes t + 1.
    for (int t = 0; t < manifest.Int("fidelity.titles"); ++t) {
        const std::string kind = manifest.Str(DiscManifest::Title("fidelity", t, "kind"));
        SCOPED_TRACE(kind);
        QJsonObject o = Json({QString::fromStdString(folder), "--title", QString::number(t + 1), "--json"});
        // expected.at throws for a kind missing from the map, which fails the test.
        EXPECT_EQ(o["pictures"].toString().toStdString(), expected.at(kind).pictures);
        EXPECT_EQ(o["pulldown"].toString().toStdString(), expected.at(kind).pulldown);
    }
}

TEST_F(StreamsCommand, BadArgumentsAreUsageErrors) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Malformed arguments exit with 2. Well-formed ones the disc cannot satisfy exit with 1, and
    // so does a disc that cannot be opened.
    for (const Case& c : {Case{{disc}, 2, "missing --title"}, Case{{disc, "--title", "0"}, 2, "--title"},
                          Case{{disc, "--title", "x"}, 2, "--title"},
                          Case{{disc, "--title", "1", "--start", "5"}, 2, "--demux"},
                          Case{{disc, "--title", "1", "--demux", "--length", "-3"}, 2, "--length"},
                          Case{{disc, "--title", "9"}, 1, "no title 9"},
                          Case{{disc, "--title", "1", "--chapter", "9"}, 1, "no chapter 9"},
                          Case{{disc, "--title", "1", "--demux", "--start", "500"}, 1, "beyond the title's end"},
                          Case{{"/no/such/disc", "--title", "1"}, 1, "Open DVD error"}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Result r = Streams(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
}

} // namespace
