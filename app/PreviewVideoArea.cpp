#include "app/PreviewVideoArea.h"

#include <QPaintEvent>
#include <QPainter>

PreviewVideoArea::PreviewVideoArea(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here: nothing of the window needs drawing below.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewVideoArea::paintEvent(QPaintEvent* event) {
    ++paints_;
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
    if (painter_) painter_(p, event->rect());
}
