// EditPaneSurface: the strip of the edit dialog that holds its two video
// panes, the widget both preview renderers ask to repaint. A new picture then
// repaints this strip alone, not the whole dialog. Mouse events pass through
// to the dialog underneath, which hands them to the crop tracker.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <functional>

class EditPaneSurface : public QWidget {
    Q_OBJECT
public:
    // Paints the strip; `painter` is open on this widget.
    using Painter = std::function<void(QPainter& painter)>;

    explicit EditPaneSurface(QWidget* parent = nullptr);
    void SetPainter(Painter painter) { painter_ = std::move(painter); }
    // Paint events handled since the widget was made (for tests and measurements).
    long Paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
    long paints_ = 0;
};
