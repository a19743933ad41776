/*
 * Draws each picture of the skin and writes it through canvas_, which saves it at its logical size
 * and again at twice that. WriteAll runs the groups in a fixed order and succeeds only when the
 * canvas has recorded no failed file; a failed picture does not stop the ones after it. Button
 * pictures are strips of four frames drawn by SkinArt::Button, and window backgrounds are built
 * from SkinArt's Window, Panel, Well and Groove with the shared band height kBand. Sizes and
 * positions are logical pixels, and many line up with where the windows place controls over them.
 */
#include "SkinGenerator.h"

#include <QLinearGradient>
#include <QPainterPath>

#include "controls/SkinPalette.h"

namespace {

constexpr qreal kBand = 34; // height of every window's title band

// Unlike SkinArt's helper, this takes only two y values; x stays 0, so the gradient runs
// vertically in painter coordinates.
QLinearGradient Vertical(qreal top, qreal bottom, const QColor& a, const QColor& b) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// Fields go in ButtonArt's declared order: face, layout, icon, text, text size.
ButtonArt Art(Face face, Layout layout, Icon icon, const QString& text = {}, int pixels = 12) {
    return ButtonArt{face, layout, icon, text, pixels};
}

// A groove of height 6 across a slider picture, in one of two fills.
void SliderGroove(QPainter& p, QSizeF size, bool filled, qreal thickness = 6) {
    // The groove is centred in height with a 1-pixel margin at each end: in a 16-high picture with
    // thickness 6 it spans y 5 to 11. A radius of half the thickness rounds the ends fully.
    const QRectF groove(1, (size.height() - thickness) / 2, size.width() - 2, thickness);
    p.setPen(QPen(filled ? QColor(30, 70, 140) : SkinPalette::EdgeDark(), 1));
    if (filled)
        p.setBrush(Vertical(groove.top(), groove.bottom(), SkinPalette::AccentLight(), SkinPalette::Accent()));
    else
        p.setBrush(Vertical(groove.top(), groove.bottom(), QColor(150, 157, 168), QColor(188, 193, 201)));
    p.drawRoundedRect(groove.adjusted(0.5, 0.5, -0.5, -0.5), thickness / 2, thickness / 2);
}

// A gradient of the base colour, translucent white parallelogram stripes 6 wide that slant
// sideways by the tile height, and light and dark 1-pixel lines along top and bottom.
void ProgressTile(QPainter& p, QSizeF size, const QColor& base) {
    p.fillRect(QRectF(QPointF(0, 0), size), Vertical(0, size.height(), base.lighter(118), base));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    // Diagonal stripes repeating every 12 columns, so tiles join seamlessly.
    for (qreal x = -24; x < size.width() + 24; x += 12) {
        // Starting 24 to the left and running 24 past the width catches stripes that enter from
        // outside; a 12-wide tile draws them at x -24, -12, 0, 12 and 24.
        QPainterPath stripe;
        stripe.moveTo(x, size.height());
        stripe.lineTo(x + 6, size.height());
        stripe.lineTo(x + 6 + size.height(), 0);
        stripe.lineTo(x + size.height(), 0);
        stripe.closeSubpath();
        p.drawPath(stripe);
    }
    p.fillRect(QRectF(0, 0, size.width(), 1), QColor(255, 255, 255, 90));
    p.fillRect(QRectF(0, size.height() - 1, size.width(), 1), QColor(0, 0, 0, 50));
}

} // namespace

// The failed list accumulates in the canvas, so a failure from any earlier Write on the same
// canvas also makes this false.
bool SkinGenerator::WriteAll() {
    Buttons();
    Sliders();
    MainWindow();
    Dialogs();
    EditDialog();
    ConversionDialogs();
    Placeholders();
    Splash();
    Icons();
    return canvas_.Failed().isEmpty();
}

// Frame f sits at x f times the frame width: a 109 by 58 tool button makes a 436 by 58 picture
// with the pressed frame at x 218. The canvas runs the drawing twice, once per scale, before Write
// returns, so capturing by reference holds.
void SkinGenerator::Strip(const QString& name, QSize frame, const ButtonArt& art) {
    canvas_.Write(name, QSize(frame.width() * 4, frame.height()), [&](QPainter& p) {
        for (int f = 0; f < 4; ++f)
            SkinArt::Button(p, QRectF(QPointF(f * frame.width(), 0), QSizeF(frame)), f, art);
    });
}

// Each strip's frame size is set per picture, and the face and layout in its ButtonArt decide how
// SkinArt::Button draws the four frames.
void SkinGenerator::Buttons() {
    // Main window tool bar.
    const QSize tool(109, 58);
    Strip("addfile.png", tool, Art(Face::Raised, Layout::IconAbove, Icon::AddDisc, "Add DVD"));
    Strip("effect.png", tool, Art(Face::Raised, Layout::IconAbove, Icon::Effect, "Effect"));
    Strip("crop.png", tool, Art(Face::Raised, Layout::IconAbove, Icon::Crop, "Crop"));
    Strip("trim.png", tool, Art(Face::Raised, Layout::IconAbove, Icon::Trim, "Trim"));
    Strip("Preferences.png", tool, Art(Face::Raised, Layout::IconAbove, Icon::Gear, "Preferences"));

    // Transport and the edit dialog's marks: round symbol buttons.
    const QSize round(36, 36);
    Strip("back.png", round, Art(Face::Round, Layout::IconOnly, Icon::Back));
    Strip("play.png", round, Art(Face::Round, Layout::IconOnly, Icon::Play));
    Strip("pause.png", round, Art(Face::Round, Layout::IconOnly, Icon::Pause));
    Strip("stop.png", round, Art(Face::Round, Layout::IconOnly, Icon::Stop));
    Strip("next.png", round, Art(Face::Round, Layout::IconOnly, Icon::Next));
    Strip("snap.png", round, Art(Face::Round, Layout::IconOnly, Icon::Camera));
    Strip("open.png", round, Art(Face::Round, Layout::IconOnly, Icon::FolderOpen));
    Strip("nextframe.png", round, Art(Face::Round, Layout::IconOnly, Icon::GoToMark));
    Strip("makein.png", round, Art(Face::Round, Layout::IconOnly, Icon::MarkIn));
    Strip("makeout.png", round, Art(Face::Round, Layout::IconOnly, Icon::MarkOut));

    // Main window's output row and the Start button.
    const QSize wide(96, 28);
    Strip("settings.png", wide, Art(Face::Raised, Layout::IconLeft, Icon::Gear, "Settings"));
    Strip("browse.png", wide, Art(Face::Raised, Layout::IconLeft, Icon::Folder, "Browse"));
    Strip("openfolder.png", wide, Art(Face::Raised, Layout::IconLeft, Icon::FolderOpen, "Open"));
    // Start is the accent button, larger and with 17-pixel text; its icon side is 0.42 of 96,
    // about 40 pixels.
    Strip("star.png", QSize(116, 96), Art(Face::Accent, Layout::IconAbove, Icon::Play, "Start", 17));

    // Menu buttons on the title band, the window buttons.
    Strip("file.png", QSize(52, 30), Art(Face::Band, Layout::TextOnly, Icon::None, "File", 13));
    Strip("edit.png", QSize(54, 30), Art(Face::Band, Layout::TextOnly, Icon::None, "Edit", 13));
    Strip("clip.png", QSize(59, 30), Art(Face::Band, Layout::TextOnly, Icon::None, "Clip", 13));
    Strip("option.png", QSize(71, 30), Art(Face::Band, Layout::TextOnly, Icon::None, "Option", 13));
    Strip("help.png", QSize(52, 30), Art(Face::Band, Layout::TextOnly, Icon::None, "Help", 13));
    Strip("min.png", QSize(20, 20), Art(Face::Band, Layout::IconOnly, Icon::Minus));
    Strip("close.png", QSize(20, 20), Art(Face::Close, Layout::IconOnly, Icon::Cross));

    // Dialog buttons. "Cancel.png" of the conversion dialog is this same picture.
    const QSize dialog(74, 24);
    Strip("ok2.png", dialog, Art(Face::Raised, Layout::TextOnly, Icon::None, "OK"));
    Strip("cancel.png", dialog, Art(Face::Raised, Layout::TextOnly, Icon::None, "Cancel"));
    Strip("Pause2.png", dialog, Art(Face::Raised, Layout::TextOnly, Icon::None, "Pause"));
    Strip("continue2.png", dialog, Art(Face::Raised, Layout::TextOnly, Icon::None, "Continue"));
    Strip("delete.png", dialog, Art(Face::Raised, Layout::TextOnly, Icon::None, "Delete"));
    Strip("default.png", dialog, Art(Face::Raised, Layout::TextOnly, Icon::None, "Default"));
    Strip("reset.png", dialog, Art(Face::Raised, Layout::IconLeft, Icon::Reset, "Reset"));
    Strip("save as.png", QSize(100, 24), Art(Face::Raised, Layout::IconLeft, Icon::Save, "Save As..."));
    Strip("browse2.png", QSize(78, 22), Art(Face::Raised, Layout::TextOnly, Icon::None, "Browse...", 11));
    Strip("open2.png", QSize(78, 22), Art(Face::Raised, Layout::TextOnly, Icon::None, "Open", 11));
    Strip("ok.png", QSize(44, 22), Art(Face::Raised, Layout::TextOnly, Icon::None, "OK", 11));

    // Page tabs: the pressed frame marks the page shown.
    Strip("general.png", QSize(70, 30), Art(Face::Tab, Layout::TextOnly, Icon::None, "General"));
    Strip("options.png", QSize(70, 30), Art(Face::Tab, Layout::TextOnly, Icon::None, "Options"));
    Strip("trim2.png", QSize(52, 26), Art(Face::Tab, Layout::TextOnly, Icon::None, "Trim", 11));
    Strip("crop2.png", QSize(52, 26), Art(Face::Tab, Layout::TextOnly, Icon::None, "Crop", 11));
    Strip("effect2.png", QSize(52, 26), Art(Face::Tab, Layout::TextOnly, Icon::None, "Effect", 11));
}

// Each slider gets an empty and a filled groove picture of equal size, 16 high; the 296, 760 and
// 100 widths are the main seek slider, the edit dialog's position slider and its volume slider.
void SkinGenerator::Sliders() {
    const auto track = [&](const QString& name, int width, bool filled) {
        canvas_.Write(name, QSize(width, 16), [=](QPainter& p) { SliderGroove(p, QSizeF(width, 16), filled); });
    };
    track("sliderbk_main1.png", 296, false);
    track("sliderbk_main2.png", 296, true);
    track("sliderbk_crop1.png", 760, false);
    track("sliderbk_crop2.png", 760, true);
    track("sliderbk1.png", 100, false);
    track("sliderbk2.png", 100, true);

    // The ring's 1.5 pen straddles a circle inset 1.25, so its stroke runs from 0.5 to 15.5 and
    // stays inside the 16-pixel picture.
    canvas_.Write("thumb.png", QSize(16, 16), [](QPainter& p) {
        p.setPen(QPen(SkinPalette::Accent(), 1.5));
        p.setBrush(Vertical(1, 15, Qt::white, QColor(218, 224, 234)));
        p.drawEllipse(QRectF(1.25, 1.25, 13.5, 13.5));
        p.setPen(Qt::NoPen);
        p.setBrush(SkinPalette::Accent());
        p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    });

    // Effect sliders: one groove with quarter ticks (track and filled alike) and a box handle.
    canvas_.Write("bg2-2.png", QSize(100, 20), [](QPainter& p) {
        SliderGroove(p, QSizeF(100, 20), false, 5);
        p.setPen(QPen(SkinPalette::EdgeDark(), 1));
        // Five ticks at x 6, 28, 50, 72 and 94, shifted half a pixel so 1-pixel lines fall on
        // whole pixels, below a 5-thick groove spanning y 7.5 to 12.5.
        for (int i = 0; i <= 4; ++i) {
            const qreal x = 6 + i * 22.0;
            p.drawLine(QPointF(x + 0.5, 15), QPointF(x + 0.5, 18));
        }
    });
    canvas_.Write("kuang-2.png", QSize(12, 20), [](QPainter& p) {
        p.setPen(QPen(SkinPalette::Accent(), 1.2));
        p.setBrush(Vertical(1, 19, Qt::white, QColor(214, 221, 233)));
        p.drawRoundedRect(QRectF(1, 1, 10, 18), 3, 3);
        p.setPen(QPen(SkinPalette::EdgeDark(), 1));
        // Three grip lines, at y 7.5, 10 and 12.5.
        for (qreal y = 7.5; y <= 12.5; y += 2.5)
            p.drawLine(QPointF(3.5, y), QPointF(8.5, y));
    });

    // Range selector handle: a marker pointing up at the slider above it.
    canvas_.Write("select.png", QSize(18, 16), [](QPainter& p) {
        // A five-sided marker: apex at top centre x 9, straight sides from y 7 down to 15, with a
        // light centre line.
        QPainterPath marker;
        marker.moveTo(9, 1);
        marker.lineTo(16.5, 7);
        marker.lineTo(16.5, 15);
        marker.lineTo(1.5, 15);
        marker.lineTo(1.5, 7);
        marker.closeSubpath();
        p.setPen(QPen(QColor(30, 70, 140), 1));
        p.setBrush(Vertical(1, 15, SkinPalette::AccentLight(), SkinPalette::Accent()));
        p.drawPath(marker);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        p.drawLine(QPointF(9, 7), QPointF(9, 12.5));
    });

    // The tile is 12 wide, equal to the stripe period.
    canvas_.Write("progress1.png", QSize(12, 18),
                  [](QPainter& p) { ProgressTile(p, QSizeF(12, 18), QColor(120, 168, 236)); });
    canvas_.Write("progress2.png", QSize(12, 18),
                  [](QPainter& p) { ProgressTile(p, QSizeF(12, 18), QColor(116, 196, 128)); });
}

// The well at (32, 110), 296 by 209, is where the gallery puts video.bmp of that size; the
// half-pixel title list frame puts its 1-pixel line just outside a list at (335, 110), 454 by 238.
void SkinGenerator::MainWindow() {
    canvas_.Write("maindlg.png", QSize(820, 540), [](QPainter& p) {
        SkinArt::Window(p, QSizeF(820, 540), kBand);
        // Tool bar row, with a faint disc at its free right end.
        SkinArt::Groove(p, QPointF(14, 103), QPointF(806, 103));
        SkinIcons::Draw(p, Icon::Disc, QRectF(716, 40, 58, 58), QColor(49, 106, 197, 60));
        // Preview: the video well, the seek slider and transport row below it.
        SkinArt::Panel(p, QRectF(20, 106, 311, 294));
        SkinArt::Well(p, QRectF(32, 110, 296, 209));
        SkinArt::Groove(p, QPointF(32, 349), QPointF(328, 349));
        // Title list frame.
        p.setPen(QPen(SkinPalette::EdgeDark(), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(334.5, 109.5, 455, 239));
        // Output: profile, folder and the Start button.
        SkinArt::Panel(p, QRectF(22, 406, 776, 124));
        // A vertical groove at x 660 sets the Start button, placed at 674, apart from the profile
        // and folder rows.
        SkinArt::Groove(p, QPointF(660, 414), QPointF(660, 522));
    });
}

void SkinGenerator::Dialogs() {
    canvas_.Write("ProferencesDlg.png", QSize(580, 445), [](QPainter& p) {
        SkinArt::Window(p, QSizeF(580, 445), kBand);
        SkinArt::Groove(p, QPointF(20, 81), QPointF(560, 81));
        SkinArt::Groove(p, QPointF(20, 395), QPointF(560, 395));
    });
    // A settings page: a panel filling its 540 by 300 picture, with a groove across it at each y
    // given, 14 pixels in from either side.
    const auto page = [&](const QString& name, std::initializer_list<qreal> grooves) {
        canvas_.Write(name, QSize(540, 300), [=](QPainter& p) {
            SkinArt::Panel(p, QRectF(0, 0, 540, 300));
            for (qreal y : grooves)
                SkinArt::Groove(p, QPointF(14, y), QPointF(526, y));
        });
    };
    page("generalbk.png", {114, 198}); // separates output, after-conversion and CPU groups
    page("optionsbk.png", {126});      // separates language and skin

    canvas_.Write("propertiesbk.png", QSize(576, 432), [](QPainter& p) {
        SkinArt::Window(p, QSizeF(576, 432), kBand);
        SkinArt::Panel(p, QRectF(20, 48, 536, 160));
        SkinArt::Panel(p, QRectF(20, 220, 536, 160));
    });
    canvas_.Write("setdlgbk.png", QSize(576, 440), [](QPainter& p) {
        SkinArt::Window(p, QSizeF(576, 440), kBand);
        SkinArt::Panel(p, QRectF(20, 78, 536, 150));
        SkinArt::Panel(p, QRectF(20, 238, 536, 150));
    });
    // An accent badge holding a white disc inset 12 pixels, so 48 square, above a panel.
    canvas_.Write("aboutdlg.png", QSize(432, 352), [](QPainter& p) {
        SkinArt::Window(p, QSizeF(432, 352), kBand);
        QRectF badge(32, 54, 72, 72);
        p.setPen(Qt::NoPen);
        p.setBrush(Vertical(badge.top(), badge.bottom(), SkinPalette::AccentLight(), SkinPalette::Accent()));
        p.drawRoundedRect(badge, 16, 16);
        SkinIcons::Draw(p, Icon::Disc, badge.adjusted(12, 12, -12, -12), Qt::white);
        SkinArt::Panel(p, QRectF(20, 150, 392, 150));
    });
}

// Source and result wells of 380 by 284 side by side with a 12-pixel gap, captions above them, a
// panel under the time row the dialog puts at y 515, and a groove above its OK and Cancel at 560.
void SkinGenerator::EditDialog() {
    canvas_.Write("cropbk.png", QSize(800, 595), [](QPainter& p) {
        SkinArt::Window(p, QSizeF(800, 595), kBand);
        SkinArt::Well(p, QRectF(14, 70, 380, 284));
        SkinArt::Well(p, QRectF(406, 70, 380, 284));
        SkinArt::Text(p, QRectF(14, 44, 380, 20), "Source", 12, SkinPalette::Text());
        SkinArt::Text(p, QRectF(406, 44, 380, 20), "Result", 12, SkinPalette::Text());
        SkinArt::Panel(p, QRectF(14, 486, 772, 60));
        SkinArt::Groove(p, QPointF(14, 552), QPointF(786, 552));
    });
}

// The well at (86, 78), 322 by 242, frames the 296 by 209 video picture the dialog places at (99,
// 95): 13 in from each side and about 16.5 down.
void SkinGenerator::ConversionDialogs() {
    canvas_.Write("convertingbk.png", QSize(486, 548), [](QPainter& p) {
        SkinArt::Window(p, QSizeF(486, 548), kBand);
        SkinArt::Well(p, QRectF(86, 78, 322, 242));
        SkinArt::Panel(p, QRectF(16, 332, 454, 172));
    });
    canvas_.Write("converterok_bg.png", QSize(330, 180), [](QPainter& p) {
        SkinArt::Window(p, QSizeF(330, 180), kBand);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(64, 160, 88));
        p.drawEllipse(QRectF(26, 58, 48, 48));
        SkinIcons::Draw(p, Icon::Check, QRectF(32, 64, 36, 36), Qt::white);
        SkinArt::Text(p, QRectF(88, 58, 230, 24), "Conversion finished", 16, SkinPalette::Text(), true,
                      Qt::AlignLeft | Qt::AlignVCenter);
        SkinArt::Text(p, QRectF(88, 84, 230, 20), "All checked titles are done.", 12,
                      SkinPalette::Text(), false, Qt::AlignLeft | Qt::AlignVCenter);
    });
}

// Both names end in .bmp, so the 1x file is saved without alpha; each picture fills its whole area
// first, since a pixel left transparent would come out black.
void SkinGenerator::Placeholders() {
    canvas_.Write("getting started.bmp", QSize(454, 238), [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 454, 238), Qt::white);
        SkinIcons::Draw(p, Icon::AddDisc, QRectF(24, 24, 56, 56), SkinPalette::Accent());
        SkinArt::Text(p, QRectF(96, 26, 340, 26), "Getting started", 18, SkinPalette::Text(), true,
                      Qt::AlignLeft | Qt::AlignVCenter);
        SkinArt::Text(p, QRectF(96, 54, 340, 20), "Convert the titles of a DVD in three steps:", 12,
                      SkinPalette::Text(), false, Qt::AlignLeft | Qt::AlignVCenter);
        const char* steps[] = {"Add a DVD: a drive, a VIDEO_TS folder or an image",
                               "Check the titles, pick a profile and a folder",
                               "Press Start"};
        for (int i = 0; i < 3; ++i) {
            // Steps sit 38 apart from y 100, at 100, 138 and 176, each number centred in its
            // 24-pixel disc.
            const qreal y = 100 + i * 38;
            p.setPen(Qt::NoPen);
            p.setBrush(SkinPalette::Accent());
            p.drawEllipse(QRectF(30, y, 24, 24));
            SkinArt::Text(p, QRectF(30, y, 24, 24), QString::number(i + 1), 13, Qt::white);
            SkinArt::Text(p, QRectF(66, y, 380, 24), steps[i], 13, SkinPalette::Text(), false,
                          Qt::AlignLeft | Qt::AlignVCenter);
        }
    });
    // The same 296 by 209 size as the main window's video well.
    canvas_.Write("video.bmp", QSize(296, 209), [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 296, 209), Vertical(0, 209, QColor(34, 38, 46), SkinPalette::Well()));
        SkinIcons::Draw(p, Icon::Film, QRectF(124, 62, 48, 48), QColor(120, 130, 146));
        SkinArt::Text(p, QRectF(0, 120, 296, 24), "No title playing", 13, QColor(160, 168, 180));
    });
}

void SkinGenerator::Splash() {
    // Start-up draws a notice line in black at (40, 215) and the version in
    // yellow at (160, 232): a light strip and a dark strip hold them.
    canvas_.Write("starup.jpg", QSize(480, 270), [](QPainter& p) {
        // The gradient spans only 0 to 208; past its last stop the band colour carries on, and the
        // strips below cover the rest.
        p.fillRect(QRectF(0, 0, 480, 270), Vertical(0, 208, SkinPalette::BandLight(), SkinPalette::Band()));
        QRectF badge(40, 52, 96, 96);
        p.setPen(Qt::NoPen);
        p.setBrush(Vertical(badge.top(), badge.bottom(), SkinPalette::AccentLight(), SkinPalette::Accent()));
        p.drawRoundedRect(badge, 20, 20);
        SkinIcons::Draw(p, Icon::Disc, badge.adjusted(16, 16, -16, -16), Qt::white);
        SkinArt::Text(p, QRectF(160, 62, 300, 40), "DVD Converter", 30, Qt::white, true,
                      Qt::AlignLeft | Qt::AlignVCenter);
        SkinArt::Text(p, QRectF(160, 104, 300, 24), "Titles of a DVD into video files", 14,
                      QColor(196, 206, 222), false, Qt::AlignLeft | Qt::AlignVCenter);
        // Accent line from 208 to 210, light strip 210 to 230 under the black notice at 215, dark
        // strip 230 to 270 under the version at 232.
        p.fillRect(QRectF(0, 208, 480, 2), SkinPalette::Accent());
        p.fillRect(QRectF(0, 210, 480, 20), SkinPalette::BodyLight());
        p.fillRect(QRectF(0, 230, 480, 40), SkinPalette::Band());
    });
}

// The application icon, 128 square with a 6-pixel margin, and the 16-pixel disc and film icons the
// title list shows for its root and title rows.
void SkinGenerator::Icons() {
    canvas_.Write("dvdconv.png", QSize(128, 128), [](QPainter& p) {
        QRectF badge(6, 6, 116, 116);
        p.setPen(Qt::NoPen);
        p.setBrush(Vertical(badge.top(), badge.bottom(), SkinPalette::AccentLight(), SkinPalette::Accent()));
        p.drawRoundedRect(badge, 26, 26);
        SkinIcons::Draw(p, Icon::Disc, badge.adjusted(16, 16, -16, -16), Qt::white);
    });
    canvas_.Write("treeroot.png", QSize(16, 16),
                  [](QPainter& p) { SkinIcons::Draw(p, Icon::Disc, QRectF(0, 0, 16, 16), SkinPalette::Accent()); });
    canvas_.Write("treetitle.png", QSize(16, 16),
                  [](QPainter& p) { SkinIcons::Draw(p, Icon::Film, QRectF(0, 0, 16, 16), SkinPalette::EdgeDark()); });
}
