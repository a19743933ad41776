// Test helpers for the skinned controls: a temporary skin folder with small
// pictures of known colours (so a grabbed widget tells which frame it drew),
// the committed skin folder, and a parent widget that records the skin
// messages its children post.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "controls/SkinMessageEvent.h"
#include "controls/SkinPictures.h"

namespace skintest {

// Colours of the four frames of "strip.png".
inline const QColor kFrameColours[4] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200),
                                        QColor(90, 90, 90)};

// The committed skin (the source tree's skin/).
inline std::filesystem::path CommittedSkin() {
    const char* source = std::getenv("DVDCONV_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "skin";
}

inline void SavePicture(const QString& path, QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        draw(painter);
    }
    image.save(path);
}

// A skin folder with:
//   strip.png  436 x 35, four solid frames in kFrameColours
//   clear.png  40 x 10, four fully transparent frames
//   track.png, filled.png  200 x 10 grey and blue; knob.png 10 x 10 red
//   handle.png 10 x 8 green; tile.png 8 x 12 blue
// It becomes the skin folder for the life of the object.
class SkinTestFolder {
public:
    SkinTestFolder() {
        const QString d = dir_.path() + QLatin1Char('/');
        SavePicture(d + "strip.png", {436, 35}, [](QPainter& p) {
            for (int f = 0; f < 4; ++f)
                p.fillRect(f * 109, 0, 109, 35, kFrameColours[f]);
        });
        SavePicture(d + "clear.png", {40, 10}, [](QPainter&) {});
        SavePicture(d + "track.png", {200, 10}, [](QPainter& p) { p.fillRect(0, 0, 200, 10, Qt::gray); });
        SavePicture(d + "filled.png", {200, 10}, [](QPainter& p) { p.fillRect(0, 0, 200, 10, Qt::blue); });
        SavePicture(d + "knob.png", {10, 10}, [](QPainter& p) { p.fillRect(0, 0, 10, 10, Qt::red); });
        SavePicture(d + "handle.png", {10, 8}, [](QPainter& p) { p.fillRect(0, 0, 10, 8, Qt::green); });
        SavePicture(d + "tile.png", {8, 12}, [](QPainter& p) { p.fillRect(0, 0, 8, 12, Qt::blue); });
        SkinPictures::SetFolder(dir_.path().toStdString());
    }
    ~SkinTestFolder() { SkinPictures::SetFolder(CommittedSkin()); }
    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Colour of one pixel of a widget as it paints itself.
inline QColor PixelOf(QWidget& widget, QPoint at) {
    return widget.grab().toImage().pixelColor(at);
}

struct Message {
    int message;
    qintptr wParam;
    qintptr lParam;
};

// A parent window that records the skin messages posted to it.
class MessageRecorder : public QWidget {
public:
    std::vector<Message> messages;

    // Delivers what was posted and returns the messages seen so far.
    const std::vector<Message>& Deliver() {
        QCoreApplication::sendPostedEvents(this, SkinMessageEvent::EventType());
        return messages;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == SkinMessageEvent::EventType()) {
            const auto* m = static_cast<SkinMessageEvent*>(e);
            messages.push_back({m->Message(), m->WParam(), m->LParam()});
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace skintest
