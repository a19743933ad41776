// ProfileBox: the main window's "Profile:" list and the current profile.
// Fills the list from the profile catalogue in catalogue order (row text the
// ProfileName, row data the Index), starts with the default entry (Index 1,
// else the first), and turns a pick into the current profile. The current
// profile is a copy: the output settings dialog may change it, the catalogue
// never changes. User-interface thread only.
#pragma once

#include <filesystem>
#include <string>

#include "profiles/OutputProfile.h"
#include "profiles/ProfileCatalogue.h"

class QComboBox;

class ProfileBox {
public:
    explicit ProfileBox(QComboBox* box);

    // Start-up step: loads the catalogue and fills the list. On failure shows
    // "Load Format.xml error" and returns false; the list stays empty.
    bool Load(const std::filesystem::path& formatXml);
    // Fills the list from the loaded catalogue and selects the default row.
    void FillProfileBox();
    // The list's selection changed: true when the current profile became
    // another entry's (the output names then need their new extension).
    // A row the catalogue does not know shows "Cann`t get format", keeps the
    // current profile and still returns true, so the names are rewritten.
    bool OnProfileChanged();

    OutputProfile& Current() { return m_current; }
    const OutputProfile& Current() const { return m_current; }
    // The current profile's extension with its dot (".mp4"), UTF-8.
    std::string Extension() const;
    const ProfileCatalogue& Catalogue() const { return m_catalogue; }

private:
    QComboBox* m_box;
    ProfileCatalogue m_catalogue;
    OutputProfile m_current = EmptyProfile();
};
