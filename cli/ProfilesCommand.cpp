// dvdconv profiles [--json]: the output profile catalogue.
#include <cstdio>
#include <string>

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/DefaultProfile.h"
#include "cli/JsonWriter.h"
#include "platform/win/TextConvert.h"

namespace {

// The video and audio sub-objects appear only when the profile has that kind of track; the name
// and extension go through UTF-16 to UTF-8, while codec names are written as TextOf gives them.
void WriteJson(JsonWriter& j, const OutputProfile& p, bool isDefault) {
    const EncodeParams& e = p.EncodeParams;
    j.BeginObject().Key("index").Int(p.Index).Key("default").Bool(isDefault);
    j.Key("name").String(Utf16ToUtf8(TextOf(p.ProfileName)));
    j.Key("extension").String(Utf16ToUtf8(TextOf(p.FormatExt)));
    if (e.HasVideo) {
        j.Key("video").BeginObject().Key("codec").String(TextOf(e.VideoCodecName));
        j.Key("width").Int(e.Width).Key("height").Int(e.Height);
        // FrameRate is held in thousandths of a frame per second, so 29970 is written as 29.97.
        j.Key("frameRate").Double(e.FrameRate / 1000.0).Key("bitRate").Int(e.VideoBitRate).EndObject();
    }
    if (e.HasAudio) {
        j.Key("audio").BeginObject().Key("codec").String(TextOf(e.AudioCodecName));
        j.Key("sampleRate").Int(e.SampleRate).Key("channels").Int(e.Channel);
        j.Key("bitRate").Int(e.AudioBitRate).EndObject();
    }
    j.EndObject();
}

void PrintText(const OutputProfile& p, bool isDefault) {
    const EncodeParams& e = p.EncodeParams;
    // A leading * marks the default; the extension starts a second line indented by seven columns
    // and padded to five.
    std::printf("%c%3d  %s\n       %-5s", isDefault ? '*' : ' ', p.Index,
                Utf16ToUtf8(TextOf(p.ProfileName)).c_str(), Utf16ToUtf8(TextOf(p.FormatExt)).c_str());
    if (e.HasVideo) {
        // 0 x 0 and rate 0: "Same as source".
        char size[32] = "source size", rate[32] = "source rate";
        if (e.Width > 0 && e.Height > 0) std::snprintf(size, sizeof size, "%dx%d", e.Width, e.Height);
        if (e.FrameRate > 0) std::snprintf(rate, sizeof rate, "%.3f fps", e.FrameRate / 1000.0);
        std::printf("  video %s %s %s %d kbit/s", std::string(TextOf(e.VideoCodecName)).c_str(), size,
                    rate, e.VideoBitRate / 1000);
    }
    if (e.HasAudio)
        std::printf("  audio %s %d Hz %d ch %d kbit/s", std::string(TextOf(e.AudioCodecName)).c_str(),
                    e.SampleRate, e.Channel, e.AudioBitRate / 1000);
    std::printf("\n");
}

} // namespace

int RunProfilesCommand(const CommandArgs& args) {
    CliOptions opts("profiles", args);
    bool json = opts.Flag("--json");
    if (!opts.Finish()) return opts.ReportErrors();

    auto catalogue = LoadCatalogue();
    if (!catalogue) return 1;
    OutputProfile def = EmptyProfile();
    // The default is the profile with index 1, or else the first one. Rows are matched by Index,
    // so every profile sharing that Index gets marked; -1 stands for no default.
    int defaultIndex = DefaultProfile(*catalogue, def) ? def.Index : -1;

    JsonWriter j;
    j.BeginArray();
    // The lock covers the whole First/Next walk, the same pairing DefaultProfile uses for its
    // fallback.
    catalogue->Lock();
    for (auto* n = catalogue->First(); n; n = catalogue->Next(n)) {
        if (json)
            WriteJson(j, n->profile, n->profile.Index == defaultIndex);
        else
            PrintText(n->profile, n->profile.Index == defaultIndex);
    }
    catalogue->Unlock();
    j.EndArray();
    // The writer always builds an array but prints it only with --json; text mode ends with a
    // legend line instead.
    std::fputs(json ? j.Text().c_str() : "(* marks the default profile)\n", stdout);
    return 0;
}
