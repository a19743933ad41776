/*
 * Resolves the shipped help page to an absolute, normalized path, or an empty string when no
 * regular file is found.
 */
#include "app/HelpPage.h"

#include <filesystem>

#include "platform/win/DataFiles.h"

QString HelpPagePath() {
    std::error_code ec;
    const std::filesystem::path page = FindDataFile("help/index.html");
    if (!std::filesystem::is_regular_file(page, ec)) return {};
    return QString::fromStdString(std::filesystem::absolute(page, ec).lexically_normal().string());
}
