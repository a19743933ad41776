// The discs "Load DVD" offers: optical drives and mounted discs, found in a
// stand-in /dev folder and mount table.
#include <gtest/gtest.h>

#include "app/DiscChoices.h"
#include "platform/win/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Keeps only the paths, so the whole order can be compared in one check.
std::vector<std::string> Paths(const std::vector<DiscChoice>& choices) {
    std::vector<std::string> paths;
    for (const DiscChoice& c : choices) paths.push_back(c.path);
    return paths;
}

// sr0 and sr1 count as drives and come first, in number order even though sr1 is written first.
// Nodes named sr, srx, sda and null are ignored. Mounted discs follow in mount-table order, with
// "\040" read as a space and a repeated mount point listed once. The sda1, tmpfs and malformed
// lines give nothing.
TEST(DiscChoices, DrivesThenMountedDiscsEachOnce) {
    TempFolder dev;
    for (const char* node : {"sr1", "sr0", "sda", "sr", "srx", "null"}) dev.Write(node, "");
    const std::string sr0 = (dev.path() / "sr0").string();
    const fs::path mounts = dev.Write("mounts",
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sr0 /media/user/MOVIE iso9660 ro 0 0\n"
        "/dev/loop3 /mnt/My\\040Disc udf ro 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sr1 /media/user/DATA vfat ro 0 0\n"
        "/dev/loop4 /mnt/My\\040Disc udf ro 0 0\n"
        "garbage\n");
    const auto choices = DiscChoices::Find(dev.path(), mounts);
    const std::vector<std::string> expected = {
        sr0, (dev.path() / "sr1").string(), "/media/user/MOVIE", "/mnt/My Disc", "/media/user/DATA"};
    EXPECT_EQ(Paths(choices), expected);
    ASSERT_EQ(choices.size(), expected.size());
    EXPECT_EQ(choices[0].label, sr0 + " (drive)");
    EXPECT_EQ(choices[2].label, "/media/user/MOVIE (mounted disc)");
}

TEST(DiscChoices, NothingWhenThereIsNoDriveAndNoDisc) {
    TempFolder dev;
    dev.Write("sda", "");
    const fs::path mounts = dev.Write("mounts", "/dev/sda1 / ext4 rw 0 0\n");
    EXPECT_TRUE(DiscChoices::Find(dev.path(), mounts).empty());
    // A missing folder and a missing mount table give an empty list rather than an error.
    EXPECT_TRUE(DiscChoices::Find(dev.path() / "missing", dev.path() / "missing").empty());
}

} // namespace
