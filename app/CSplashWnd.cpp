/*
 * Loads a skin picture at construction and, once Create succeeds, shows it in a frameless splash
 * window centred on the primary screen; DrawText paints text into the picture itself, so the text
 * survives repaints.
 */
#include "app/CSplashWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "controls/SkinPictures.h"

CSplashWnd::CSplashWnd(const QString& picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    m_picture = SkinPictures::Load(picture);
    setCursor(Qt::ArrowCursor);
}

bool CSplashWnd::Create() {
    if (m_picture.isNull()) return false;
    setFixedSize(SkinPictures::LogicalSize(m_picture));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    return true;
}

void CSplashWnd::DrawText(const QString& text, int x, int y, QColor colour) {
    if (m_picture.isNull()) return;
    QPainter painter(&m_picture);
    painter.setPen(colour);
    // drawText takes the baseline, while y names the top of the text, hence the added ascent.
    painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
    painter.end();
    update();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}
