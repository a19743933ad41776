/*
 * Creates skin message events and posts them. Every message shares one registered event type, so a
 * receiver compares type() with EventType() and then reads Message() and the two parameters.
 */
#include "controls/SkinMessageEvent.h"

#include <QCoreApplication>

SkinMessageEvent::SkinMessageEvent(int message, qintptr wParam, qintptr lParam)
    : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

QEvent::Type SkinMessageEvent::EventType() {
    // The function-local static registers the type only on the first call, and every later event
    // reuses that number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostSkinMessage(QObject* target, int message, qintptr wParam, qintptr lParam) {
    if (!target) return false;
    // postEvent takes ownership of the heap event, and Qt deletes it after delivery.
    QCoreApplication::postEvent(target, new SkinMessageEvent(message, wParam, lParam));
    return true;
}
