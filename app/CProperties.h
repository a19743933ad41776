// CProperties: the modal, skinned properties dialog: frame size, bit rate and
// frame rate of the first video stream and bit rate, sample rate and channel
// layout of the first audio stream of the title connected in the preview. It
// reads the PreviewStreamInfo it is given (not copied; must outlive the
// dialog) and changes nothing. User-interface thread only.
#pragma once

#include <QHash>

#include "controls/SkinnedDialog.h"

struct PreviewStreamInfo;
class QLabel;

class CProperties : public SkinnedDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDOK = 1, IDC_CLOSE = 1065, IDC_TITLESTRIP = 1070, IDC_RESOLUTION = 1111,
        IDC_VIDEO_BITRATE = 1112, IDC_FRAME_RATE = 1113, IDC_ASPECT = 1114,
        IDC_AUDIO_BITRATE = 1115, IDC_SAMPLE_RATE = 1116, IDC_CHANNELS = 1117,
    };

    explicit CProperties(const PreviewStreamInfo* info, QWidget* parent = nullptr);

    // The value text of a value static (empty when not filled).
    QString Value(int id) const;
    QWidget* Control(int id) const { return m_controls.value(id, nullptr); }

private:
    void CreateControls();
    QLabel* AddRow(int id, const char* label, int y);
    void Fill();

    const PreviewStreamInfo* m_info;
    QHash<int, QWidget*> m_controls;
};
