// dvdconv streams DISC --title N [--chapter C] [--json] [--demux [--start S] [--length L]]
//
// Lists the streams the demultiplexer finds in a title (or one chapter) as its
// stream selection names them, which one feeds each output pin, and with
// --demux runs the DVD source and the demultiplexer over the title (or the
// play range of --start S and --length L seconds) into counting sinks and
// reports per pin the packets, bytes, first and last time and discontinuities.
// A short look at the first pictures tells whether the title is interlaced,
// telecined (hard or soft pulldown) or progressive.
// Titles and chapters count from 1, as in "Title_01".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/JsonWriter.h"
#include "demux/CCountingSink.h"
#include "demux/CMpegSplitterFilter.h"
#include "platform/dvd/LibDvd.h"
#include "platform/win/MessageService.h"
#include "convert/TitlePictureProbe.h"
#include "source/CDVDReader.h"

namespace {

// One entry of the splitter's stream selection: its position, the kind taken from its group,
// whether it is enabled, and its name narrowed to ASCII.
struct StreamRow {
    int index;
    const char* kind;
    bool enabled;
    std::string name;
};

// One output pin's counters, copied once every sink has reached its end.
struct PinRow {
    std::string name;
    CCountingSink::Stats stats;
};

// Open fills titleMs, pictures and pulldown; List fills container and streams; Demux fills pins,
// seconds and the length it actually used.
struct Report {
    std::string disc;
    int title = 0, chapter = 0; // 1-based; chapter 0: whole title
    std::string container;
    LONGLONG titleMs = 0;
    std::vector<StreamRow> streams;
    std::string pictures; // interlaced, telecined, progressive ("" when not looked at)
    std::string pulldown; // "soft" (repeat-field flags), "hard" (woven in) or "none"
    bool demuxed = false;
    double startS = 0, lengthS = 0, seconds = 0;
    std::vector<PinRow> pins;
};

// Keeps ASCII and turns every other character into '?', so L"Français" becomes "Fran?ais"; a null
// pointer gives "".
std::string Narrow(const wchar_t* w) {
    std::string out;
    for (; w && *w; ++w) out.push_back(*w < 128 ? char(*w) : '?');
    return out;
}

// REFERENCE_TIME counts 100 ns units, so 15000000 is 1.5 s.
double Seconds(REFERENCE_TIME t) { return double(t) / 1e7; }

bool ParseSeconds(const std::optional<std::string>& text, double* out) {
    if (!text) return true;
    char* end = nullptr;
    double v = std::strtod(text->c_str(), &end);
    // The whole text must parse as a finite number of 0 or more: "12.5" passes, while "12s", "",
    // "inf", "nan" and "-1" fail. When the option is absent, *out is left as it was.
    if (end == text->c_str() || *end || !std::isfinite(v) || v < 0) return false;
    *out = v;
    return true;
}

bool ParseIndex(const std::optional<std::string>& text, int* out) {
    if (!text) return true;
    char* end = nullptr;
    long v = std::strtol(text->c_str(), &end, 10);
    // Only whole numbers from 1 to 99 pass, so "0", "100" and "3x" are refused; an absent
    // --chapter leaves 0, meaning the whole title.
    if (end == text->c_str() || *end || v < 1 || v > 99) return false;
    *out = int(v);
    return true;
}

// Source, demultiplexer and (for --demux) one counting sink per output pin.
class Pipeline {
public:
    // The splitter, sinks and source are stopped first and the pins disconnected, then the
    // references are released. The disc handle given to the source is closed last.
    ~Pipeline() {
        if (splitter_) splitter_->Stop();
        for (auto& s : sinks_) s->Stop();
        if (source_) source_->Stop();
        if (filter_) filter_->DisconnectPins();
        splitter_.Reset();
        sinks_.clear();
        source_.Reset();
        if (disc_) MyDVDClose(disc_);
    }

    // Opens the disc and connects the source to the demultiplexer. Returns the
    // message for the user, or "" on success.
    std::string Open(const std::string& path, int title, int chapter, Report& r) {
        // disc_ is set before any check, so the destructor closes the disc on every early return
        // below.
        disc_ = MyDVDOpen(path.c_str());
        if (!disc_) return "Open DVD error";
        auto info = std::make_unique<DvdDiscInfo>();
        if (MyDVDGetInfo(disc_, info.get()) != 0) return "Open DVD error";
        // title is 1-based here and becomes 0-based for the disc library, e.g. --title 1 reads
        // titles[0].
        if (title < 1 || title > info->titleCount) return "no title " + std::to_string(title) + " on this disc";
        const DvdTitleInfo& t = info->titles[title - 1];
        // Chapter 0 always passes this check, and SetTitleArea then receives it as -1.
        if (chapter > t.chapterCount) return "title " + std::to_string(title) + " has no chapter " + std::to_string(chapter);
        // A short look at the pictures, before the source takes the read area.
        TitlePictureProbe::Result pictures;
        // The probe runs before the source is created; if it fails, pictures stays "" and neither
        // printer shows the pictures line.
        if (TitlePictureProbe::Run(disc_, title - 1, &pictures)) {
            r.pictures = PictureKindName(pictures.kind);
            // Repeat-field flags override the kind the probe saw and set pulldown to "soft"; a
            // telecined kind without those flags gives "hard".
            if (pictures.softTelecine) r.pictures = PictureKindName(PictureKind::Telecined);
            r.pulldown = pictures.softTelecine                          ? "soft"
                         : pictures.kind == PictureKind::Telecined ? "hard"
                                                                    : "none";
        }
        if (FAILED(CDVDReader::Create(&source_))) return "DVD source error";
        auto control = source_.As<IMyDVDReader>();
        if (FAILED(control->SetDvdHandle(disc_)) || FAILED(control->SetTitleArea(title - 1, chapter - 1)))
            return "DVD source error";
        // titleMs stays 0 if no duration is reported, and Demux and the --start check then treat
        // the length as unknown.
        control->GetTitleDuration(&r.titleMs);
        if (FAILED(CMpegSplitterFilter::Create(&splitter_))) return "CLSID_MpegSplitter error";
        // filter_ reaches the concrete splitter through its CBaseFilter base; splitter_ holds the
        // reference that keeps it alive.
        filter_ = static_cast<CMpegSplitterFilter*>(static_cast<CBaseFilter*>(splitter_.Get()));
        filter_->SetTitleStreams(&t);
        ComPtr<IPin> out;
        if (FAILED(source_->FindPin(L"Output", &out))) return "DVD source error";
        // The last pin is the input and the pins before it are outputs; a failed connection means
        // the title's data did not parse as a program stream.
        if (FAILED(out->Connect(filter_->GetPin(filter_->GetPinCount() - 1), nullptr)))
            return "no MPEG program stream found in this title";
        return "";
    }

    // Must follow a successful Open, since it reads the connected splitter's parser and stream
    // selection.
    void List(Report& r) {
        static const char* const kKinds[] = {"video", "audio", "subtitle"};
        r.container = CMpegSplitterFile::ContainerTypeName(filter_->Parser()->GetContainerType());
        auto select = ComPtr<IBaseFilter>(splitter_).As<IAMStreamSelect>();
        DWORD count = 0;
        select->Count(&count);
        for (DWORD i = 0; i < count; ++i) {
            DWORD flags = 0, group = 0;
            WCHAR* name = nullptr;
            select->Info(LONG(i), nullptr, &flags, nullptr, &group, &name, nullptr, nullptr);
            // Groups 0, 1 and 2 name video, audio and subtitle, and any higher group shows as
            // subtitle; bit 0 of the flags marks an enabled stream.
            r.streams.push_back({int(i), kKinds[group < 3 ? group : 2], (flags & 1) != 0, Narrow(name)});
            CoTaskMemFree(name);
        }
    }

    // Runs the pass into counting sinks and waits for every pin's end of stream.
    std::string Demux(Report& r) {
        // Every pin but the last is an output, so with 4 pins, pins 0 to 2 each get a sink.
        int outputs = filter_->GetPinCount() - 1;
        for (int i = 0; i < outputs; ++i) {
            auto* sink = new CCountingSink();
            // sinks_ owns each sink through a COM reference, while counters_ keeps raw pointers to
            // the same objects for reading stats.
            sinks_.emplace_back(static_cast<IBaseFilter*>(sink));
            counters_.push_back(sink);
            if (FAILED(filter_->GetPin(i)->Connect(sink->InputPin(), nullptr))) return "cannot connect a counting sink";
        }
        // Worked in ms: --start 10 with no --length on a 60 s title gives start 10000 and length
        // 50000; a length of 0 or less falls back to the whole title.
        LONGLONG startMs = LONGLONG(std::llround(r.startS * 1000));
        LONGLONG lengthMs = r.lengthS > 0 ? LONGLONG(std::llround(r.lengthS * 1000)) : r.titleMs - startMs;
        if (lengthMs <= 0) lengthMs = r.titleMs > 0 ? r.titleMs : 0;
        // No range is set when the title length and the computed length are both 0.
        if (r.titleMs > 0 || lengthMs > 0) filter_->SetPlayRange(startMs, lengthMs, r.titleMs);
        r.lengthS = double(lengthMs) / 1000;
        auto t0 = std::chrono::steady_clock::now();
        // The sinks and the source are paused before the splitter, so data starts flowing only
        // once everything it feeds is paused.
        for (auto* s : counters_) s->Pause();
        source_->Pause();
        if (FAILED(filter_->Pause())) return "the demultiplexer did not start";
        // Waits with no overall limit, one second at a time, for each sink's end of stream;
        // seconds measures the whole pass.
        for (auto* s : counters_)
            while (!s->WaitForEnd(1000)) {
            }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.demuxed = true;
        // Pin i's stats come from counters_[i], which matches the connection order above.
        for (int i = 0; i < outputs; ++i)
            r.pins.push_back({Narrow(static_cast<CBasePin*>(filter_->GetPin(i))->Name().c_str()),
                              counters_[size_t(i)]->GetStats()});
        // Only the splitter is stopped here; the destructor stops the rest.
        filter_->Stop();
        return "";
    }

private:
    DvdHandle disc_ = 0;
    ComPtr<IBaseFilter> source_, splitter_;
    CMpegSplitterFilter* filter_ = nullptr;
    std::vector<ComPtr<IBaseFilter>> sinks_;
    std::vector<CCountingSink*> counters_;
};

void PrintText(const Report& r) {
    std::printf("%s, title %d", r.disc.c_str(), r.title);
    if (r.chapter) std::printf(" chapter %d", r.chapter);
    // The duration shown is the whole title's, even when --chapter or a demux range narrows the
    // pass.
    std::printf(": %s, %.3f s, %zu streams\n", r.container.c_str(), double(r.titleMs) / 1000, r.streams.size());
    if (!r.pictures.empty())
        std::printf("  pictures: %s%s\n", r.pictures.c_str(),
                    r.pulldown == "soft" ? " (soft, repeat-field flags)"
                    : r.pulldown == "hard" ? " (hard, 3:2 pulldown woven in)"
                                           : "");
    for (const StreamRow& s : r.streams)
        std::printf("  %2d %-8s %s %s\n", s.index, s.kind, s.enabled ? "*" : " ", s.name.c_str());
    // The demux table appears only after a --demux pass.
    if (!r.demuxed) return;
    std::printf("demux from %.3f s for %.3f s: %.2f s\n", r.startS, r.lengthS, r.seconds);
    std::printf("  %-9s %9s %12s %10s %10s %8s\n", "pin", "packets", "bytes", "first s", "last s", "discont.");
    for (const PinRow& p : r.pins)
        std::printf("  %-9s %9lld %12lld %10.3f %10.3f %8lld\n", p.name.c_str(), (long long)p.stats.packets,
                    (long long)p.stats.bytes, Seconds(p.stats.first), Seconds(p.stats.last),
                    (long long)p.stats.discontinuities);
}

// Carries the same data as PrintText and adds each pin's ended flag, which the text table leaves
// out.
void PrintJson(const Report& r) {
    JsonWriter j;
    j.BeginObject().Key("disc").String(r.disc).Key("title").Int(r.title).Key("chapter").Int(r.chapter);
    j.Key("container").String(r.container).Key("durationMs").Int(r.titleMs);
    if (!r.pictures.empty()) j.Key("pictures").String(r.pictures).Key("pulldown").String(r.pulldown);
    j.Key("streams").BeginArray();
    for (const StreamRow& s : r.streams)
        j.BeginObject().Key("index").Int(s.index).Key("kind").String(s.kind).Key("enabled").Bool(s.enabled)
            .Key("name").String(s.name).EndObject();
    j.EndArray();
    if (r.demuxed) {
        j.Key("demux").BeginObject().Key("start").Double(r.startS).Key("length").Double(r.lengthS);
        j.Key("seconds").Double(r.seconds).Key("pins").BeginArray();
        for (const PinRow& p : r.pins) {
            j.BeginObject().Key("name").String(p.name).Key("packets").Int(p.stats.packets);
            j.Key("bytes").Int(p.stats.bytes).Key("first").Double(Seconds(p.stats.first));
            j.Key("last").Double(Seconds(p.stats.last)).Key("discontinuities").Int(p.stats.discontinuities);
            j.Key("ended").Bool(p.stats.ended).EndObject();
        }
        j.EndArray().EndObject();
    }
    j.EndObject();
    std::fputs(j.Text().c_str(), stdout);
}

} // namespace

// Every option is checked before the disc is touched; returns 1 on any open, source or demux
// failure and 0 after printing.
int RunStreamsCommand(const CommandArgs& args) {
    CliOptions opts("streams", args);
    Report r;
    bool json = opts.Flag("--json");
    bool demux = opts.Flag("--demux");
    auto title = opts.Value("--title");
    auto chapter = opts.Value("--chapter");
    auto start = opts.Value("--start");
    auto length = opts.Value("--length");
    auto disc = opts.Positional();
    if (!opts.Finish()) return opts.ReportErrors();
    if (!disc) return opts.UsageError("missing DISC");
    if (!title) return opts.UsageError("missing --title N");
    if (!ParseIndex(title, &r.title)) return opts.UsageError("--title wants a number from 1");
    if (!ParseIndex(chapter, &r.chapter)) return opts.UsageError("--chapter wants a number from 1");
    if (!ParseSeconds(start, &r.startS)) return opts.UsageError("--start wants seconds (0 or more)");
    if (!ParseSeconds(length, &r.lengthS)) return opts.UsageError("--length wants seconds (0 or more)");
    // --start or --length without --demux is refused rather than ignored.
    if ((start || length) && !demux) return opts.UsageError("--start and --length go with --demux");
    r.disc = *disc;

    Pipeline pipeline;
    std::string failure = pipeline.Open(*disc, r.title, r.chapter, r);
    // A disc that cannot be opened is reported through the message service, as the info command
    // does; every other Open failure goes to stderr.
    if (failure == "Open DVD error") {
        MessageService::Show(failure);
        return 1;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "dvdconv streams: %s\n", failure.c_str());
        return 1;
    }
    pipeline.List(r);
    if (demux) {
        // A start at or past the title's end is refused before any sink is connected; when titleMs
        // is 0 nothing can be checked and the pass runs.
        if (r.titleMs > 0 && r.startS * 1000 >= double(r.titleMs)) {
            std::fprintf(stderr, "dvdconv streams: --start %.3f is beyond the title's end (%.3f s)\n", r.startS,
                         double(r.titleMs) / 1000);
            return 1;
        }
        failure = pipeline.Demux(r);
        if (!failure.empty()) {
            std::fprintf(stderr, "dvdconv streams: %s\n", failure.c_str());
            return 1;
        }
    }
    if (json)
        PrintJson(r);
    else
        PrintText(r);
    return 0;
}
