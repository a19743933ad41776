/*
 * Draws the check box by hand, using the style's check indicator in a square at the left and then
 * the text elided to the remaining width. The skin palette is applied in the constructor so
 * WindowText matches the skin. hitButton makes the whole rectangle clickable, text included.
 */
#include "controls/CMyCheckBox.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "controls/ControlId.h"
#include "controls/SkinPalette.h"

namespace {
constexpr int kGlyphColumn = 15;
constexpr int kTextLeft = 20;
} // namespace

CMyCheckBox::CMyCheckBox(QWidget* parent, int controlId) : QCheckBox(parent) {
    SetControlId(this, controlId);
    QPalette palette = this->palette();
    SkinPalette::ApplyTo(palette);
    setPalette(palette);
}

CMyCheckBox::CMyCheckBox(const QString& text, QWidget* parent, int controlId)
    : CMyCheckBox(parent, controlId) {
    setText(text);
}

int CMyCheckBox::ControlId() const {
    return ControlIdOf(this);
}

QSize CMyCheckBox::sizeHint() const {
    const QFontMetrics metrics(font());
    // Height is the larger of a text line and the glyph column, each plus 2: a 13-high font gives
    // max(15, 17) = 17.
    return {kTextLeft + metrics.horizontalAdvance(text()) + 4,
            std::max(metrics.height() + 2, kGlyphColumn + 2)};
}

bool CMyCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void CMyCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The glyph shrinks to the widget's height when that is under 15, and is centred vertically.
    const int glyph = std::min(kGlyphColumn, height());
    option.rect = QRect(0, (height() - glyph) / 2, glyph, glyph);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);

    const QRect textArea(kTextLeft, 0, std::max(0, width() - kTextLeft), height());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::WindowText));
    painter.setFont(font());
    const QString shown =
        painter.fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // The ring frames only the text, widened 3 pixels to the left.
    if (hasFocus() && (option.state & QStyle::State_HasFocus))
        SkinPalette::DrawFocusRing(painter, textArea.adjusted(-3, 0, 0, 0));
}
