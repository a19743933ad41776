// Application messages between skinned controls and their windows. A control
// posts a SkinMessageEvent carrying the message number (WM_USER + n) and two
// parameters to its parent, as the original posted window messages; the same
// news also goes out as a Qt signal of the control, so a window may use
// either. A window can post kMsgSetStartAndPos to a slider. User-interface
// thread only.
#pragma once

#include <QEvent>
#include <QObject>

constexpr int kWmUser = 0x400;
// To a slider: wParam start value, lParam position value (-1 keeps a value).
constexpr int kMsgSetStartAndPos = kWmUser + 29;
// Selector to its parent: wParam start value, lParam end value (range units).
constexpr int kMsgSelectorMoved = kWmUser + 30;
// Slider to its parent on press and every drag move: wParam control id, lParam thumb value.
constexpr int kMsgSliderThumb = kWmUser + 31;
// Slider to its parent on release: wParam control id, lParam the CMySliderCtrl*.
constexpr int kMsgSliderReleased = kWmUser + 32;

class SkinMessageEvent : public QEvent {
public:
    SkinMessageEvent(int message, qintptr wParam, qintptr lParam);

    // The one QEvent type all skin messages share (registered once).
    static QEvent::Type EventType();

    int Message() const { return message_; }
    qintptr WParam() const { return wParam_; }
    qintptr LParam() const { return lParam_; }

private:
    int message_;
    qintptr wParam_;
    qintptr lParam_;
};

// Posts a message to `target` (handled later by its event loop). A null
// target is ignored. Returns true when posted.
bool PostSkinMessage(QObject* target, int message, qintptr wParam, qintptr lParam);
