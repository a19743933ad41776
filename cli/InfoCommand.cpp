// dvdconv info DISC [--json]: the titles of a disc as the title list shows them.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ConvertChoiceCheck.h"
#include "app/TitleListText.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/DefaultProfile.h"
#include "cli/JsonWriter.h"
#include "platform/dvd/LibDvd.h"
#include "platform/win/MessageService.h"

namespace {

// An audio or subtitle stream as both printers show it; subtitle rows carry no format and 0
// channels.
struct StreamRow {
    std::int32_t id;
    std::string text, language, languageCode, format;
    int channels;
};

// One listed title with its display strings already formatted, so the JSON and text printers share
// the same values.
struct TitleRow {
    int index;
    std::string name, length, output;
    std::string aspect; // display aspect from the IFO ("4:3", "16:9"), "" unknown
    double durationMs;
    int chapters;
    std::vector<StreamRow> audio, subtitles;
    std::string damage; // what is wrong with the title; "" when nothing
    bool unreadable = false;
};

// Prints "0x" and at least four upper-case hex digits, e.g. 128 gives "0x0080"; the cast makes a
// negative id print as its unsigned bit pattern, which fits the 16-byte buffer.
std::string Hex(std::int32_t id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(id));
    return buf;
}

// The two letters of a packed language code ("en"), "" when unset.
std::string LanguageCode(std::int32_t packed) {
    // The letters sit in the low 16 bits, first letter in bits 8 to 15, e.g. 0x656E gives 'e' and
    // 'n'.
    char a = static_cast<char>((packed >> 8) & 0xFF), b = static_cast<char>(packed & 0xFF);
    // Anything but two lower-case ASCII letters, including 0 or upper-case letters, gives an empty
    // code.
    if (a < 'a' || a > 'z' || b < 'a' || b > 'z') return {};
    return {a, b};
}

// Names, length text and output file name come from TitleListText, using the default profile's
// extension; aspect starts empty for the caller to fill, and unreadable is true only for the
// kDvdTitleUnreadable state.
TitleRow MakeRow(const DvdTitleInfo& t, const DvdTitleDamage& damage, int index,
                 const std::string& ext) {
    TitleRow row{index, TitleListText::ItemName(index), TitleListText::LengthText(t.durationMs),
                 TitleListText::OutputName(index, -1, ext), "", t.durationMs, t.chapterCount, {}, {},
                 ConvertChoiceCheck::DamageText(damage), damage.state == kDvdTitleUnreadable};
    // The text shows --:--:-- for an unreadable title, while durationMs keeps the value that was
    // read.
    if (row.unreadable) row.length = "--:--:--";
    // Both stream counts are clamped to kDvdMaxStreams, so a count above it never reads past that
    // many entries.
    for (int i = 0; i < t.audioCount && i < kDvdMaxStreams; ++i) {
        row.audio.push_back({t.audioIds[i],
                             TitleListText::AudioEntry(t.audioLanguages[i], t.audioFormats[i], t.audioChannels[i]),
                             TitleListText::LanguageOf(t.audioLanguages[i]), LanguageCode(t.audioLanguages[i]),
                             TitleListText::FormatName(t.audioFormats[i]),
                             TitleListText::ChannelCount(t.audioChannels[i])});
    }
    for (int i = 0; i < t.subtitleCount && i < kDvdMaxStreams; ++i) {
        std::string lang = TitleListText::LanguageOf(t.subtitleLanguages[i]);
        // A subtitle has only a language, which fills both the text and language fields.
        row.subtitles.push_back({t.subtitleIds[i], lang, lang, LanguageCode(t.subtitleLanguages[i]), "", 0});
    }
    return row;
}

// Audio entries add text, format and channels; subtitle entries carry only id, language and
// language code.
void WriteStreams(JsonWriter& j, const char* key, const std::vector<StreamRow>& streams, bool audio) {
    j.Key(key).BeginArray();
    for (const StreamRow& s : streams) {
        j.BeginObject().Key("id").String(Hex(s.id));
        if (audio) j.Key("text").String(s.text);
        j.Key("language").String(s.language).Key("languageCode").String(s.languageCode);
        if (audio) j.Key("format").String(s.format).Key("channels").Int(s.channels);
        j.EndObject();
    }
    j.EndArray();
}

// titleCount is the disc's full count and can be larger than the number of titles in the array.
void PrintJson(const std::string& disc, int titleCount, const std::vector<TitleRow>& rows) {
    JsonWriter j;
    j.BeginObject().Key("disc").String(disc).Key("titleCount").Int(titleCount).Key("titles").BeginArray();
    for (const TitleRow& r : rows) {
        j.BeginObject().Key("index").Int(r.index).Key("name").String(r.name).Key("length").String(r.length);
        j.Key("durationMs").Double(r.durationMs).Key("chapters").Int(r.chapters).Key("output").String(r.output);
        j.Key("aspect").String(r.aspect);
        WriteStreams(j, "audio", r.audio, true);
        WriteStreams(j, "subtitles", r.subtitles, false);
        // The damaged and unreadable keys appear only for damaged titles, so a missing damaged key
        // means no damage was found.
        if (!r.damage.empty()) j.Key("damaged").String(r.damage).Key("unreadable").Bool(r.unreadable);
        j.EndObject();
    }
    j.EndArray().EndObject();
    std::fputs(j.Text().c_str(), stdout);
}

// The heading counts every title but lists only the filtered rows, e.g. "12 titles, 5 listed".
void PrintText(const std::string& disc, int titleCount, const std::vector<TitleRow>& rows) {
    std::printf("%s: %d title%s, %zu listed (3 s or longer, or unreadable)\n", disc.c_str(),
                titleCount, titleCount == 1 ? "" : "s", rows.size());
    for (const TitleRow& r : rows) {
        // For one chapter the suffix is a space, so "1 chapter " and "2 chapters" keep the columns
        // aligned.
        std::printf("%-10s %s  %2d chapter%s  %s  %s\n", r.name.c_str(), r.length.c_str(), r.chapters,
                    r.chapters == 1 ? " " : "s", r.output.c_str(), r.aspect.c_str());
        if (!r.damage.empty()) std::printf("    damaged   %s\n", r.damage.c_str());
        for (const StreamRow& a : r.audio) std::printf("    audio     %s  %s\n", Hex(a.id).c_str(), a.text.c_str());
        for (const StreamRow& s : r.subtitles)
            std::printf("    subtitle  %s  %s\n", Hex(s.id).c_str(),
                        s.language.empty() ? "(unknown language)" : s.language.c_str());
    }
}

} // namespace

// All options are parsed and checked before the disc is opened. Returns 1 when the disc cannot be
// opened or its info cannot be read, and 0 after printing.
int RunInfoCommand(const CommandArgs& args) {
    CliOptions opts("info", args);
    bool json = opts.Flag("--json");
    auto disc = opts.Positional();
    if (!opts.Finish()) return opts.ReportErrors();
    if (!disc) return opts.UsageError("missing DISC");

    DvdHandle handle = MyDVDOpen(disc->c_str());
    if (handle == 0) {
        MessageService::Show(UserMessage::OpenDvdError, *disc);
        return 1;
    }
    auto info = std::make_unique<DvdDiscInfo>();
    int rc = MyDVDGetInfo(handle, info.get());
    std::vector<TitleRow> rows;
    if (rc == 0) {
        // Looked up once per run; if the catalogue does not load, the Format.xml message is shown
        // and output names get an empty extension.
        std::string ext = DefaultProfileExtension();
        // t is 0-based, so the first title is index 0 in rows and JSON; the count is also clamped
        // to kDvdMaxTitles.
        for (int t = 0; t < info->titleCount && t < kDvdMaxTitles; ++t) {
            DvdTitleDamage damage;
            // Damage is read before the filter because an unreadable title is kept even when
            // IsListed rejects it.
            MyDVDGetTitleDamage(handle, t, &damage);
            // A title whose length cannot be read is listed whatever its length: it must not
            // vanish without a word.
            if (!TitleListText::IsListed(info->titles[t]) && damage.state != kDvdTitleUnreadable) continue;
            rows.push_back(MakeRow(info->titles[t], damage, t, ext));
            // The title set's display aspect: from the IFO only, no video is read.
            DvdVideoAttributes video{};
            // The aspect is set only when this call returns 0, e.g. aspectX 16 and aspectY 9 give
            // "16:9"; otherwise it stays "".
            if (MyDVDGetVideoAttributes(handle, t, &video) == 0)
                rows.back().aspect = std::to_string(video.aspectX) + ":" + std::to_string(video.aspectY);
        }
    }
    // The handle is closed before the GetInfo result is checked, so it is released on both the
    // success and failure paths.
    MyDVDClose(handle);
    if (rc != 0) {
        MessageService::Show(UserMessage::OpenDvdError, *disc);
        return 1;
    }

    // Both outputs get the same rows; only the printed form differs.
    if (json)
        PrintJson(*disc, info->titleCount, rows);
    else
        PrintText(*disc, info->titleCount, rows);
    return 0;
}
