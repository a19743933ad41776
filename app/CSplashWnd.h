// CSplashWnd: the start-up picture. A borderless window of the picture's
// size, centred on the screen, that draws the picture and lines of text over
// it. When the picture cannot be loaded the window is never created and
// DrawText does nothing. User-interface thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class CSplashWnd : public QWidget {
public:
    // `picture`: a skin name ("starup.jpg").
    explicit CSplashWnd(const QString& picture);

    // Shows the window; false (nothing shown) without a picture.
    bool Create();
    // Draws one line at window coordinates (x, y) (the top of the text), transparently.
    void DrawText(const QString& text, int x, int y, QColor colour);
    bool HasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};
