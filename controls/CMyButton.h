// CMyButton: a push button drawn from a four-frame picture strip (normal,
// hover, pressed, disabled side by side, each a quarter of the picture's
// width) over a copy of its window's background.
//
// It takes keyboard focus (Tab) and is pressed by Space, Return or Enter like
// any button; with focus from the keyboard it draws a focus ring. Clicks
// reach the window as clicked() and as Command(control id).
// User-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

class CMyButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Frame { FrameNormal = 0, FrameHover = 1, FramePressed = 2, FrameDisabled = 3 };

    // One row of a window's table of picture buttons: control id, skin
    // strip, place, and the tooltip's untranslated text.
    struct Entry {
        int id;
        const char* picture;
        int x, y;
        const char* tip;
    };

    explicit CMyButton(QWidget* parent = nullptr, int controlId = 0);

    // The button of `entry` on `parent` over `background`, with the translated
    // `tip`. Without its picture it keeps its place at `fallback` size,
    // undrawn but usable.
    static CMyButton* Create(QWidget* parent, const Entry& entry, const QPixmap* background,
                             QSize fallback, const QString& tip);

    // Loads the strip `picture` (a skin name such as "ok2.png"), copies the
    // part of `background` (the window's background surface, may be null) at
    // (x, y) of one frame's size, and moves the button to (x, y) with one
    // frame's size. `width` and `height` are not used: the strip decides.
    // False when the picture cannot be loaded (the button then stays as it was).
    // Example: a 436 x 35 strip gives a 109 x 35 button.
    bool LoadSkin(const QString& picture, int x, int y, int width, int height,
                  const QPixmap* background);

    // With true the button shows its pressed frame until called with false
    // (the tab buttons of paged dialogs); redraws.
    void SetDown(bool down);
    bool IsHeldDown() const { return heldDown_; }

    // Tool tip and accessible name in one (picture buttons carry no text).
    void SetTip(const QString& text);

    int ControlId() const;
    void SetControlId(int id);

    // The frame paintEvent draws now: disabled 3; pressed or held down 2;
    // else 1 under the mouse, 0 otherwise.
    int CurrentFrame() const;
    QSize FrameSize() const { return frameSize_; }
    bool HasPicture() const { return !strip_.isNull(); }

    QSize sizeHint() const override;

signals:
    // The button was clicked (mouse or keyboard); carries its control id.
    void Command(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPixmap strip_;
    QPixmap background_;
    QSize frameSize_;
    int hoverFrame_ = FrameNormal;
    bool heldDown_ = false;
    bool keyboardFocus_ = false;
};
