/*
 * Loads, saves and compares the persisted preferences in one settings key. Load always starts from
 * Defaults and replaces a value only when the stored one has the expected type and, for strings,
 * fits kMaxChars. Save writes only the values whose Value bits are set in its mask. Differences
 * builds that mask from two records, so a caller can compare its edited copy with the original and
 * write only what changed. All four strings go through ReadString; the two numbers are taken only
 * as DWORDs.
 */
#include "app/AppSettings.h"

#include "platform/win/DataFiles.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/SettingsStore.h"
#include "platform/win/TextConvert.h"

namespace {

// Value names inside the key; each one matches one field and one bit of AppSettings::Value.
const std::u16string kOutFolder = u"strOutFolder";
const std::u16string kSnapFolder = u"strSnapFolder";
const std::u16string kImageType = u"strImageType";
const std::u16string kAction = u"strAction";
const std::u16string kCpuUsage = u"cpu_usage";
const std::u16string kDeinterlace = u"Deinterlace";

void ReadString(const SettingsKey& key, const std::u16string& name, std::u16string& field) {
    std::optional<RegValue> value = key.Query(name);
    if (!value || !value->IsString()) return;
    // SizeInBytes counts two bytes per UTF-16 unit, so 256 characters allow at most 512 bytes. A
    // longer value is not truncated; the field keeps its default.
    if (value->SizeInBytes() > AppSettings::kMaxChars * 2) return;
    field = value->text;
}

} // namespace

AppSettings AppSettings::Defaults() {
    AppSettings s;
    // Both folders start at the Videos folder, whose UTF-8 path text is converted to UTF-16 once.
    const std::u16string videos = Utf8ToUtf16(VideosFolder().string());
    s.strOutFolder = videos;
    s.strSnapFolder = videos;
    s.strImageType = u"BMP";
    s.strAction = u"No Action";
    s.cpu_usage = 50;
    return s;
}

std::u16string AppSettings::KeyPath(const std::u16string& appTitle) {
    return u"Software\\" + appTitle;
}

bool AppSettings::Load(const std::u16string& keyPath) {
    *this = Defaults();
    // The defaults are already in place, so a key that cannot be opened still leaves a complete
    // record behind the false result.
    std::unique_ptr<SettingsKey> key = SettingsKey::OpenForRead(keyPath);
    if (!key) return false;
    ReadString(*key, kOutFolder, strOutFolder);
    ReadString(*key, kSnapFolder, strSnapFolder);
    ReadString(*key, kImageType, strImageType);
    ReadString(*key, kAction, strAction);
    if (std::optional<RegValue> value = key->Query(kCpuUsage);
        value && value->type == RegType::Dword)
        cpu_usage = value->number;
    if (std::optional<RegValue> value = key->Query(kDeinterlace);
        value && value->type == RegType::Dword)
        deinterlace = value->number <= 2 ? value->number : 0;
    return true;
}

bool AppSettings::Save(const std::u16string& keyPath, unsigned values) const {
    std::unique_ptr<SettingsKey> key = SettingsKey::OpenForWrite(keyPath);
    if (!key) {
        DebugTrace("settings: cannot create the key\n");
        return false;
    }
    bool ok = true;
    // The write comes before `&& ok`, so an earlier failure does not skip the later writes. Every
    // selected value is attempted, and the result is false if any of them failed.
    if (values & OutFolder) ok = key->SetString(kOutFolder, strOutFolder) && ok;
    if (values & SnapFolder) ok = key->SetString(kSnapFolder, strSnapFolder) && ok;
    if (values & ImageType) ok = key->SetString(kImageType, strImageType) && ok;
    if (values & Action) ok = key->SetString(kAction, strAction) && ok;
    if (values & CpuUsage) ok = key->SetDword(kCpuUsage, cpu_usage) && ok;
    if (values & Deinterlace) ok = key->SetDword(kDeinterlace, deinterlace) && ok;
    return ok;
}

// For example, if only strImageType and cpu_usage differ, the mask is 4 | 16 = 20.
unsigned AppSettings::Differences(const AppSettings& other) const {
    unsigned mask = 0;
    if (strOutFolder != other.strOutFolder) mask |= OutFolder;
    if (strSnapFolder != other.strSnapFolder) mask |= SnapFolder;
    if (strImageType != other.strImageType) mask |= ImageType;
    if (strAction != other.strAction) mask |= Action;
    if (cpu_usage != other.cpu_usage) mask |= CpuUsage;
    if (deinterlace != other.deinterlace) mask |= Deinterlace;
    return mask;
}
