// controls_gallery: the skinned controls placed as the program's windows
// place them (main window, edit dialog, conversion dialog, about box), with
// sample content, to look at the skin as a whole.
//   controls_gallery [--main-only] [--ready-file PATH]
// With --ready-file the file is made once every window is on screen.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include "controls/CColumnTreeCtrl.h"
#include "controls/CCustomTreeChildCtrl.h"
#include "controls/CHyperLink.h"
#include "controls/CMyButton.h"
#include "controls/CMyCheckBox.h"
#include "controls/CMyProgressCtrl.h"
#include "controls/CMySelectCtrl.h"
#include "controls/CMySliderCtrl.h"
#include "controls/CMyStatic.h"
#include "controls/ColumnTreeItem.h"
#include "controls/ControlId.h"
#include "controls/SkinPictures.h"
#include "controls/SkinnedDialog.h"

namespace {

// Places one skinned button at (x, y) as a child of the dialog, handing LoadSkin the dialog's
// background picture, and returns it so a caller can change it further, as EditDialog does with
// SetDown.
CMyButton* Button(SkinnedDialog* w, int id, const char* picture, int x, int y, const char* tip) {
    auto* b = new CMyButton(w, id);
    b->LoadSkin(picture, x, y, 0, 0, w->Background());
    b->SetTip(QString::fromUtf8(tip));
    return b;
}

// Every dialog's title gets the same control id and the same rectangle at the top left of the
// band, drawn over the dialog's background.
void Title(SkinnedDialog* w, const char* text) {
    auto* t = new CMyStatic(w, 1070);
    t->setGeometry(16, 8, 260, 20);
    t->SetBackground(w->Background());
    t->SetText(QString::fromUtf8(text));
}

// A plain label 24 high; width defaults to 90 for the short captions beside combos and edits, and
// it is returned so AboutBox can enlarge its font.
QLabel* Label(QWidget* w, const char* text, int x, int y, int width = 90) {
    auto* l = new QLabel(QString::fromUtf8(text), w);
    l->setGeometry(x, y, width, 24);
    return l;
}

// Height is fixed at 24 to match the labels beside it; the first sample row is the one shown.
QComboBox* Combo(QWidget* w, const QStringList& rows, int x, int y, int width) {
    auto* c = new QComboBox(w);
    c->addItems(rows);
    c->setGeometry(x, y, width, 24);
    return c;
}

void Edit(QWidget* w, const char* text, int x, int y, int width) {
    (new QLineEdit(QString::fromUtf8(text), w))->setGeometry(x, y, width, 24);
}

// The label takes the size SkinPictures::LogicalSize reports for the loaded pixmap, not a size
// given by the caller.
void Picture(QWidget* w, const char* picture, int x, int y) {
    auto* l = new QLabel(w);
    const QPixmap p = SkinPictures::Load(picture);
    l->setPixmap(p);
    l->setGeometry(QRect(QPoint(x, y), SkinPictures::LogicalSize(p)));
}

// Fills the list as a loaded disc shows it: a root row for the disc folder with three titles under
// it, the second unchecked and the first selected.
void TitleList(SkinnedDialog* w) {
    auto* list = new CColumnTreeCtrl(w, 1004);
    list->setGeometry(335, 110, 454, 238);
    list->InsertColumn(0, "Source file", Qt::AlignLeft, 100);
    list->InsertColumn(1, "Original Length", Qt::AlignLeft, 110);
    list->InsertColumn(2, "Trimmed Length", Qt::AlignLeft, 100);
    list->InsertColumn(3, "Output Format", Qt::AlignLeft, 100);
    // Part-checked because its children are mixed: titles one and three checked, title two not.
    ColumnTreeItem* root = list->InsertItem("VIDEO_TS", nullptr, CColumnTreeCtrl::PartlyChecked);
    root->setIcon(0, QIcon(SkinPictures::Load("treeroot.png")));
    const char* rows[][3] = {{"Title_01", "01:52:07", "Title_01.mp4"},
                             {"Title_02", "00:00:08", "Title_02.mp4"},
                             {"Title_03", "00:03:41", "Title_03.mp4"}};
    for (int i = 0; i < 3; ++i) {
        ColumnTreeItem* item = list->InsertItem(
            rows[i][0], root, i == 1 ? CColumnTreeCtrl::Unchecked : CColumnTreeCtrl::Checked);
        item->setIcon(0, QIcon(SkinPictures::Load("treetitle.png")));
        // Columns 1 and 2 both take the row's length and column 3 its output name; Title_01 shows
        // 01:52:07, 01:52:07 and Title_01.mp4, so no trim appears.
        for (int column = 1; column < 4; ++column)
            list->SetItemText(item, column, rows[i][column == 3 ? 2 : 1]);
        if (i == 0) list->Tree()->setCurrentItem(item);
    }
    list->Tree()->expandAll();
    list->FitColumnsToContents();
}

// Each table entry gives a button's control id, skin picture, position and tooltip; after the
// buttons come the video picture, seek slider, title list and output row.
SkinnedDialog* MainWindow() {
    auto* w = new SkinnedDialog;
    w->LoadBackground("maindlg.png");
    Title(w, "DVD Converter");
    const struct {
        int id;
        const char* picture;
        int x, y;
        const char* tip;
    } buttons[] = {
        {1000, "addfile.png", 19, 40, "Add a DVD"},
        {1012, "effect.png", 134, 40, "Effect"},
        {1001, "crop.png", 248, 40, "Crop"},
        {1002, "trim.png", 363, 40, "Trim"},
        {1003, "Preferences.png", 477, 40, "Preferences"},
        {1067, "back.png", 39, 356, "Previous title"},
        {1028, "play.png", 80, 356, "Play"},
        {1029, "stop.png", 121, 356, "Stop"},
        {1068, "next.png", 162, 356, "Next title"},
        {1066, "snap.png", 224, 356, "Snapshot"},
        {1069, "open.png", 265, 356, "Open the snapshot folder"},
        {1008, "settings.png", 428, 456, "Output settings"},
        {1009, "browse.png", 428, 491, "Choose the output folder"},
        {1011, "openfolder.png", 532, 491, "Open the output folder"},
        {1005, "star.png", 674, 416, "Start"},
        {1123, "file.png", 414, 0, "File"},
        {1122, "edit.png", 468, 0, "Edit"},
        {1124, "clip.png", 524, 0, "Clip"},
        {1126, "option.png", 585, 0, "Option"},
        {1125, "help.png", 658, 0, "Help"},
        {1030, "min.png", 755, 9, "Minimise"},
        {1031, "close.png", 787, 9, "Close"},
    };
    for (const auto& b : buttons)
        Button(w, b.id, b.picture, b.x, b.y, b.tip);
    FindControl<CMyButton>(w, 1002)->setEnabled(false); // one disabled, to see its frame
    Picture(w, "video.bmp", 32, 110);

    // Seek slider over 0 to 1000 with the thumb at 350, about a third of the way along.
    auto* slider = new CMySliderCtrl(w, 1033);
    slider->move(32, 327);
    slider->SetImages("sliderbk_main1.png", "sliderbk_main2.png", "thumb.png");
    slider->SetRange(0, 1000);
    slider->SetPos(350);
    TitleList(w);

    Label(w, "Audio Track:", 34, 416);
    Combo(w, {"English(AC3 2ch)", "French(MP3 2ch)"}, 124, 416, 150);
    Label(w, "SubTitle:", 286, 416, 60);
    Combo(w, {"English"}, 348, 416, 110);
    auto* merge = new CMyCheckBox("Merge into one file", w, 1010);
    merge->setGeometry(476, 418, 176, 20);
    Label(w, "Profile:", 34, 458);
    Combo(w, {"MP4 - H.264 + AAC (default)"}, 124, 458, 296);
    Label(w, "Output:", 34, 493);
    Edit(w, "/home/user/Videos", 124, 493, 296);
    return w;
}

// Builds the edit dialog with its Trim page showing: the page tabs, start and end rows with their
// apply buttons, the play and mark buttons, the position slider with the range selector under it,
// the volume slider and a time readout.
SkinnedDialog* EditDialog() {
    auto* w = new SkinnedDialog;
    w->LoadBackground("cropbk.png");
    Title(w, "Edit");
    Button(w, 1002, "trim2.png", 94, 460, "Trim")->SetDown(true); // the page shown
    Button(w, 1001, "crop2.png", 40, 460, "Crop");
    Button(w, 1012, "effect2.png", 148, 460, "Effect");
    Label(w, "Start Time:", 25, 515, 75);
    Edit(w, "00:00:12", 100, 515, 70);
    Button(w, 1035, "ok.png", 175, 515, "Apply the start");
    Label(w, "End Time:", 245, 515, 75);
    Edit(w, "00:00:42", 320, 515, 70);
    Button(w, 1036, "ok.png", 395, 515, "Apply the end");
    Label(w, "Select Length:", 460, 515, 100);
    Edit(w, "00:00:30", 560, 515, 75);
    Button(w, 1064, "play.png", 45, 405, "Play");
    Button(w, 1101, "nextframe.png", 100, 405, "Go to the in-mark");
    Button(w, 1102, "makein.png", 155, 405, "Set the in-mark");
    Button(w, 1103, "makeout.png", 210, 405, "Set the out-mark");
    Button(w, 1040, "reset.png", 705, 515, "Reset this page");
    Button(w, 1, "ok2.png", 625, 560, "OK");
    Button(w, 2, "cancel.png", 705, 560, "Cancel");
    Button(w, 1030, "min.png", 730, 6, "Minimise");
    Button(w, 1031, "close.png", 760, 6, "Close");

    // Range 0 to 1000, start 200 and position 700, with the thumb set apart from them at 350.
    auto* position = new CMySliderCtrl(w, 1033);
    position->move(26, 367);
    position->SetImages("sliderbk_crop1.png", "sliderbk_crop2.png", "thumb.png");
    position->SetRange(0, 1000);
    position->SetFollow(false);
    position->SetStartAndPos(200, 700);
    position->SetThumb(350);
    // The selector sits right under the slider, 9 pixels wider on each side: with the slider at x
    // 26 it starts at x 17 and is 18 wider. Fractions 0.2 and 0.7 are the slider's 200 and 700 out
    // of 1000.
    auto* selector = new CMySelectCtrl(w, 1115);
    selector->setGeometry(
        position->geometry().translated(0, position->height()).adjusted(-9, 0, 9, 0));
    selector->SetImage("select.png", w->Background());
    selector->SetRange(0, 1000);
    selector->SetFractions(0.2f, 0.7f);
    auto* volume = new CMySliderCtrl(w, 1114);
    volume->move(627, 414);
    volume->SetImages("sliderbk1.png", "sliderbk2.png", "thumb.png");
    volume->SetRange(0, 512);
    volume->SetPos(256);
    auto* timer = new CMyStatic(w, 1104);
    timer->setGeometry(445, 414, 150, 20);
    timer->SetBackground(w->Background());
    timer->SetTextColour(QColor(28, 32, 38));
    timer->SetText("00:00:21/00:01:00");
    return w;
}

// Builds the conversion dialog mid-batch: the file bar at 999 of 1000 and the batch bar at 415 of
// 1000 (41.5%), with the time line, two options and Pause and Cancel.
SkinnedDialog* ConversionDialog() {
    auto* w = new SkinnedDialog;
    w->LoadBackground("convertingbk.png");
    Title(w, "Converting");
    Picture(w, "video.bmp", 99, 95);
    Label(w, "Current file: Title_01.mp4", 30, 340, 400);
    auto* file = new CMyProgressCtrl(w, 1024);
    file->setGeometry(30, 364, 426, 18);
    file->SetImage("progress1.png");
    file->SetRange(0, 1000);
    file->SetPos(999);
    Label(w, "Whole batch", 30, 386, 400);
    auto* batch = new CMyProgressCtrl(w, 1025);
    batch->setGeometry(30, 410, 426, 18);
    batch->SetImage("progress2.png");
    batch->SetRange(0, 1000);
    batch->SetPos(415);
    Label(w, "Elapsed time:  00:02:41      Remaining time:  00:03:47", 30, 432, 420);
    auto* preview = new CMyCheckBox("Show Preview", w, 1023);
    preview->setChecked(true);
    preview->setGeometry(30, 458, 200, 20);
    auto* open = new CMyCheckBox("Open output folder when conversion completed", w, 1100);
    open->setGeometry(30, 480, 420, 20);
    Button(w, 3, "Pause2.png", 315, 515, "Pause");
    Button(w, 2, "Cancel.png", 400, 515, "Cancel");
    Button(w, 1031, "close.png", 455, 8, "Close");
    return w;
}

// A bold 20-pixel copy of the name label's own font, a version line, two links with the home one
// marked visited, and OK and close.
SkinnedDialog* AboutBox() {
    auto* w = new SkinnedDialog;
    w->LoadBackground("aboutdlg.png");
    Title(w, "About");
    QLabel* name = Label(w, "DVD Converter", 124, 62, 280);
    QFont big = name->font();
    big.setPixelSize(20);
    big.setBold(true);
    name->setFont(big);
    Label(w, "Version 2.01", 124, 92, 200);
    Label(w, "Support:", 40, 176, 90);
    auto* support = new CHyperLink(w, 1132);
    support->move(130, 180);
    support->SetURL("https://dvdconv.example.org/support");
    Label(w, "HomePage:", 40, 216, 90);
    auto* home = new CHyperLink(w, 1133);
    home->move(130, 220);
    home->SetURL("https://dvdconv.example.org/");
    home->SetVisited(true);
    Button(w, 1014, "ok2.png", 340, 315, "OK");
    Button(w, 1031, "close.png", 410, 8, "Close");
    return w;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool mainOnly = args.contains("--main-only");
    const int ready = int(args.indexOf("--ready-file"));
    // The path is the argument after --ready-file; when the flag is absent or comes last (at index
    // 1 of 2 arguments, 1 + 1 = 2 is not below 2) the path stays empty and no timer starts.
    const QString readyFile = ready >= 0 && ready + 1 < args.size() ? args[ready + 1] : QString();

    // Each window with its top-left corner on screen; the main window is always shown, the other
    // three beside and under it unless --main-only is given.
    std::vector<std::pair<SkinnedDialog*, QPoint>> windows = {{MainWindow(), {10, 10}}};
    if (!mainOnly) {
        windows.push_back({EditDialog(), {850, 10}});
        windows.push_back({ConversionDialog(), {10, 570}});
        windows.push_back({AboutBox(), {520, 570}});
    }
    for (auto& [window, place] : windows) {
        window->move(place);
        window->show();
    }
    // The timer is parented to the application and ticks every 50 ms.
    if (!readyFile.isEmpty()) {
        // Once every window is exposed and has painted, tell the photographer.
        auto* poll = new QTimer(&app);
        // The lambda holds its own copy of the window list and path, since it runs after this
        // block ends.
        QObject::connect(poll, &QTimer::timeout, [poll, readyFile, windows] {
            for (const auto& [window, place] : windows)
                if (!window->windowHandle() || !window->windowHandle()->isExposed()) return;
            for (const auto& [window, place] : windows)
                window->repaint();
            // Stopped before writing, so the file is written at most once; if it cannot be opened,
            // no later tick tries again.
            poll->stop();
            QFile file(readyFile);
            if (file.open(QIODevice::WriteOnly)) file.write("ready\n");
        });
        poll->start(50);
    }
    return app.exec();
}
