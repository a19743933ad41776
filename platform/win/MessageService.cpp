/*
 * Keeps one process-wide sink, asker and translator, all replaced under a single mutex. Show and
 * Ask copy the current callback under the lock and call it after the lock is released, falling
 * back to standard error when none is set.
 */
#include "platform/win/MessageService.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/win/DebugTrace.h"

namespace {
std::mutex sinkLock;
// Function-local statics are built on first use, so a setter called during static start-up still
// finds them built.
MessageService::Sink& CurrentSink() {
    static MessageService::Sink sink;
    return sink;
}
MessageService::Asker& CurrentAsker() {
    static MessageService::Asker asker;
    return asker;
}
MessageService::Translator& CurrentTranslator() {
    static MessageService::Translator translator;
    return translator;
}
} // namespace

void MessageService::Show(const std::string& text, MessageKind kind) {
    Sink sink;
    {
        std::lock_guard lock(sinkLock);
        // The sink is copied so it runs outside the lock: a modal box can take long, and a sink
        // may call SetSink itself without deadlocking.
        sink = CurrentSink();
    }
    DebugTrace("message: %s\n", text.c_str());
    if (sink)
        sink(kind, text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

MessageService::Sink MessageService::SetSink(Sink sink) {
    std::lock_guard lock(sinkLock);
    return std::exchange(CurrentSink(), std::move(sink));
}

void MessageService::Show(UserMessage message, const std::string& detail, MessageKind kind) {
    Translator translate;
    {
        std::lock_guard lock(sinkLock);
        translate = CurrentTranslator();
    }
    std::string text = translate ? translate(UserText(message)) : UserText(message);
    // Only the table text is translated; the detail is appended as given.
    if (!detail.empty()) text += ": " + detail;
    // Goes through the text overload, so the debug trace and the standard-error fallback apply
    // here too.
    Show(text, kind);
}

MessageService::Translator MessageService::SetTranslator(Translator translator) {
    std::lock_guard lock(sinkLock);
    return std::exchange(CurrentTranslator(), std::move(translator));
}

bool MessageService::Ask(const std::string& text) {
    Asker asker;
    {
        std::lock_guard lock(sinkLock);
        asker = CurrentAsker();
    }
    DebugTrace("question: %s\n", text.c_str());
    if (asker) return asker(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

MessageService::Asker MessageService::SetAsker(Asker asker) {
    std::lock_guard lock(sinkLock);
    return std::exchange(CurrentAsker(), std::move(asker));
}
