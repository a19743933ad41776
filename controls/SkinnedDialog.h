// SkinnedDialog: the pattern every skinned window shares. It has no frame of
// the desktop; it takes exactly the size of its background picture, paints
// that picture, is clipped to a rectangle with rounded corners (20 x 20
// corner ellipses), and a press on any free point of it drags the window.
// Background() is the surface the skinned controls copy their backgrounds
// from. With the picture missing the window keeps its size and the
// platform's plain background; the rounded clip still applies.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QRegion>

class SkinnedDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCornerDiameter = 20;

    explicit SkinnedDialog(QWidget* parent = nullptr);

    // Loads the background (a skin name) and takes its size. False when the
    // picture is missing.
    bool LoadBackground(const QString& picture);
    // The background surface, or null when none was loaded.
    const QPixmap* Background() const { return background_.isNull() ? nullptr : &background_; }

    // Whether a press on free area drags the window (on by default).
    void SetDraggable(bool draggable) { draggable_ = draggable; }
    bool IsDraggable() const { return draggable_; }

    // The window's clip: `area` with its corners rounded by ellipses of `diameter`.
    static QRegion RoundedRegion(const QRect& area, int diameter);

    // Clips the window to its rounded rectangle (done on load, resize and show).
    void ApplyClip();

    // Centres the window over its owner, or on the screen without one.
    void CentreWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap background_;
    bool draggable_ = true;
    bool dragging_ = false;
    QPoint dragOffset_;
};
