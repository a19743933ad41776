// CMyStatic: a text (the windows' title strips) drawn over a copy of the
// window's background under it, so it sits on the picture without a box.
// User-interface thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class CMyStatic : public QWidget {
    Q_OBJECT
public:
    explicit CMyStatic(QWidget* parent = nullptr, int controlId = 0);

    // Copies the part of `surface` (the window's background, may be null)
    // under the static's present geometry; call after placing it.
    void SetBackground(const QPixmap* surface);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    // Text colour; the skin's light text (for title bands) by default.
    void SetTextColour(const QColor& colour);
    QColor TextColour() const { return colour_; }

    int ControlId() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background_;
    QString text_;
    QColor colour_;
};
