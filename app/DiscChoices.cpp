/*
 * Builds the list Load DVD offers in two passes: first the optical drive nodes found in the device
 * folder, sorted by name, then each mounted file system that is iso9660 or udf or sits on such a
 * drive, in mount-table order. Both passes add through AddOnce, so a path seen twice keeps the
 * label of its first entry.
 */
#include "app/DiscChoices.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Only "sr" followed by one or more digits matches: "sr0" and "sr12" do, "sr" and "sra" do not.
bool IsOpticalDrive(const std::string& name) {
    return name.size() > 2 && name.rfind("sr", 0) == 0 &&
           std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// /proc/mounts writes blanks, tabs and backslashes in paths as octal escapes ("\040").
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The check needs three characters after the backslash; "\040" becomes a blank (octal 40
        // is 32). A backslash without three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string oct = field.substr(i + 1, 3);
            if (std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// A linear search by path; the lists are short, and the first entry for a path wins.
void AddOnce(std::vector<DiscChoice>& list, DiscChoice choice) {
    for (const DiscChoice& c : list)
        if (c.path == choice.path) return;
    list.push_back(std::move(choice));
}

} // namespace

std::vector<DiscChoice> DiscChoices::Find(const fs::path& devFolder, const fs::path& mountTable) {
    std::vector<DiscChoice> list;
    std::vector<std::string> drives;
    std::error_code ec;
    // A missing or unreadable device folder sets ec and ends the loop, giving no drives instead of
    // throwing.
    for (fs::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec))
        if (IsOpticalDrive(it->path().filename().string())) drives.push_back(it->path().string());
    std::sort(drives.begin(), drives.end());
    for (const std::string& d : drives) AddOnce(list, {d, d + " (drive)"});

    std::ifstream in(mountTable);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Lines with fewer than three fields are skipped.
        if (!(fields >> device >> mountPoint >> type)) continue;
        const bool onDrive = IsOpticalDrive(fs::path(device).filename().string());
        if (type != "iso9660" && type != "udf" && !onDrive) continue;
        const std::string point = Unescape(mountPoint);
        AddOnce(list, {point, point + " (mounted disc)"});
    }
    return list;
}
