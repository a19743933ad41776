/*
 * Maps each UserMessage to its English text through a constant table searched in order; the string
 * overload adds a detail after a colon. Translation is not done here: MessageService passes the
 * text through its translator.
 */
#include "platform/win/UserText.h"

#include <array>

namespace {

// One table row. Each id should appear once, because the search returns the first match.
struct Entry {
    UserMessage id;
    const char* text;
};

// QT_TRANSLATE_NOOP("UserText", ...) for every entry, spelled out so this
// table needs no Qt header; lupdate reads the texts from here.
constexpr std::array kTexts{
    Entry{UserMessage::OpenDvdError, "Open DVD error"},
    Entry{UserMessage::LoadDvdError, "Load DVD error"},
    Entry{UserMessage::LoadFormatXmlError, "Load Format.xml error"},
    Entry{UserMessage::CannotGetFormat, "Cann`t get format"},
    Entry{UserMessage::PleaseSelectOneFirst, "Please select one first"},
    Entry{UserMessage::GetItemDataError, "GetItemData error"},
    Entry{UserMessage::InvalidOutputDirectory, "Invalid output directory"},
    Entry{UserMessage::NoDvdDrive, "No DVD drive or mounted disc was found"},
    Entry{UserMessage::HelpNotFound, "The help page is not installed"},
    Entry{UserMessage::WindowNeedsDesktop,
          "The window needs a desktop: neither DISPLAY nor WAYLAND_DISPLAY is set"},
    Entry{UserMessage::ReplaceFiles, "These files exist already. Replace them?"},
    Entry{UserMessage::ConversionProblems, "Conversion finished; these titles were not converted"},
    Entry{UserMessage::ResolutionError, "Resolution Error\r\n"},
    Entry{UserMessage::ErrorParam, "error param"},
    Entry{UserMessage::GetFormatError, "get format error"},
};

} // namespace

const char* UserText(UserMessage message) {
    for (const Entry& e : kTexts)
        if (e.id == message) return e.text;
    // An id with no row gives this fixed text rather than null.
    return "Unknown error";
}

std::string UserText(UserMessage message, const std::string& detail) {
    std::string text = UserText(message);
    // No translation happens here; MessageService::Show builds the same form from the translated
    // text.
    if (!detail.empty()) text += ": " + detail;
    return text;
}
