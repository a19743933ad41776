// dvdconv: the converter's front end. With a command it works without a
// window; with nothing or a disc it opens the window (a module loaded only
// then, so the commands start as quickly as before).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/Commands.h"
#include "cli/Engine.h"
#include "platform/win/MessageService.h"

namespace {

struct Command {
    const char* name;
    const char* synopsis;
    int (*run)(const CommandArgs&); // null: runs in the media engine module
};

constexpr Command kCommands[] = {
    {"info", "info DISC [--json]              list the titles of a disc", RunInfoCommand},
    {"profiles", "profiles [--json]               list the output profiles", RunProfilesCommand},
    {"streams",
     "streams DISC --title N [--chapter C] [--json] [--demux [--start S] [--length L]]\n"
     "                                  list the streams of a title; --demux runs the\n"
     "                                  demultiplexer and counts packets per output",
     nullptr},
    {"convert",
     "convert DISC [--titles 1,3 | --all] [--profile NAME|INDEX] [--out DIR] [--merge]\n"
     "          [--start HH:MM:SS --length HH:MM:SS] [--crop L,T,R,B] [--aspect keep|full|16:9|4:3]\n"
     "          [--brightness N --saturation N --hue N --volume N] [--audio ID] [--subtitle ID|none]\n"
     "          [--cpu-usage PERCENT] [--deinterlace auto|on|off] [--overwrite]\n"
     "                                  convert titles into media files",
     nullptr},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: dvdconv [DISC]                  open the window (with DISC loaded)\n"
                      "       dvdconv COMMAND [OPTIONS]\n"
                      "       dvdconv COMMAND --help         the usage of one command\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  dvdconv %s\n", c.synopsis);
    std::fprintf(out, "\nDISC is a DVD drive (/dev/sr0), a mounted disc, a VIDEO_TS folder or its\n"
                      "parent, or a disc image file.\n");
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

bool HasDesktop() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && v[0]) return true;
    return false;
}

// The window, with `disc` loaded when it is not empty.
int OpenWindow(const std::string& disc) {
    if (!HasDesktop()) {
        PrintUsage(stderr);
        std::fprintf(stderr, "\n");
        MessageService::Show(UserMessage::WindowNeedsDesktop);
        return 2;
    }
    return RunWindow(disc);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return OpenWindow({});
    std::string name = argv[1];
    if (IsHelp(name) || name == "help") {
        PrintUsage(stdout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        CommandArgs args(argv + 2, argv + argc);
        for (const std::string& a : args) {
            if (!IsHelp(a)) continue;
            std::printf("usage: dvdconv %s\n", c.synopsis);
            return 0;
        }
        return c.run ? c.run(args) : RunEngineCommand(c.name, args);
    }
    // Not a command: a disc to open in the window, like "Load DVD Folder".
    std::error_code ec;
    if (argc == 2 && name[0] != '-' && std::filesystem::exists(name, ec)) return OpenWindow(name);
    std::fprintf(stderr, "dvdconv: unknown command '%s'\n\n", name.c_str());
    PrintUsage(stderr);
    return 2;
}
