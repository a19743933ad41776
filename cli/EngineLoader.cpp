#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Engine.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ModuleCandidates(const char* file) {
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return {};
    // Beside the program (the build folder puts the window module in ../app),
    // then the installed place.
    return {dir / file, dir / ".." / "app" / file, dir / ".." / "lib" / "dvdconv" / file};
}

// Loads `file` and resolves `symbol`; null with the reason in `why`. The
// module stays loaded until exit: its threads and statics may outlive the call.
void* LoadEntry(const char* file, const char* symbol, std::string& why) {
    why = std::string(file) + " not found beside the program";
    for (const fs::path& candidate : ModuleCandidates(file)) {
        if (!fs::exists(candidate)) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            continue;
        }
        if (void* entry = dlsym(module, symbol)) return entry;
        why = candidate.string() + " has no entry point";
        dlclose(module);
    }
    return nullptr;
}

} // namespace

int RunEngineCommand(const char* command, const CommandArgs& args) {
    std::string why;
    auto entry = reinterpret_cast<EngineEntry>(LoadEntry("dvdconv-engine.so", DVDCONV_ENGINE_ENTRY, why));
    if (!entry) {
        std::fprintf(stderr, "dvdconv %s: the media engine could not be loaded (%s)\n", command, why.c_str());
        return 1;
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return entry(command, static_cast<int>(argv.size()), argv.data());
}

int RunWindow(const std::string& disc) {
    std::string why;
    auto entry = reinterpret_cast<WindowEntry>(LoadEntry("dvdconv-window.so", DVDCONV_WINDOW_ENTRY, why));
    if (!entry) {
        std::fprintf(stderr, "dvdconv: the window could not be loaded (%s)\n", why.c_str());
        return 1;
    }
    return entry("dvdconv", disc.c_str());
}
