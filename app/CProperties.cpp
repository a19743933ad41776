/*
 * Builds the properties dialog's fixed layout of name and value labels and fills the value labels
 * once, at construction, from the first video and first audio entry of the PreviewStreamInfo. Each
 * value label is stored in m_controls under its control id and its name label under the negated
 * id, so Control reaches both. Without stream info, or for a stream kind whose count is zero,
 * those value labels stay empty and Value returns an empty string for them.
 */
#include "app/CProperties.h"

#include <QCoreApplication>
#include <QLabel>

#include "app/PreviewStreamInfo.h"
#include "app/PropertiesText.h"
#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlId.h"

namespace {

// Used only when propertiesbk.png cannot be loaded.
constexpr QSize kFallbackSize(576, 432);
// Row geometry in pixels: names start at x 48 and values at x 240, and each row is 28 high, so the
// third video row starts at 80 + 2 * 28 = 136.
constexpr int kLabelLeft = 48, kLabelWidth = 180, kValueLeft = 240, kValueWidth = 280, kRow = 28;

QString Tr(const char* text) { return QCoreApplication::translate("CProperties", text); }

} // namespace

CProperties::CProperties(const PreviewStreamInfo* info, QWidget* parent)
    : SkinnedDialog(parent), m_info(info) {
    if (!LoadBackground(QStringLiteral("propertiesbk.png"))) setFixedSize(kFallbackSize);
    CentreWindow();
    setWindowTitle(Tr("Properties"));
    CreateControls();
    Fill();
}

// Both labels are parented to the dialog. Only the value label carries the control id; its name
// label is reachable as Control(-id).
QLabel* CProperties::AddRow(int id, const char* label, int y) {
    auto* name = new QLabel(Tr(label), this);
    name->setGeometry(kLabelLeft, y, kLabelWidth, kRow);
    auto* value = new QLabel(this);
    value->setGeometry(kValueLeft, y, kValueWidth, kRow);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetControlId(value, id);
    m_controls[id] = value;
    m_controls[-id] = name; // the label of a value, by the value's negated id
    return value;
}

void CProperties::CreateControls() {
    auto* title = new CMyStatic(this, IDC_TITLESTRIP);
    title->setGeometry(16, 6, 300, 22);
    title->SetBackground(Background());
    title->SetText(Tr("Properties"));
    m_controls[IDC_TITLESTRIP] = title;

    auto* ok = new CMyButton(this, IDOK);
    if (!ok->LoadSkin(QStringLiteral("ok2.png"), 488, 396, 0, 0, Background()))
        ok->setGeometry(488, 396, 72, 28);
    ok->SetTip(Tr("OK"));
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    m_controls[IDOK] = ok;
    auto* close = new CMyButton(this, IDC_CLOSE);
    if (!close->LoadSkin(QStringLiteral("close.png"), 550, 8, 0, 0, Background()))
        close->setGeometry(550, 8, 20, 20);
    close->SetTip(Tr("Close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    m_controls[IDC_CLOSE] = close;

    auto* video = new QLabel(Tr("Video Information"), this);
    video->setGeometry(32, 52, 300, kRow);
    QFont bold = video->font();
    bold.setBold(true);
    video->setFont(bold);
    // The names are only marked here for translation extraction; AddRow translates them through Tr
    // in the same context.
    AddRow(IDC_RESOLUTION, QT_TRANSLATE_NOOP("CProperties", "Resolution"), 80);
    AddRow(IDC_VIDEO_BITRATE, QT_TRANSLATE_NOOP("CProperties", "Video Bitrate"), 80 + kRow);
    AddRow(IDC_FRAME_RATE, QT_TRANSLATE_NOOP("CProperties", "Frame Rate"), 80 + 2 * kRow);
    // Aspect ratio: a row of the form that is never filled, hidden with its label.
    AddRow(IDC_ASPECT, QT_TRANSLATE_NOOP("CProperties", "Aspect Ratio"), 80 + 3 * kRow);
    Control(IDC_ASPECT)->hide();
    Control(-IDC_ASPECT)->hide();

    auto* audio = new QLabel(Tr("Audio Infomation"), this);
    audio->setGeometry(32, 224, 300, kRow);
    audio->setFont(bold);
    AddRow(IDC_AUDIO_BITRATE, QT_TRANSLATE_NOOP("CProperties", "Audio Bitrate"), 252);
    AddRow(IDC_SAMPLE_RATE, QT_TRANSLATE_NOOP("CProperties", "Audio Sample Rate"), 252 + kRow);
    AddRow(IDC_CHANNELS, QT_TRANSLATE_NOOP("CProperties", "Channels"), 252 + 2 * kRow);
}

void CProperties::Fill() {
    // With no stream info the value labels keep their empty text.
    if (!m_info) return;
    auto set = [this](int id, const std::string& text) {
        // The cast holds because every id passed here was created by AddRow as a QLabel.
        static_cast<QLabel*>(Control(id))->setText(QString::fromStdString(text));
    };
    // Only index 0 of each stream kind is shown.
    if (m_info->videoCount > 0) {
        const auto& v = m_info->video[0];
        set(IDC_RESOLUTION, PropertiesText::Resolution(v.width, v.height));
        set(IDC_VIDEO_BITRATE, PropertiesText::VideoBitrate(v.bitRate));
        set(IDC_FRAME_RATE, PropertiesText::FrameRate(v.frameDuration));
    }
    if (m_info->audioCount > 0) {
        const auto& a = m_info->audio[0];
        set(IDC_AUDIO_BITRATE, PropertiesText::AudioBitrate(a.bitRate));
        set(IDC_SAMPLE_RATE, PropertiesText::SampleRate(a.sampleRate));
        set(IDC_CHANNELS, PropertiesText::Channels(a.channels));
    }
}

QString CProperties::Value(int id) const {
    // qobject_cast yields null for an id that is absent or not a QLabel, and that gives an empty
    // string.
    auto* label = qobject_cast<QLabel*>(Control(id));
    return label ? label->text() : QString();
}
