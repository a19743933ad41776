// dvdconv convert DISC [--titles 1,3 | --all] [--profile NAME|INDEX] [--out DIR] [--merge]
//   [--start HH:MM:SS --length HH:MM:SS] [--crop L,T,R,B] [--aspect keep|full|16:9|4:3]
//   [--brightness N --saturation N --hue N --volume N] [--audio ID] [--subtitle ID|none]
//   [--cpu-usage PERCENT] [--deinterlace auto|on|off] [--overwrite]
//
// Converts titles of a disc with the same batch run as the window: one file
// per title named "Title_NN" plus the profile's extension (one file for all
// with --merge), a progress line on the terminal, a summary of the files
// written and of what failed, and exit status 1 when any title failed.
// Defaults: every title of at least 3 s, the default profile, the configured
// output folder and CPU usage. Titles count from 1.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ConvertChoiceCheck.h"
#include "app/StartupState.h"
#include "app/TitleListText.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "convert/ConversionBatch.h"
#include "convert/ConversionGraph.h"
#include "platform/dvd/LibDvd.h"
#include "platform/win/DataFiles.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/MessageService.h"
#include "platform/win/TextConvert.h"
#include "profiles/ProfileCatalogue.h"
#include "sink/OutputFileWriter.h"

namespace fs = std::filesystem;

namespace {

// Shared between the signal handler and the progress callback given to RunToEnd, which turns it
// into a cancel request; it is only ever set, never cleared.
std::atomic<bool> g_interrupted{false};

// The first Ctrl-C (or SIGTERM) cancels: the batch finishes the open file with what was
// converted, trailer included. A second one ends the program at once.
void OnInterrupt(int) {
    // exchange returns the old value, so the first signal only raises the flag and the second
    // finds it already true and leaves through _exit, which is async-signal-safe and skips
    // destructors and atexit handlers; 130 is the shell's status for a death by SIGINT (128 + 2).
    if (g_interrupted.exchange(true)) _exit(130);
}

// "HH:MM:SS", "MM:SS" or seconds, each part may carry a fraction; ms.
bool ParseClock(const std::optional<std::string>& text, double* ms) {
    // An absent option succeeds without touching *ms, so the defaults in Options stay: start 0,
    // length -1 for "to the end".
    if (!text) return true;
    double total = 0;
    int parts = 0;
    std::stringstream in(*text);
    std::string part;
    // Each part shifts the running total by 60, so "1:30:15.5" gives ((1 × 60) + 30) × 60 + 15.5 =
    // 5415.5 s, stored as 5415500 ms, and a lone "90" is 90 s.
    while (std::getline(in, part, ':')) {
        char* end = nullptr;
        double v = std::strtod(part.c_str(), &end);
        // An empty part (as in "1::5"), trailing text after the number, a negative value or a
        // fourth part each reject the whole text; ++parts is reached only once the part itself is
        // valid.
        if (part.empty() || *end || v < 0 || ++parts > 3) return false;
        total = total * 60 + v;
    }
    if (parts == 0) return false;
    *ms = total * 1000.0;
    return true;
}

// The whole text must be a number inside [lo, hi]; *out is left alone on failure. With base 0,
// strtol also takes a "0x" prefix (used for the stream ids) and reads a leading 0 as octal. A
// value too large for long is clamped by strtol and then fails the hi check.
bool ParseInt(const std::string& text, long lo, long hi, long* out, int base = 10) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, base);
    if (text.empty() || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Appends to out without clearing it, and stops at the first bad element, so values read before it
// stay pushed. An empty text yields no part and returns false.
bool ParseList(const std::string& text, std::vector<long>& out, long lo, long hi) {
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        long v;
        if (!ParseInt(part, lo, hi, &v)) return false;
        out.push_back(v);
    }
    return !out.empty();
}

std::string Clock(std::int64_t ms) {
    // A negative time, as an unknown remaining time, prints as a placeholder of the same width.
    if (ms < 0) return "--:--:--";
    std::int64_t s = ms / 1000;
    char buf[32];
    // Truncates to whole seconds: 3725999 ms is 3725 s, printed "01:02:05"; hours past 99 widen
    // the field.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
    return buf;
}

bool FindProfile(const ProfileCatalogue& catalogue, const std::string& wanted, OutputProfile& out) {
    long index;
    // Any text that parses as a non-negative number is taken only as an index, so a profile whose
    // name is all digits cannot be chosen by name.
    if (ParseInt(wanted, 0, 1 << 30, &index)) return catalogue.FindByIndex(std::int32_t(index), out);
    bool found = false;
    catalogue.Lock();
    // The first profile whose name matches exactly, case included, after conversion to UTF-8,
    // wins; the catalogue stays locked for the whole walk.
    for (auto* n = catalogue.First(); n; n = catalogue.Next(n))
        if (Utf16ToUtf8(TextOf(n->profile.ProfileName)) == wanted) {
            out = n->profile;
            found = true;
            break;
        }
    catalogue.Unlock();
    return found;
}

// Index 1 first, else the first profile in the catalogue; false only when the catalogue is empty,
// leaving out untouched.
bool DefaultProfileOf(const ProfileCatalogue& catalogue, OutputProfile& out) {
    if (catalogue.FindByIndex(1, out)) return true;
    catalogue.Lock();
    const auto* first = catalogue.First();
    if (first) out = first->profile;
    catalogue.Unlock();
    return first != nullptr;
}

struct Options {
    std::string disc;
    std::vector<long> titles; // from 1; empty: every listed title
    std::optional<std::string> profile, out;
    bool merge = false, overwrite = false;
    // A lengthMs of -1 means up to the end of the title; startMs is clamped to each title's length
    // later.
    double startMs = 0, lengthMs = -1;
    PictureSettings picture;
    // -1 means not given; "--subtitle none" also leaves -1.
    int audioId = -1, subtitleId = -1;
    std::optional<long> cpuUsage;
    std::optional<int> fieldMode; // FieldMode; the settings' when not given
};

// Returns 0 on success, otherwise the nonzero status that CliOptions' error reporting gives; every
// option is asked for before the error check.
int Parse(const CommandArgs& args, Options& o) {
    CliOptions opts("convert", args);
    auto titles = opts.Value("--titles");
    bool all = opts.Flag("--all");
    o.profile = opts.Value("--profile");
    o.out = opts.Value("--out");
    o.merge = opts.Flag("--merge");
    auto start = opts.Value("--start"), length = opts.Value("--length");
    auto crop = opts.Value("--crop"), aspect = opts.Value("--aspect");
    auto brightness = opts.Value("--brightness"), saturation = opts.Value("--saturation");
    auto hue = opts.Value("--hue"), volume = opts.Value("--volume");
    auto audio = opts.Value("--audio"), subtitle = opts.Value("--subtitle");
    auto cpu = opts.Value("--cpu-usage");
    auto deinterlace = opts.Value("--deinterlace");
    o.overwrite = opts.Flag("--overwrite");
    auto disc = opts.Positional();
    if (opts.HasError() || !opts.Finish()) return opts.ReportErrors();
    if (!disc) return opts.UsageError("missing DISC");
    o.disc = *disc;
    if (titles && all) return opts.UsageError("--titles and --all exclude each other");
    if (titles && !ParseList(*titles, o.titles, 1, 99))
        return opts.UsageError("--titles wants title numbers from 1, such as 1,3");
    if (!ParseClock(start, &o.startMs)) return opts.UsageError("--start wants HH:MM:SS");
    if (!ParseClock(length, &o.lengthMs)) return opts.UsageError("--length wants HH:MM:SS");
    // Only an explicit zero length is refused here; a start past the end of a title is clamped per
    // title instead.
    if (length && o.lengthMs == 0) return opts.UsageError("--length 0 leaves nothing to convert");
    if (crop) {
        std::vector<long> c;
        // Exactly four values, each from 0 to 4096.
        if (!ParseList(*crop, c, 0, 4096) || c.size() != 4)
            return opts.UsageError("--crop wants the picture rectangle L,T,R,B in source pixels (8,0,712,480)");
        o.picture.cropLeft = std::int32_t(c[0]);
        o.picture.cropTop = std::int32_t(c[1]);
        o.picture.cropRight = std::int32_t(c[2]);
        o.picture.cropBottom = std::int32_t(c[3]);
    }
    if (aspect) {
        const char* names[] = {"keep", "full", "16:9", "4:3"};
        int mode = -1;
        for (int i = 0; i < 4; ++i)
            if (*aspect == names[i]) mode = i;
        if (mode < 0) return opts.UsageError("--aspect wants keep, full, 16:9 or 4:3");
        o.picture.aspectMode = mode;
    }
    // Each entry refers to its optional and to the PictureSettings field it fills, so one loop
    // checks and stores all four; an option left out keeps the field's default.
    struct Range {
        const std::optional<std::string>& text;
        const char* name;
        long lo, hi;
        std::int32_t* field;
    } ranges[] = {{brightness, "--brightness", 0, 256, &o.picture.lumaGain},
                  {saturation, "--saturation", 0, 128, &o.picture.saturation},
                  {hue, "--hue", -180, 180, &o.picture.hue},
                  {volume, "--volume", 0, 1024, &o.picture.volume}};
    for (const Range& r : ranges) {
        long v;
        if (!r.text) continue;
        if (!ParseInt(*r.text, r.lo, r.hi, &v))
            return opts.UsageError(std::string(r.name) + " wants a number from " +
                                   std::to_string(r.lo) + " to " + std::to_string(r.hi));
        *r.field = std::int32_t(v);
    }
    long id;
    if (audio) {
        // Base 0 takes "0xBD80" as well as its decimal form.
        if (!ParseInt(*audio, 0, 0xFFFF, &id, 0)) return opts.UsageError("--audio wants a stream id such as 0xBD80");
        o.audioId = int(id);
    }
    if (subtitle && *subtitle != "none") {
        if (!ParseInt(*subtitle, 0, 0xFFFF, &id, 0))
            return opts.UsageError("--subtitle wants a stream id such as 0xBD20, or none");
        o.subtitleId = int(id);
    }
    if (cpu) {
        if (!ParseInt(*cpu, 1, 100, &id)) return opts.UsageError("--cpu-usage wants a percentage from 1 to 100");
        o.cpuUsage = id;
    }
    if (deinterlace) {
        const char* names[] = {"auto", "on", "off"}; // FieldAuto, FieldOn, FieldOff
        for (int i = 0; i < 3; ++i)
            if (*deinterlace == names[i]) o.fieldMode = i;
        // The loop stores the index of the matching name; no match leaves fieldMode empty, which
        // is the error case.
        if (!o.fieldMode) return opts.UsageError("--deinterlace wants auto, on or off");
    }
    return 0;
}

void PrintProgress(const BatchProgress& p, const std::vector<BatchItem>& items, bool merge) {
    // Progress whose item index is outside the list is not printed.
    if (p.itemIndex < 0 || p.itemIndex >= int(items.size())) return;
    const int width = 30;
    // batchFraction 0.5 gives 15 '#' padded with '.' to 30; a fraction above 1 would overfill, and
    // resize cuts the bar back to 30.
    int filled = int(p.batchFraction * width + 0.5);
    std::string bar(size_t(filled), '#');
    bar.resize(width, '.');
    std::string name = merge ? fs::path(p.outputPath).filename().string() + " (" +
                                   items[size_t(p.itemIndex)].outputName + ")"
                             : items[size_t(p.itemIndex)].outputName;
    // The leading \r rewrites the same terminal line each time, and the trailing spaces blank what
    // a longer previous line left behind.
    std::fprintf(stderr, "\r[%s] %s %3d%% | batch %3d%% | elapsed %s | remaining %s%s  ", bar.c_str(),
                 name.c_str(), int(p.itemFraction * 100), int(p.batchFraction * 100),
                 Clock(std::int64_t(p.batchElapsedMs)).c_str(), Clock(p.batchRemainingMs).c_str(),
                 p.paused ? " (paused)" : "");
    std::fflush(stderr);
}

} // namespace

// The steps run in order: options, settings, profile, output folder, disc, title list, checks,
// then the batch. Returns 0 on success, 2 on a usage error or when every title is refused, 1 on
// any other failure; every return after the disc is opened closes it.
int RunConvertCommand(const CommandArgs& args) {
    Options o;
    if (int rc = Parse(args, o)) return rc;

    StartupState state;
    state.ReadSetXml();
    state.ReadSettings();
    ProfileCatalogue catalogue;
    if (!catalogue.Load(FindDataFile("Format.xml"))) {
        MessageService::Show(UserMessage::LoadFormatXmlError);
        return 1;
    }
    OutputProfile profile = EmptyProfile();
    if (o.profile ? !FindProfile(catalogue, *o.profile, profile) : !DefaultProfileOf(catalogue, profile)) {
        std::fprintf(stderr, "dvdconv convert: no profile %s (see dvdconv profiles)\n",
                     o.profile ? o.profile->c_str() : "in the catalogue");
        return 1;
    }
    const std::string ext = Utf16ToUtf8(TextOf(profile.FormatExt));
    // The folder comes from --out when given, otherwise from the saved settings.
    const std::string outDir = o.out ? *o.out : Utf16ToUtf8(state.settings.strOutFolder);
    std::error_code ec;
    // A folder named on the command line is made when it does not exist yet.
    if (o.out && !outDir.empty() && !fs::exists(outDir, ec)) fs::create_directories(outDir, ec);
    // The error_code overloads do not throw, so a folder that could not be made surfaces here as
    // not a directory.
    if (outDir.empty() || !fs::is_directory(outDir, ec)) {
        MessageService::Show(UserMessage::InvalidOutputDirectory, outDir);
        return 1;
    }

    DvdHandle dvd = MyDVDOpen(o.disc.c_str());
    if (!dvd) {
        MessageService::Show(UserMessage::OpenDvdError, o.disc);
        return 1;
    }
    auto info = std::make_unique<DvdDiscInfo>();
    MyDVDGetInfo(dvd, info.get());

    std::vector<BatchItem> items;
    std::vector<long> titles = o.titles;
    // One damage record for every slot up to kDvdMaxTitles, indexed from 0 like the titles.
    std::vector<DvdTitleDamage> damage(kDvdMaxTitles);
    for (int t = 0; t < kDvdMaxTitles; ++t)
        MyDVDGetTitleDamage(dvd, t, &damage[size_t(t)]);
    if (titles.empty())
        for (int t = 0; t < info->titleCount; ++t)
            if (TitleListText::IsListed(info->titles[t]) || damage[size_t(t)].state == kDvdTitleUnreadable)
                titles.push_back(t + 1);
    ConvertChoice choice;
    choice.startMs = o.startMs;
    choice.lengthMs = o.lengthMs;
    choice.cropLeft = o.picture.cropLeft;
    choice.cropTop = o.picture.cropTop;
    choice.cropRight = o.picture.cropRight;
    choice.cropBottom = o.picture.cropBottom;
    choice.audioId = o.audioId;
    choice.subtitleId = o.subtitleId;
    int refused = 0;
    std::vector<std::string> refusals;
    for (long t : titles) {
        // Numbers from ParseList are at least 1, so only the upper bound needs checking; the title
        // index is t - 1.
        if (t > info->titleCount) {
            std::fprintf(stderr, "dvdconv convert: no title %ld on this disc (%d titles)\n", t,
                         info->titleCount);
            MyDVDClose(dvd);
            return 1;
        }
        const DvdTitleInfo& title = info->titles[t - 1];
        const double lengthMs = title.durationMs;
        BatchItem item;
        item.outputName = TitleListText::ItemName(int(t - 1)) + ext;
        item.task.titleIndex = int(t - 1);
        item.task.titleLengthMs = lengthMs;
        item.task.trimStartMs = std::min(o.startMs, lengthMs);
        double rest = lengthMs - item.task.trimStartMs;
        // Example: a 300000 ms title with --start 240000 ms and --length 120000 ms gives trimStart
        // 240000 and rest 60000, so trimLength 60000; a start past the end gives trimStart 300000
        // and trimLength 0.
        item.task.trimLengthMs = o.lengthMs < 0 ? rest : std::min(o.lengthMs, rest);
        item.task.picture = o.picture;
        // Choices the title cannot honour are refused before anything is written.
        int width = 0, height = 0;
        DvdVideoAttributes video{};
        // When the attributes cannot be read, the check sees a 0 × 0 picture.
        if (MyDVDGetVideoAttributes(dvd, int(t - 1), &video) == 0) width = video.width, height = video.height;
        const auto verdict = ConvertChoiceCheck::Check(title, damage[size_t(t - 1)], width, height, choice);
        // Any verdict other than Ok puts its reason on the item; only Refused counts toward
        // refused.
        if (verdict.verdict != ConvertChoiceCheck::Verdict::Ok) item.refusal = verdict.reason;
        if (verdict.verdict == ConvertChoiceCheck::Verdict::Refused) {
            ++refused;
            refusals.push_back(item.outputName + ": " + verdict.reason);
        }
        items.push_back(item);
    }
    if (items.empty()) {
        std::fprintf(stderr, "dvdconv convert: no title to convert\n");
        MyDVDClose(dvd);
        return 1;
    }
    // Status 2 only when every item is refused; otherwise refused items still go into the batch
    // carrying their refusal.
    if (refused == int(items.size())) {
        // No chosen title can honour the choice: a usage error, nothing is written.
        for (const auto& r : refusals) std::fprintf(stderr, "dvdconv convert: %s\n", r.c_str());
        MyDVDClose(dvd);
        return 2;
    }

    int rc = 0;
    {
        ConversionGraph graph;
        graph.SetDisc(dvd, info.get());
        graph.SetStreamChoice(o.audioId, o.subtitleId);
        // The option's mode wins over the saved deinterlace setting.
        graph.SetFieldMode(o.fieldMode ? *o.fieldMode : int(state.settings.deinterlace));
        // Full speed unless asked otherwise: the window's "CPU Usage"
        // preference is for a desktop in use, not for the command line.
        const long cpu = o.cpuUsage ? *o.cpuUsage : 100;
        const int threads = OutputFileWriter::ThreadsForCpuUsage(
            int(cpu), int(std::thread::hardware_concurrency()));
        DebugTrace("convert: cpu usage %ld%%, %d encoder threads\n", cpu, threads);
        graph.SetEncoderThreads(threads);
        ConversionBatch batch(graph);
        batch.SetItems(items);
        batch.SetProfile(profile.EncodeParams);
        batch.SetOutputFolder(outDir);
        batch.SetMerge(o.merge);
        batch.SetOverwrite(o.overwrite);
        // Without --overwrite every planned path is checked before anything runs, and all clashes
        // are listed at once.
        if (!o.overwrite) {
            std::vector<std::string> existing;
            for (const auto& p : batch.PlannedPaths())
                if (fs::exists(p, ec)) existing.push_back(p);
            if (!existing.empty()) {
                for (const auto& p : existing)
                    std::fprintf(stderr, "dvdconv convert: %s exists; --overwrite replaces it\n", p.c_str());
                MyDVDClose(dvd);
                return 1;
            }
        }
        // The progress line is drawn only when stderr is a terminal; the summary on stdout is
        // printed either way.
        const bool tty = isatty(STDERR_FILENO);
        // The handlers are in place only while the batch runs, and the previous ones come back
        // afterwards.
        auto previous = std::signal(SIGINT, OnInterrupt);
        auto previousTerm = std::signal(SIGTERM, OnInterrupt);
        batch.RunToEnd([&](const BatchProgress& p) {
            // The flag is checked on each progress report, so cancelling takes effect at the
            // batch's next report.
            if (g_interrupted) batch.RequestCancel();
            if (tty) PrintProgress(p, items, o.merge);
        });
        std::signal(SIGINT, previous);
        std::signal(SIGTERM, previousTerm);
        if (tty) std::fprintf(stderr, "\n");

        for (const auto& f : batch.WrittenFiles()) std::printf("written: %s\n", f.c_str());
        int failed = 0, cancelled = 0, damaged = 0;
        for (const auto& r : batch.Results()) {
            using S = BatchItemResult::Status;
            // A title marked Done that still lost data counts as damaged and makes the exit status
            // 1.
            if (r.status == S::Done && !r.lost.empty())
                ++damaged, std::printf("damaged: %s: %s\n", r.outputName.c_str(), r.reason.c_str());
            if (r.status == S::Failed) ++failed, std::printf("failed: %s: %s\n", r.outputName.c_str(), r.reason.c_str());
            // Skipped titles are reported but do not change the exit status.
            if (r.status == S::Skipped) std::printf("skipped: %s: %s\n", r.outputName.c_str(), r.reason.c_str());
            if (r.status == S::Cancelled) ++cancelled, std::printf("cancelled: %s\n", r.outputName.c_str());
        }
        std::printf("%zu file(s) written, %d title(s) failed%s%s\n", batch.WrittenFiles().size(), failed,
                    damaged ? (", " + std::to_string(damaged) + " damaged (data lost)").c_str() : "",
                    cancelled ? ", cancelled" : "");
        rc = failed || cancelled || damaged ? 1 : 0;
    }
    MyDVDClose(dvd);
    return rc;
}
