// Every choice the output settings dialog offers converts: for each profile
// of the shipped Format.xml, its defaults and then each item of each of its
// eight lists, one list changed at a time, go through a 1-second conversion of
// the sample disc's first title (short, so that the walk's some 300
// conversions stay within a few minutes), and ffprobe checks the file's
// codecs, picture size and rate and sound format. Settings that come out the same (a list
// item equal to the default) are converted once. One case per profile, so a
// failing profile shows by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "convert/ConversionBatch.h"
#include "convert/ConversionGraph.h"
#include "fixtures/DiscManifest.h"
#include "platform/dvd/LibDvd.h"
#include "platform/win/TestFiles.h"
#include "platform/win/TextConvert.h"
#include "profiles/ChoiceList.h"
#include "profiles/ProfileCatalogue.h"
#include "sink/MediaProbe.h"

namespace fs = std::filesystem;

namespace {

constexpr double kClipMs = 1000;

std::vector<OutputProfile> Shipped() {
    ProfileCatalogue catalogue;
    std::vector<OutputProfile> out;
    if (!catalogue.Load(SourceDir() / "Format.xml")) return out;
    catalogue.Lock();
    for (auto* node = catalogue.First(); node; node = catalogue.Next(node)) out.push_back(node->profile);
    catalogue.Unlock();
    return out;
}

const std::vector<OutputProfile>& Profiles() {
    static const std::vector<OutputProfile> profiles = Shipped();
    return profiles;
}

std::vector<int> ProfileNumbers() {
    std::vector<int> n;
    for (size_t i = 0; i < Profiles().size(); ++i) n.push_back(int(i));
    return n;
}

std::string U8(std::u16string_view s) { return Utf16ToUtf8(s); }

// One conversion of the walk: the profile's settings with one list item put in.
struct Case {
    std::string what; // "FrameRates=25000"
    EncodeParams params;
};

std::string Key(const EncodeParams& e) {
    std::string k;
    if (e.HasVideo)
        k += std::string(TextOf(e.VideoCodecName)) + " " + std::to_string(e.Width) + "x" +
             std::to_string(e.Height) + "@" + std::to_string(e.FrameRate) + " " + std::to_string(e.VideoBitRate);
    if (e.HasAudio)
        k += "|" + std::string(TextOf(e.AudioCodecName)) + " " + std::to_string(e.SampleRate) + "/" +
             std::to_string(e.Channel) + " " + std::to_string(e.AudioBitRate);
    return k;
}

// The defaults, then every list item that changes them, one list at a time.
std::vector<Case> CasesOf(const OutputProfile& p) {
    std::vector<Case> cases{{"defaults", p.EncodeParams}};
    std::set<std::string> seen{Key(p.EncodeParams)};
    auto add = [&](const char* list, const std::u16string& value, auto apply) {
        Case c{std::string(list) + "=" + U8(value), p.EncodeParams};
        apply(c.params, U8(value));
        if (seen.insert(Key(c.params)).second) cases.push_back(c);
    };
    auto walk = [&](const char* name, std::u16string_view list, auto apply) {
        for (const ChoiceItem& item : ChoiceList::Items(list)) add(name, item.value, apply);
    };
    auto number = [](const std::string& v) { return ParseDecimal(Utf8ToUtf16(v)); };
    if (p.EncodeParams.HasVideo) {
        walk("Resolutions", TextOf(p.Resolutions), [](EncodeParams& e, const std::string& v) {
            std::sscanf(v.c_str(), "%d*%d", &e.Width, &e.Height);
        });
        walk("FrameRates", TextOf(p.FrameRates), [&](EncodeParams& e, const std::string& v) { e.FrameRate = number(v); });
        walk("VideoCodecs", TextOf(p.VideoCodecs), [](EncodeParams& e, const std::string& v) { SetName(e.VideoCodecName, v); });
        walk("VideoBitRates", TextOf(p.VideoBitRates), [&](EncodeParams& e, const std::string& v) { e.VideoBitRate = number(v); });
    }
    if (p.EncodeParams.HasAudio) {
        walk("SampleRates", TextOf(p.SampleRates), [&](EncodeParams& e, const std::string& v) { e.SampleRate = number(v); });
        walk("Channels", TextOf(p.Channels), [&](EncodeParams& e, const std::string& v) { e.Channel = number(v); });
        walk("AudioCodecs", TextOf(p.AudioCodecs), [](EncodeParams& e, const std::string& v) { SetName(e.AudioCodecName, v); });
        walk("AudioBitRates", TextOf(p.AudioBitRates), [&](EncodeParams& e, const std::string& v) { e.AudioBitRate = number(v); });
    }
    return cases;
}

// What ffprobe calls the format an encoder writes (libx264 -> h264).
std::string CodecOf(const char* encoder) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    return codec ? avcodec_get_name(codec->id) : std::string("?");
}

class CatalogueWalk : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_FALSE(Profiles().empty()) << "Format.xml did not load";
        ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
        const std::string folder = manifest.Folder("ntsc");
        disc = MyDVDOpen(folder.c_str());
        ASSERT_TRUE(disc) << folder;
        ASSERT_EQ(0, MyDVDGetInfo(disc, &info));
        sourceWidth = manifest.Int("ntsc.width");
        sourceHeight = manifest.Int("ntsc.height");
    }
    void TearDown() override {
        if (disc) MyDVDClose(disc);
    }

    // Converts the clip with `params`; the written file, or empty.
    std::string Convert(ConversionGraph& graph, const EncodeParams& params, const std::string& name) {
        BatchItem item;
        item.outputName = name;
        item.task.titleIndex = 0;
        item.task.titleLengthMs = info.titles[0].durationMs;
        item.task.trimStartMs = 0;
        item.task.trimLengthMs = kClipMs;
        ConversionBatch batch(graph);
        batch.SetItems({item});
        batch.SetProfile(params);
        batch.SetOutputFolder(out.path().string());
        batch.SetOverwrite(true);
        batch.RunToEnd({}, 100);
        const BatchItemResult& r = batch.Results().at(0);
        EXPECT_EQ(BatchItemResult::Status::Done, r.status) << r.reason;
        return r.status == BatchItemResult::Status::Done ? r.path : std::string();
    }

    void Check(const std::string& path, const EncodeParams& e) {
        const probe::Result file = probe::File(path);
        ASSERT_TRUE(file.ok) << "ffprobe cannot read " << path;
        EXPECT_NEAR(kClipMs / 1000, file.duration, 0.3);
        EXPECT_EQ(e.HasVideo ? 1 : 0, file.Count("video"));
        EXPECT_EQ(e.HasAudio ? 1 : 0, file.Count("audio"));
        if (const probe::Stream* v = file.Of("video"); v && e.HasVideo) {
            EXPECT_EQ(CodecOf(e.VideoCodecName), v->codec);
            const bool same = e.Width == 0 && e.Height == 0;
            EXPECT_EQ(same ? sourceWidth : e.Width, v->width);
            EXPECT_EQ(same ? sourceHeight : e.Height, v->height);
            const double fps = e.FrameRate ? e.FrameRate / 1000.0 : 30000 / 1001.0;
            EXPECT_NEAR(fps, v->fps, fps * 0.04);
        }
        if (const probe::Stream* a = file.Of("audio"); a && e.HasAudio) {
            EXPECT_EQ(CodecOf(e.AudioCodecName), a->codec);
            EXPECT_EQ(e.SampleRate, a->sampleRate);
            EXPECT_EQ(e.Channel, a->channels);
        }
    }

    DiscManifest manifest;
    DvdHandle disc = 0;
    DvdDiscInfo info{};
    int sourceWidth = 0, sourceHeight = 0;
    TempFolder out;
};

TEST_P(CatalogueWalk, EveryChoiceConverts) {
    const OutputProfile& p = Profiles().at(size_t(GetParam()));
    SCOPED_TRACE("profile " + std::to_string(p.Index) + " (" + U8(TextOf(p.ProfileName)) + ")");
    ConversionGraph graph;
    graph.SetDisc(disc, &info);
    graph.SetEncoderThreads(2);
    int n = 0;
    for (const Case& c : CasesOf(p)) {
        SCOPED_TRACE(c.what + ": " + Key(c.params));
        const std::string name = "walk_" + std::to_string(n++) + U8(TextOf(p.FormatExt));
        const std::string path = Convert(graph, c.params, name);
        if (path.empty()) continue;
        Check(path, c.params);
        fs::remove(path);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedProfiles, CatalogueWalk, ::testing::ValuesIn(ProfileNumbers()),
                         [](const ::testing::TestParamInfo<int>& i) { return "Profile" + std::to_string(i.param); });

} // namespace
