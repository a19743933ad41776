// damaged_read_bench DISC OUT_DIR RUNS: converts title 0 of DISC with an MPEG-4 profile
// (640x480, AAC) as it is and through the fault-injecting disc back end with 200 unreadable
// sectors spread over the title; prints the best time of RUNS for each and what was lost.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/ConversionBatch.h"
#include "convert/ConversionGraph.h"
#include "platform/dvd/DvdFaults.h"
#include "platform/dvd/LibDvd.h"

namespace {

// Both the plain and the damaged runs use this one fixed profile, so their times compare.
EncodeParams Profile() {
    EncodeParams e{};
    e.HasVideo = 1;
    e.Width = 640;
    e.Height = 480;
    e.FrameRate = 29970;
    e.VideoBitRate = 1500000;
    SetName(e.VideoCodecName, "mpeg4");
    e.HasAudio = 1;
    e.SampleRate = 48000;
    e.Channel = 2;
    e.AudioBitRate = 128000;
    SetName(e.AudioCodecName, "aac");
    return e;
}

// Seconds for one conversion of title 0; the lost stretches' count in `lost`.
double ConvertOnce(const std::string& disc, const std::string& out, bool damaged, std::size_t& lost) {
    DvdHandle dvd = MyDVDOpen(disc.c_str());
    if (!dvd) {
        std::fprintf(stderr, "damaged_read_bench: cannot open %s\n", disc.c_str());
        // Exits with 2, the same code as the usage error, so a script sees the run fail.
        std::exit(2);
    }
    DvdDiscInfo info{};
    MyDVDGetInfo(dvd, &info);
    if (damaged) {
        std::uint64_t sectors = 0;
        // The title's size in sectors is the sum of its chapters' sector counts.
        for (int c = 0; c < info.titles[0].chapterCount; ++c) sectors += info.titles[0].chapterSectors[c];
        DvdFaultPlan plan;
        // The bad sectors are spread evenly: for 100,000 sectors they are k*500+7, that is 7, 507,
        // up to 99,507. With fewer than 200 sectors several k hit the same sector and the set
        // keeps fewer than 200.
        for (std::uint64_t k = 0; k < 200; ++k) plan.badSectors.insert(k * sectors / 200 + 7);
        DvdSetFaultPlan(dvd, plan);
    }
    const auto start = std::chrono::steady_clock::now();
    {
        ConversionGraph graph;
        graph.SetDisc(dvd, &info);
        graph.SetEncoderThreads(2);
        ConversionBatch batch(graph);
        BatchItem item;
        item.outputName = damaged ? "damaged.mp4" : "whole.mp4";
        item.task.titleIndex = 0;
        item.task.titleLengthMs = info.titles[0].durationMs;
        item.task.trimLengthMs = info.titles[0].durationMs;
        batch.SetItems({item});
        batch.SetProfile(Profile());
        batch.SetOutputFolder(out);
        batch.SetOverwrite(true);
        batch.RunToEnd({}, 50);
        const auto& r = batch.Results().at(0);
        if (r.status != BatchItemResult::Status::Done) {
            std::fprintf(stderr, "damaged_read_bench: %s\n", r.reason.c_str());
            std::exit(2);
        }
        // Only the number of lost stretches is kept, not where they lie.
        lost = r.lost.size();
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    MyDVDClose(dvd);
    return secs;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: damaged_read_bench DISC OUT_DIR RUNS\n");
        return 2;
    }
    // atoi gives 0 for a non-numeric RUNS, so such a value, and zero, become one run.
    const int runs = std::max(1, std::atoi(argv[3]));
    // The times start high so the first run becomes the minimum; the lost counts hold only the
    // last run's values.
    double whole = 1e9, damaged = 1e9;
    std::size_t lostWhole = 0, lostDamaged = 0;
    // Plain and damaged runs alternate, each writing its own file in OUT_DIR, and overwrite is on
    // so every repeat replaces them.
    for (int i = 0; i < runs; ++i) {
        whole = std::min(whole, ConvertOnce(argv[1], argv[2], false, lostWhole));
        damaged = std::min(damaged, ConvertOnce(argv[1], argv[2], true, lostDamaged));
    }
    std::printf("undamaged %.3f s (lost stretches %zu) damaged %.3f s (lost stretches %zu)\n", whole,
                lostWhole, damaged, lostDamaged);
    return 0;
}
