// PreviewVideoArea: the main window's video area, the widget the preview's
// renderer asks to repaint. Its paint handler hands the painter to the window
// (SetPainter), which draws the picture only while something plays; so a new
// picture repaints this rectangle alone, never the whole window.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <functional>

class PreviewVideoArea : public QWidget {
    Q_OBJECT
public:
    // Paints the area; `painter` is open on this widget.
    using Painter = std::function<void(QPainter& painter, const QRect& dirty)>;

    explicit PreviewVideoArea(QWidget* parent = nullptr);
    void SetPainter(Painter painter) { painter_ = std::move(painter); }
    // Paint events handled since the widget was made (for tests).
    long Paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
    long paints_ = 0;
};
