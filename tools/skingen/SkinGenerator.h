// SkinGenerator: draws every picture of the skin folder: window backgrounds
// sized to hold their controls, four-frame button strips, slider, selector
// and progress pictures, the splash, the placeholders and the icons.
// Positions of controls follow the windows' layouts (main window, dialogs),
// so the panels and wells of a background sit under the controls.
#pragma once

#include <QDir>
#include <QSize>

#include "SkinArt.h"
#include "SkinCanvas.h"

class SkinGenerator {
public:
    explicit SkinGenerator(const QDir& folder) : canvas_(folder) {}

    // Writes all pictures; false when any could not be written.
    bool WriteAll();
    const SkinCanvas& Canvas() const { return canvas_; }

private:
    void Strip(const QString& name, QSize frame, const ButtonArt& art);
    void Buttons();
    void Sliders();
    void MainWindow();
    void Dialogs();
    void EditDialog();
    void ConversionDialogs();
    void Placeholders();
    void Splash();
    void Icons();

    SkinCanvas canvas_;
};
