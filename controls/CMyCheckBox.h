// CMyCheckBox: a check box whose text is drawn transparently over the window's
// picture: the platform's check glyph in a 15-pixel column at the left, the
// text 20 pixels in, vertically centred on one line. Behaves as QCheckBox
// (Space toggles, focus by Tab). User-interface thread only.
#pragma once

#include <QCheckBox>

class CMyCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CMyCheckBox(QWidget* parent = nullptr, int controlId = 0);
    CMyCheckBox(const QString& text, QWidget* parent, int controlId = 0);

    int ControlId() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
