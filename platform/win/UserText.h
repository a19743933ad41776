// The one table of fixed user-facing texts. Front ends show them through
// MessageService (a message box in the window, one line on standard error on
// the command line); the engine only reports codes and reasons. The texts are
// the English originals; the window translates them (Qt's "UserText"
// context), so a translation can be added without touching the callers.
#pragma once

#include <string>

enum class UserMessage {
    OpenDvdError,           // "Open DVD error": the disc could not be opened
    LoadDvdError,           // "Load DVD error": the opened disc could not be shown
    LoadFormatXmlError,     // "Load Format.xml error": the profile catalogue is missing or bad
    CannotGetFormat,        // "Cann`t get format": a profile row the catalogue does not know
    PleaseSelectOneFirst,   // "Please select one first": a command needs a title
    GetItemDataError,       // "GetItemData error": the command needs a title, not the root
    InvalidOutputDirectory, // "Invalid output directory": Start or convert without a folder
    NoDvdDrive,             // no optical drive and no mounted disc to offer
    HelpNotFound,           // the help page is not installed
    WindowNeedsDesktop,     // the window was asked for without a display
    ReplaceFiles,           // "These files exist. Replace them?": before a batch, with the list
    ConversionProblems,     // "Some titles were not converted": heading of the finished list
    ResolutionError,        // "Resolution Error\r\n": the settings dialog's frame size is unusable
    ErrorParam,             // "error param": a settings dialog box has no usable value
    GetFormatError,         // "get format error": the edited profile's catalogue entry is gone
};

// The English text of `message` (never null).
const char* UserText(UserMessage message);
// The text with a detail after a colon ("Open DVD error: /dev/sr0"); the
// plain text when `detail` is empty.
std::string UserText(UserMessage message, const std::string& detail);
