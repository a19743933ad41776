/*
 * Keeps a range and position like a platform progress bar and draws from them. BuildStrip tiles
 * the picture into a strip as wide as the widget, rebuilt on each image change and resize.
 * paintEvent then shows the first FilledWidth columns of it over white, with the rounded percent
 * on top. Fraction, ShownPercent and FilledWidth all derive from one share, so bar and number
 * agree up to rounding.
 */
#include "controls/CMyProgressCtrl.h"

#include <QPainter>
#include <algorithm>

#include "controls/ControlId.h"
#include "controls/SkinPalette.h"
#include "controls/SkinPictures.h"

CMyProgressCtrl::CMyProgressCtrl(QWidget* parent, int controlId) : QWidget(parent) {
    SetControlId(this, controlId);
    setFont(SkinPalette::Font(11, true));
}

bool CMyProgressCtrl::SetImage(const QString& picture) {
    QPixmap tile = SkinPictures::Load(picture);
    if (tile.isNull()) return false;
    tile_ = tile;
    // Only the height follows the picture; the width already set is kept.
    resize(width(), SkinPictures::LogicalSize(tile_).height());
    BuildStrip();
    update();
    return true;
}

void CMyProgressCtrl::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Taking min and max lets a reversed range still clamp the position.
    position_ = std::clamp(position_, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    update();
}

void CMyProgressCtrl::SetPos(int position) {
    position_ = std::clamp(position, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    update();
    // The accessible description carries the same rounded percent the bar shows.
    setAccessibleDescription(QStringLiteral("%1%").arg(ShownPercent()));
}

double CMyProgressCtrl::Fraction() const {
    // An empty range would divide by zero.
    if (maximum_ == minimum_) return 0.0;
    // The result is in percent: range 0..200 at 50 gives 25.0. A reversed range 100..0 at 25 gives
    // 75.0.
    return (double(position_) - minimum_) * 100.0 / (double(maximum_) - minimum_);
}

int CMyProgressCtrl::ShownPercent() const {
    // Adds 0.5 and truncates, so 49.5 shows as 50 and 49.4 as 49.
    return int(Fraction() + 0.5);
}

int CMyProgressCtrl::FilledWidth() const {
    // Truncates: width 200 at 33.3 percent fills 66 columns.
    return std::clamp(int(width() * Fraction() / 100.0), 0, width());
}

int CMyProgressCtrl::ControlId() const {
    return ControlIdOf(this);
}

QSize CMyProgressCtrl::sizeHint() const {
    return {200, tile_.isNull() ? 18 : SkinPictures::LogicalSize(tile_).height()};
}

void CMyProgressCtrl::resizeEvent(QResizeEvent* event) {
    BuildStrip();
    QWidget::resizeEvent(event);
}

// The picture repeated from the left across the width, the last copy cut.
void CMyProgressCtrl::BuildStrip() {
    // No picture or no width leaves a null strip, which paintEvent skips.
    if (tile_.isNull() || width() <= 0) {
        strip_ = QPixmap();
        return;
    }
    const qreal ratio = tile_.devicePixelRatio();
    const QSize tileSize = SkinPictures::LogicalSize(tile_);
    // The strip is sized in physical pixels with the tile's ratio, so tiles keep their resolution
    // on high-density screens.
    strip_ = QPixmap(QSize(width(), tileSize.height()) * ratio);
    strip_.setDevicePixelRatio(ratio);
    strip_.fill(Qt::transparent);
    QPainter painter(&strip_);
    // Stepping by at least 1 keeps a zero-width tile from looping forever.
    for (int x = 0; x < width(); x += std::max(1, tileSize.width()))
        painter.drawPixmap(x, 0, tile_);
}

void CMyProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int filled = FilledWidth();
    if (!strip_.isNull() && filled > 0) {
        const qreal ratio = strip_.devicePixelRatio();
        painter.drawPixmap(QRectF(0, 0, filled, height()), strip_,
                           QRectF(0, 0, filled * ratio, height() * ratio));
    }
    painter.setPen(SkinPalette::Text());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     QStringLiteral("%1%").arg(ShownPercent()));
}
