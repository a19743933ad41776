/*
 * Draws a single line of link text in a colour chosen from its hover and visited state. It opens
 * its address through the platform opener on a left-button release inside the widget or on Space,
 * Return or Enter. Text and address stand in for each other: GetURL falls back on the text and
 * Text on the address. Each setter that can change the text's size calls FitToText, which, when
 * auto-size is on, resizes the widget to sizeHint while keeping the edge or centre chosen by the
 * alignment.
 */
#include "controls/CHyperLink.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/ControlId.h"
#include "controls/SkinPalette.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/ShellOpen.h"

CHyperLink::CHyperLink(QWidget* parent, int controlId) : QWidget(parent) {
    SetControlId(this, controlId);
    setFocusPolicy(Qt::TabFocus); // a click opens it without leaving a focus ring
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    setFont(SkinPalette::Font(12));
}

void CHyperLink::SetURL(const QString& address) {
    url_ = address;
    setToolTip(GetURL());
    setAccessibleName(Text());
    FitToText();
    update();
}

QString CHyperLink::GetURL() const {
    return url_.isEmpty() ? text_ : url_;
}

void CHyperLink::SetText(const QString& text) {
    text_ = text;
    setToolTip(GetURL());
    setAccessibleName(Text());
    FitToText();
    update();
}

QString CHyperLink::Text() const {
    return text_.isEmpty() ? url_ : text_;
}

void CHyperLink::SetColours(const QColor& link, const QColor& visited, const QColor& hover) {
    link_ = link;
    visitedColour_ = visited;
    hoverColour_ = hover;
    update();
}

void CHyperLink::SetVisited(bool visited) {
    visited_ = visited;
    update();
}

void CHyperLink::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitToText();
}

void CHyperLink::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    FitToText();
    update();
}

void CHyperLink::SetUnderline(bool underline) {
    underline_ = underline;
    FitToText();
    update();
}

void CHyperLink::SetLinkCursor(const QCursor& cursor) {
    setCursor(cursor);
}

QColor CHyperLink::CurrentColour() const {
    // Hover takes priority over visited; only the hover colour falls back to the palette highlight
    // when invalid.
    if (hover_) return hoverColour_.isValid() ? hoverColour_ : palette().color(QPalette::Highlight);
    return visited_ ? visitedColour_ : link_;
}

int CHyperLink::ControlId() const {
    return ControlIdOf(this);
}

bool CHyperLink::OpenURL(const QString& address) {
    // The address is trimmed both for the test and for opening, so "  " is traced and refused
    // without calling the opener.
    if (address.trimmed().isEmpty()) {
        DebugTrace("hyperlink without an address\n");
        return false;
    }
    return ::OpenURL(address.trimmed().toStdString());
}

QSize CHyperLink::sizeHint() const {
    const QFontMetrics metrics(LinkFont());
    // Measured with the underline setting applied; the width is the text's advance plus 2 pixels.
    return {metrics.horizontalAdvance(Text()) + 2, metrics.height()};
}

QFont CHyperLink::LinkFont() const {
    QFont linkFont = font();
    linkFont.setUnderline(underline_);
    return linkFont;
}

void CHyperLink::FitToText() {
    if (!autoSize_) return;
    const QSize wanted = sizeHint();
    QRect area = geometry();
    const int oldCentreY = area.center().y();
    int left = area.left();
    // Example: a geometry with left 10 and width 100 (right 109) and a wanted width of 60 gives
    // left 29 when centred (centre 59) or left 50 when right-aligned, keeping the right edge at
    // 109; when both flags are set, right alignment wins because it is applied second.
    if (alignment_ & Qt::AlignHCenter) left = area.center().x() - wanted.width() / 2;
    if (alignment_ & Qt::AlignRight) left = area.right() + 1 - wanted.width();
    int top = area.top();
    if (alignment_ & Qt::AlignVCenter) top = oldCentreY - wanted.height() / 2;
    setGeometry(left, top, wanted.width(), wanted.height());
}

void CHyperLink::Activate() {
    // The link is marked visited and repainted before opening, and Clicked is emitted whatever
    // OpenURL returns.
    visited_ = true;
    update();
    OpenURL(GetURL());
    emit Clicked(ControlId());
}

void CHyperLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(LinkFont());
    painter.setPen(CurrentColour());
    // The text is elided on the right to the widget's width and drawn with only the horizontal
    // alignment bits, always vertically centred.
    const QString shown = painter.fontMetrics().elidedText(Text(), Qt::ElideRight, width());
    painter.drawText(rect(), int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                                 Qt::TextSingleLine,
                     shown);
    if (hasFocus()) SkinPalette::DrawFocusRing(painter, rect());
}

void CHyperLink::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QWidget::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QWidget::leaveEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still be inside the widget, so pressing and then dragging off the link does
    // not open it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Activate();
    QWidget::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Activate();
        // Activation keys are consumed and never reach QWidget; all other keys do.
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
