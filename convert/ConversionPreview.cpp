/*
 * Each repaint fills the area black, then, when shown, lets the worker draw its newest picture on
 * top.
 */
#include "convert/ConversionPreview.h"

#include <QPainter>

#include "convert/BatchWorker.h"

ConversionPreview::ConversionPreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ConversionPreview::SetShown(bool shown) {
    m_shown = shown;
    update();
}

void ConversionPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Only pictures the worker reports drawn are counted.
    if (m_shown && m_worker && m_worker->PaintPreview(&painter)) ++m_painted;
}
