// CMySliderCtrl: a picture-drawn slider (the seek bars of the main window and
// the edit dialog, the volume and effect sliders). It holds a range, a thumb
// (the value under the handle) and a filled part of the track from `start`
// to `position`. With follow on (the default) the position follows the
// thumb; with it off the filled part stays where SetStartAndPos put it while
// the thumb moves (the edit dialog's trim marks).
//
// The user's changes reach the parent window twice: as posted
// SkinMessageEvents (kMsgSliderThumb on press and every drag move, wParam the
// control id, lParam the thumb; kMsgSliderReleased on release, lParam the
// slider) and as the signals ThumbMoved and ThumbReleased. The window may
// post kMsgSetStartAndPos to the slider. While the user drags, SetPos,
// SetThumb and SetStartAndPos are ignored, so playback does not fight the hand.
// Arrow keys, Page Up/Down, Home and End move the thumb from the keyboard.
// User-interface thread only.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <utility>

class CMySliderCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CMySliderCtrl(QWidget* parent = nullptr, int controlId = 0);

    // Loads the track, the filled track and the thumb (skin names); keeps the
    // control's place and gives it the track picture's size. False, with the
    // pictures unchanged, when any of them is missing.
    bool SetImages(const QString& track, const QString& filledTrack, const QString& thumb);

    void SetRange(int minimum, int maximum);
    std::pair<int, int> GetRange() const { return {minimum_, maximum_}; }
    void SetFollow(bool follow);
    bool GetFollow() const { return follow_; }

    // Sets the position and, when following, the thumb. Ignored while dragging.
    void SetPos(int value);
    // Sets the thumb. Ignored while dragging.
    void SetThumb(int value);
    // Sets start and position; a negative argument keeps that value. Ignored
    // while dragging.
    void SetStartAndPos(int start, int position);

    int GetThumb() const { return thumb_; }
    std::pair<int, int> GetStartAndPos() const { return {start_, position_}; }
    bool IsDragging() const { return dragging_; }

    int ControlId() const;

    // The value a press at client x (clamped to the width) selects.
    int ValueAtX(int x) const;
    // Left edge of the thumb picture for the present thumb value.
    int ThumbLeft() const;
    // Columns [first, last) of the filled track that are drawn.
    std::pair<int, int> FilledColumns() const;

    QSize sizeHint() const override;

signals:
    // On press and every drag move (also keyboard moves): kMsgSliderThumb.
    void ThumbMoved(int controlId, int thumb);
    // On release of the mouse button (and after a keyboard move): kMsgSliderReleased.
    void ThumbReleased(int controlId, CMySliderCtrl* slider);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MoveThumbTo(int value);
    int ColumnOf(int value) const;
    qint64 Span() const { return qint64(maximum_) - minimum_; }

    int minimum_ = 0;
    int maximum_ = 0;
    int start_ = 0;
    int position_ = 0;
    int thumb_ = 0;
    bool follow_ = true;
    bool dragging_ = false;
    QPixmap track_;
    QPixmap filled_;
    QPixmap thumbPicture_;
};
