// SkinCanvas: writes one skin picture twice, at its logical size and at twice
// that ("name@2x.png"), from one drawing function in logical coordinates, so
// the skin stays crisp on scaled screens. The format follows the extension
// (PNG with alpha, JPEG, BMP).
#pragma once

#include <QDir>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class SkinCanvas {
public:
    using Draw = std::function<void(QPainter&)>;

    explicit SkinCanvas(const QDir& folder) : folder_(folder) {}

    // Draws and saves `name` and its @2x twin. False when a file cannot be written.
    bool Write(const QString& name, QSize size, const Draw& draw);

    const QStringList& Written() const { return written_; }
    const QStringList& Failed() const { return failed_; }

private:
    bool WriteOne(const QString& name, QSize size, qreal scale, const Draw& draw);

    QDir folder_;
    QStringList written_;
    QStringList failed_;
};
