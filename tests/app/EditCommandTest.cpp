// The main window's Trim, Crop and Effect commands with the real edit dialog
// (WindowDialogs::Edit), headless: the dialog opens on the chosen page for the
// selected title, playing it, and what OK keeps reaches the next conversion's
// request; Cancel keeps nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "WindowTestRig.h"
#include "app/CMyConverDlg.h"
#include "app/TitleList.h"
#include "app/WindowDialogs.h"
#include "controls/CMyButton.h"
#include "edit/CCropDlg.h"
#include "fixtures/DiscManifest.h"

namespace fs = std::filesystem;
using Dlg = CMyConverDlg;

namespace {

// The real dialogs, with the conversion recorded instead of run.
class EditingDialogs : public WindowDialogs {
public:
    using WindowDialogs::WindowDialogs;
    // Each request is kept in call order; Start expects exactly one.
    std::vector<ConversionRequest> conversions;
    // Recording instead of converting keeps the pipeline out of these tests.
    void Convert(const ConversionRequest& request) override { conversions.push_back(request); }
};

// Before each test, loads the NTSC disc folder into a shown window. The assertion stops the test
// when no authored discs exist.
class EditCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manifest.Load(DiscManifest::DiscDir())) << "no authored discs";
        Dlg::Services services;
        services.chooser = &chooser;
        services.dialogs = &dialogs;
        services.formatXml = SourceDir() / "Format.xml";
        services.setXml = SourceDir() / "Set.xml";
        window = std::make_unique<Dlg>(services);
        window->show();
        ASSERT_TRUE(window->LoadDisc(manifest.Dir() + "/" + manifest.Str("ntsc.folder")));
    }
    // Runs `command`; `inDialog` is called once the edit dialog is up and playing.
    void Edit(int command, const std::function<void(CCropDlg&)>& inDialog) {
        // look re-queues itself every 20 ms until a CCropDlg is the active modal widget and its
        // timer runs, then calls inDialog once. It is queued before RunCommand so it fires inside
        // the dialog's event loop, before RunCommand returns.
        bool seen = false;
        std::function<void()> look = [&] {
            auto* dialog = qobject_cast<CCropDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->TimerActive()) {
                QTimer::singleShot(20, look);
                return;
            }
            seen = true;
            inDialog(*dialog);
        };
        QTimer::singleShot(0, look);
        window->RunCommand(command);
        EXPECT_TRUE(seen);
    }
    // Sends a real mouse click, so the button's own click handling runs.
    static void Click(CCropDlg& d, int id) {
        QTest::mouseClick(static_cast<CMyButton*>(d.Control(id)), Qt::LeftButton);
    }
    // selectAll makes the typed digits replace the current value, and Return commits it.
    static void TypeCrop(CCropDlg& d, int id, int value) {
        auto* box = static_cast<QSpinBox*>(d.Control(id));
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Sets the output folder first. If nothing was recorded it returns an empty request, so the
    // test reports failures instead of reading past the end.
    ConversionRequest Start() {
        static_cast<QLineEdit*>(window->Control(Dlg::IDC_OUTPUT))
            ->setText(QString::fromStdString(out.path().string()));
        window->RunCommand(Dlg::IDC_START);
        EXPECT_EQ(dialogs.conversions.size(), 1u);
        return dialogs.conversions.empty() ? ConversionRequest{} : dialogs.conversions.back();
    }

    WindowTestEnvironment env;
    DiscManifest manifest;
    ScriptedChooser chooser;
    EditingDialogs dialogs{nullptr};
    std::unique_ptr<Dlg> window;
    TempFolder out;
};

// Each command must open its own page on the first title with the graph running, and the length it
// works on must equal the manifest's duration. Cancel closes it, and no message box may appear.
TEST_F(EditCommand, EachCommandOpensItsPageOnTheFirstTitle) {
    struct Case {
        int command;
        CCropDlg::Page page;
    };
    for (const Case& c :
         {Case{Dlg::ID_TRIM, CCropDlg::TrimPage}, Case{Dlg::IDC_CROP, CCropDlg::CropPage},
          Case{Dlg::ID_EFFECT, CCropDlg::EffectPage}}) {
        SCOPED_TRACE(c.command);
        Edit(c.command, [&](CCropDlg& d) {
            EXPECT_EQ(d.CurrentPage(), c.page);
            EXPECT_TRUE(d.Graph().IsRunning());
            EXPECT_EQ(d.Working().TitleMs(),
                      manifest.Int(DiscManifest::Title("ntsc", 0, "duration_ms")));
            Click(d, CCropDlg::IDCANCEL);
        });
    }
    EXPECT_TRUE(env.messages.empty());
}

// Typing left 100, brightness 180 and start 00:00:05 must give cropLeft 100, lumaGain 180 and
// trimStartMs 5000 in the request. cropRight comes out as the full width, 720.
TEST_F(EditCommand, WhatOkKeepsReachesTheNextConversion) {
    Edit(Dlg::IDC_CROP, [](CCropDlg& d) {
        TypeCrop(d, CCropDlg::IDC_LEFT, 100);
        d.OnSliderValue(CCropDlg::IDC_BRIGHTNESS, 180);
        static_cast<QLineEdit*>(d.Control(CCropDlg::IDC_START))->setText("00:00:05");
        Click(d, CCropDlg::IDC_SET_START);
        Click(d, CCropDlg::IDOK);
    });
    // OK stores the crop in the window's shared picture settings before any conversion starts.
    EXPECT_EQ(window->SharedPictureSettings().cropLeft, 100);
    const ConversionRequest r = Start();
    EXPECT_EQ(r.picture.cropLeft, 100);
    EXPECT_EQ(r.picture.cropRight, 720);
    EXPECT_EQ(r.picture.lumaGain, 180);
    ASSERT_FALSE(r.items.empty());
    EXPECT_EQ(r.items[0].task.trimStartMs, 5000.0);
}

// Escape closes the dialog as Cancel does; crop 0, gain 128 and start 0 are the values the request
// has when nothing was kept.
TEST_F(EditCommand, CancelKeepsNothing) {
    Edit(Dlg::IDC_CROP, [](CCropDlg& d) {
        TypeCrop(d, CCropDlg::IDC_LEFT, 100);
        d.OnSliderValue(CCropDlg::IDC_BRIGHTNESS, 180);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    const ConversionRequest r = Start();
    EXPECT_EQ(r.picture.cropLeft, 0);
    EXPECT_EQ(r.picture.lumaGain, 128);
    ASSERT_FALSE(r.items.empty());
    EXPECT_EQ(r.items[0].task.trimStartMs, 0.0);
}

} // namespace

// One QApplication for all tests, alive while they run and gone before exit.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
