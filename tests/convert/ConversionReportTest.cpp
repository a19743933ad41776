// A failing conversion is reported once: the pipeline keeps the failed
// step's text as the item's reason and shows nothing itself, so the front end
// that drives the batch (a message box in the window, a line on the command
// line) is the only one to tell the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/ConversionBatch.h"
#include "convert/ConversionGraph.h"
#include "fixtures/DiscManifest.h"
#include "platform/dvd/LibDvd.h"
#include "platform/win/MessageService.h"
#include "platform/win/TestFiles.h"

namespace {

EncodeParams WavParams() {
    EncodeParams e{};
    e.HasVideo = 0;
    e.HasAudio = 1;
    e.SampleRate = 48000;
    e.Channel = 2;
    e.AudioBitRate = 1536000;
    SetName(e.AudioCodecName, "pcm_s16le");
    return e;
}

TEST(ConversionReport, AFailedBuildStepIsTheItemsReasonAndNoMessage) {
    DiscManifest manifest;
    ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
    std::vector<std::string> shown;
    auto previous = MessageService::SetSink([&](MessageKind, const std::string& t) { shown.push_back(t); });

    DvdHandle dvd = MyDVDOpen((manifest.Dir() + "/" + manifest.Str("ntsc.folder")).c_str());
    ASSERT_NE(dvd, 0u);
    DvdDiscInfo info{};
    MyDVDGetInfo(dvd, &info);
    TempFolder out;
    std::vector<BatchItemResult> results;
    {
        ConversionGraph graph;
        graph.SetDisc(dvd, &info);
        ConversionBatch batch(graph);
        BatchItem missing; // a title the disc does not have: the source cannot select it
        missing.outputName = "Title_31.wav";
        missing.task.titleIndex = 30;
        missing.task.titleLengthMs = missing.task.trimLengthMs = 5000;
        batch.SetItems({missing});
        batch.SetProfile(WavParams());
        batch.SetOutputFolder(out.path().string());
        batch.RunToEnd({}, 50);
        results = batch.Results();
        EXPECT_EQ(graph.LastError(), "SetDvdReader error");
    }
    MyDVDClose(dvd);
    MessageService::SetSink(previous);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, BatchItemResult::Status::Failed);
    EXPECT_NE(results[0].reason.find("SetDvdReader error"), std::string::npos) << results[0].reason;
    EXPECT_TRUE(shown.empty()) << shown.front();
}

} // namespace
