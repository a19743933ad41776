// The discs "Load DVD" offers: the optical drives present (/dev/sr*) and the
// discs that are mounted (an iso9660 or udf file system, or any file system
// on an optical drive). Each is opened whole by MyDVDOpen. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct DiscChoice {
    std::string path;  // "/dev/sr0", "/media/user/MOVIE"
    std::string label; // what the chooser shows: "/dev/sr0 (drive)", "/media/user/MOVIE (mounted disc)"
};

class DiscChoices {
public:
    // Drives found in `devFolder` (sorted by name), then mounted discs listed
    // in `mountTable` (in its order), each path once.
    static std::vector<DiscChoice> Find(const std::filesystem::path& devFolder = "/dev",
                                        const std::filesystem::path& mountTable = "/proc/self/mounts");
};
