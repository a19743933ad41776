// The one table of user texts and the service that shows them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/win/MessageService.h"
#include "platform/win/UserText.h"

namespace {

// Captures each text the service shows while the object lives: the constructor swaps in a sink
// that appends to texts and keeps the one it replaced, and the destructor puts that one back, so a
// test's sink does not stay installed for the tests after it.
struct Recorded {
    std::vector<std::string> texts;
    MessageService::Sink previous;
    Recorded() {
        previous = MessageService::SetSink([this](MessageKind, const std::string& t) { texts.push_back(t); });
    }
    ~Recorded() { MessageService::SetSink(previous); }
};

TEST(UserText, FixedTextsStandAsTheWindowShowsThem) {
    const std::pair<UserMessage, const char*> cases[] = {
        {UserMessage::OpenDvdError, "Open DVD error"},
        {UserMessage::LoadDvdError, "Load DVD error"},
        {UserMessage::LoadFormatXmlError, "Load Format.xml error"},
        {UserMessage::CannotGetFormat, "Cann`t get format"},
        {UserMessage::PleaseSelectOneFirst, "Please select one first"},
        {UserMessage::GetItemDataError, "GetItemData error"},
        {UserMessage::InvalidOutputDirectory, "Invalid output directory"},
    };
    for (const auto& [id, text] : cases) EXPECT_STREQ(UserText(id), text);
    EXPECT_EQ(UserText(UserMessage::OpenDvdError, "/dev/sr0"), "Open DVD error: /dev/sr0");
    // An empty detail adds no ": " suffix, so only the fixed text is shown.
    EXPECT_EQ(UserText(UserMessage::OpenDvdError, ""), "Open DVD error");
}

TEST(UserText, EveryMessageHasItsOwnText) {
    std::set<std::string> seen;
    // Relies on the message ids running without gaps from 0 up to WindowNeedsDesktop as the last
    // one; an id after it would not be checked here.
    for (int i = 0; i <= int(UserMessage::WindowNeedsDesktop); ++i) {
        const std::string text = UserText(UserMessage(i));
        EXPECT_NE(text, "Unknown error") << i;
        // insert(...).second is false when the text was already seen, so two messages sharing one
        // text fail on the second.
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
}

TEST(MessageService, ShowsATableTextOnceThroughTheSinkAndTranslator) {
    Recorded r;
    MessageService::Show(UserMessage::OpenDvdError, "/media/x");
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0], "Open DVD error: /media/x");

    // The translator in place is kept and put back before any ASSERT can return early, so a
    // failing check cannot leave the German translator installed.
    auto previous = MessageService::SetTranslator([](const char* english) {
        return std::string(english) == "Open DVD error" ? "DVD konnte nicht geöffnet werden" : english;
    });
    MessageService::Show(UserMessage::OpenDvdError);
    // This text is not mapped by the translator, which hands back its English input, so it is
    // shown unchanged.
    MessageService::Show(UserMessage::GetItemDataError);
    MessageService::SetTranslator(previous);
    ASSERT_EQ(r.texts.size(), 3u);
    EXPECT_EQ(r.texts[1], "DVD konnte nicht geöffnet werden");
    EXPECT_EQ(r.texts[2], "GetItemData error");
}

} // namespace
