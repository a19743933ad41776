// The dialogs the main window opens for its commands: the edit dialog, the
// preferences, output settings, properties and about boxes and the
// conversion dialog. The main window runs its own checks and state changes
// around each call; this interface is where the dialogs plug in. Its default
// opens nothing (every call returns "cancelled"); tests record the calls.
// Every call is modal and made on the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/PreviewStreamInfo.h"
#include "convert/ConvertTask.h"
#include "platform/dvd/LibDvd.h"
#include "profiles/OutputProfile.h"

class ProfileCatalogue;

// What Start hands to the conversion dialog.
struct ConversionRequest {
    struct Item {
        std::string outputName; // "Title_01.mp4"
        ConvertTask task;
        bool checked = true;
    };
    DvdHandle disc = 0;
    const DvdDiscInfo* discInfo = nullptr;
    std::vector<Item> items; // every title-list item below the root, in list order
    EncodeParams params{};
    bool merge = false;
    std::string outputFolder;
    PictureSettings picture; // the shared picture settings
    int audioId = -1, subtitleId = -1;
    AppSettings settings; // the preferences (after-batch action, CPU usage, deinterlacing)
};

class IMainWindowDialogs {
public:
    enum EditPage { TrimPage = 0, CropPage = 1, EffectPage = 2 };

    virtual ~IMainWindowDialogs() = default;
    // The edit dialog on `page` for one item; it may change `task`.
    virtual void Edit(ConvertTask& task, const EncodeParams& params, EditPage page) {}
    // Preferences; true after OK (the dialog has written the changed values
    // under `keyPath` and into `settings`).
    virtual bool Preferences(AppSettings& settings, const std::u16string& keyPath) { return false; }
    // Output settings on the current profile (a copy of one of `catalogue`'s
    // entries); true after OK, with `profile` holding the edits.
    virtual bool OutputSettings(const ProfileCatalogue& catalogue, OutputProfile& profile) {
        return false;
    }
    // Properties of the title connected in the preview.
    virtual void Properties(const PreviewStreamInfo& info) {}
    // The about box; it makes the built-in home page `homePageUrl`.
    virtual void About(std::u16string& homePageUrl) {}
    // Runs the conversion of the checked items; returns when it has ended.
    virtual void Convert(const ConversionRequest& request) {}
};
