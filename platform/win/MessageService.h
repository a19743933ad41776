// The one path for fixed user-facing texts ("Open DVD error", ...). The window
// installs a sink that shows a message box, the command line one that prints
// to standard error, tests one that records. Without a sink, texts go to
// standard error. Call from the user-interface (or main) thread.
#pragma once

#include <functional>
#include <string>

#include "platform/win/UserText.h"

enum class MessageKind { Error, Warning, Information };

class MessageService {
public:
    using Sink = std::function<void(MessageKind, const std::string& text)>;

    // Shows `text`; returns when the user has seen it (modal in the window).
    static void Show(const std::string& text, MessageKind kind = MessageKind::Error);
    // Shows the table text of `message` (translated, when a translator is
    // installed), with `detail` after a colon when it is not empty.
    static void Show(UserMessage message, const std::string& detail = {},
                     MessageKind kind = MessageKind::Error);
    // Replaces the sink; returns the previous one so a scope can restore it.
    static Sink SetSink(Sink sink);

    // A yes/no question ("Replace these files?"); true for yes. The window
    // installs a message box, tests an answering recorder. Without an asker
    // the text goes to standard error and the answer is no, so nothing is
    // replaced unasked.
    using Asker = std::function<bool(const std::string& text)>;
    static bool Ask(const std::string& text);
    static Asker SetAsker(Asker asker);

    // Turns a table text into the user's language; the window installs Qt's
    // translation. Returns the previous translator.
    using Translator = std::function<std::string(const char* english)>;
    static Translator SetTranslator(Translator translator);
};
