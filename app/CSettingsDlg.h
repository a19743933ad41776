// CSettingsDlg: the output settings dialog behind the main window's
// "Settings" button. It edits a copy of the current profile: eight boxes
// offer the choices the profile itself lists (frame size, frame rate, video
// encoder and bit rate, sample rate, channels, audio encoder and bit rate),
// "Ok" checks and writes them into the copy, "Default" puts back the
// catalogue's values of the same profile, "Cancel" and the close button
// leave. The caller copies Edited() back only after "Ok".
//
// Beyond the plain list lookups, "Ok" refuses a frame size that the chosen
// video encoder cannot open or with a side above 4096 pixels, and settings
// the chosen encoders refuse (frame rate, sample rate, channel count, bit
// rate), so a confirmed profile always converts. 0*0 is taken only where the
// list offers it ("Same as source"); the box then shows that row's label.
//
// A value that has no label in its list selects no row; "Ok" then reports
// "error param" for that box until the user picks one.
//
// User-interface thread only; modal.
#pragma once

#include <QHash>
#include <QString>

#include "controls/SkinnedDialog.h"
#include "profiles/OutputProfile.h"

class ProfileCatalogue;
class QComboBox;

class CSettingsDlg : public SkinnedDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_DEL = 1012, IDC_DEFAULT = 1013, IDC_OK = 1014, IDC_CANCEL = 1015, IDC_PRESET = 1016,
        IDC_SAVEAS = 1017, IDC_RESOLUTION = 1018, IDC_VIDEOCODEC = 1019, IDC_FRAMERATE = 1020,
        IDC_VIDEOBITRATE = 1021, IDC_SAMPLERATE = 1022, IDC_CHANNELS = 1023,
        IDC_AUDIOBITRATE = 1024, IDC_AUDIOCODEC = 1025, IDC_CLOSE = 1031, IDC_TITLESTRIP = 1070,
    };
    // The largest frame side "Ok" takes, in pixels.
    static constexpr int kMaxSide = 4096;

    // `catalogue` must outlive the dialog; `profile` is copied.
    CSettingsDlg(const ProfileCatalogue& catalogue, const OutputProfile& profile,
                 QWidget* parent = nullptr);

    // The edited profile: after "Ok" it holds the dialog's values.
    const OutputProfile& Edited() const { return m_edited; }

    // "Ok": checks every box in order, writes the values, closes with Accepted;
    // at the first failure shows its message and stays open.
    void OnOk();
    // "Default": the catalogue's values of the edited profile's entry.
    void OnDefault();

    QWidget* Control(int id) const { return m_controls.value(id, nullptr); }
    QComboBox* Box(int id) const;

    // Reads "%d*%d" as a formatted scan does: white space may stand before
    // each number, each number has an optional sign and at least one digit,
    // the "*" follows the first number directly; what follows the second
    // number is ignored. Example: " 640* 360" reads, "640 * 360" does not.
    static bool ReadResolution(const QString& text, int& width, int& height);
    // Selects the first row, searching from the second row on and wrapping
    // around to the first, whose text begins with `label` (letters compared
    // without regard to case); an empty label or no match selects no row.
    // Returns the selected row or -1.
    static int SelectByPrefix(QComboBox* box, const QString& label);

private:
    void CreateControls();
    void CreateButtons();
    QComboBox* AddBox(int id, const QString& label, int x, int y, bool editable = false);
    void FillPresetBox();
    void FillBoxes();
    void SelectCurrentValues();
    bool ReadVideo();
    bool ReadAudio();
    bool ReadSize(int& width, int& height) const;
    // The value of the selected label of `box` in `list`; false if none.
    bool ValueOf(int box, std::u16string_view list, std::u16string& value) const;

    const ProfileCatalogue& m_catalogue;
    OutputProfile m_edited;
    QHash<int, QWidget*> m_controls;
};
