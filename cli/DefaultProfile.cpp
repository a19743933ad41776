/*
 * Loads the output profile catalogue from Format.xml and picks a default profile: the one found by
 * index 1, or else the first in the catalogue. DefaultProfileExtension uses both to give that
 * profile's file extension as UTF-8, and gives an empty string when either step fails.
 */
#include "cli/DefaultProfile.h"

#include "platform/win/DataFiles.h"
#include "platform/win/MessageService.h"
#include "platform/win/TextConvert.h"

std::unique_ptr<ProfileCatalogue> LoadCatalogue() {
    auto catalogue = std::make_unique<ProfileCatalogue>();
    if (!catalogue->Load(FindDataFile("Format.xml"))) {
        MessageService::Show(UserMessage::LoadFormatXmlError);
        return nullptr;
    }
    return catalogue;
}

bool DefaultProfile(const ProfileCatalogue& catalogue, OutputProfile& out) {
    if (catalogue.FindByIndex(1, out)) return true;
    // The fallback reads the catalogue's first entry directly, so the lock is held while the entry
    // is read and assigned to out.
    catalogue.Lock();
    const auto* first = catalogue.First();
    if (first) out = first->profile;
    catalogue.Unlock();
    return first != nullptr;
}

std::string DefaultProfileExtension() {
    auto catalogue = LoadCatalogue();
    OutputProfile profile = EmptyProfile();
    if (!catalogue || !DefaultProfile(*catalogue, profile)) return "";
    return Utf16ToUtf8(TextOf(profile.FormatExt));
}
