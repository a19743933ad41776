// CMySelectCtrl: the two-handle range selector under the edit dialog's
// position slider (the trim range). Both handles use one picture; their
// places are fractions (0..1) of the range. Dragging a handle moves it; the
// handles can meet but never cross. Every drag move reaches the parent as a
// posted SkinMessageEvent kMsgSelectorMoved (wParam range x start, lParam
// range x end, truncated) and as the signal RangeChanged.
// User-interface thread only.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <utility>

class CMySelectCtrl : public QWidget {
    Q_OBJECT
public:
    enum Dragging { DragNone = 0, DragStart = 1, DragEnd = 2 };

    explicit CMySelectCtrl(QWidget* parent = nullptr, int controlId = 0);

    // Loads the handle picture (a skin name), copies the part of `background`
    // (may be null) under the control's present geometry, and resets the
    // fractions to 0 and 1. False, with nothing changed, when the picture is missing.
    bool SetImage(const QString& handle, const QPixmap* background);

    void SetRange(int minimum, int maximum);
    std::pair<int, int> GetRange() const { return {minimum_, maximum_}; }

    // Sets the handles' fractions; a negative argument keeps that one. Values
    // are held to 0..1 with start <= end. Redraws.
    void SetFractions(float start, float end);
    std::pair<float, float> GetFractions() const { return {start_, end_}; }

    // Handle rectangles in client coordinates for the present fractions.
    QRect StartHandle() const { return HandleAt(start_); }
    QRect EndHandle() const { return HandleAt(end_); }
    int GetDragging() const { return dragging_; }

    int ControlId() const;

    QSize sizeHint() const override;

signals:
    // On every drag move: the handles in range units (range x fraction, truncated).
    void RangeChanged(int controlId, int start, int end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect HandleAt(float fraction) const;
    int HandleWidth() const;
    void DragTo(int x);

    int minimum_ = 0;
    int maximum_ = 1000;
    float start_ = 0.0f;
    float end_ = 1.0f;
    int dragging_ = DragNone;
    QPixmap handle_;
    QPixmap background_;
};
