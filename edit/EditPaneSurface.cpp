/*
 * Counts every paint event, then paints through the stored painter callback only when one is set.
 */
#include "edit/EditPaneSurface.h"

#include <QPainter>

EditPaneSurface::EditPaneSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EditPaneSurface::paintEvent(QPaintEvent*) {
    ++paints_;
    if (!painter_) return;
    QPainter painter(this);
    painter_(painter);
}
