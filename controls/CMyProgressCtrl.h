// CMyProgressCtrl: a progress bar drawn from a picture repeated across its
// width (the conversion dialog's file and batch bars), with the percentage
// written centred at the top. It keeps its place and width and takes the
// picture's height. User-interface thread only.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <utility>

class CMyProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CMyProgressCtrl(QWidget* parent = nullptr, int controlId = 0);

    // Loads the picture (a skin name); the control takes its height. False,
    // with nothing changed, when the picture is missing.
    bool SetImage(const QString& picture);

    // Range and position as a platform progress bar keeps them: the position
    // is held inside the range.
    void SetRange(int minimum, int maximum);
    std::pair<int, int> GetRange() const { return {minimum_, maximum_}; }
    void SetPos(int position);
    int GetPos() const { return position_; }

    // The share done, 0..100 (an empty range counts as 0).
    double Fraction() const;
    // The number written on the bar: the share rounded to a whole percent.
    int ShownPercent() const;
    // Columns of the picture strip drawn: the width times the share, truncated.
    int FilledWidth() const;

    int ControlId() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildStrip();

    QPixmap tile_;
    QPixmap strip_;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};
