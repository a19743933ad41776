/*
 * Lays out and runs the output settings dialog over a working copy of one profile, m_edited.
 * Construction fills the hidden preset box from the catalogue under its lock, fills the eight
 * choice boxes with the labels of the profile's own lists, then selects the labels of the
 * profile's current encode values. On Ok, ReadVideo and ReadAudio map each selected label back to
 * its list value, write it into m_edited and ask EncoderProbe whether the encoders open with the
 * result; the first failure shows a message and keeps the dialog open. Controls live in m_controls
 * by id, where Control and Box find them.
 */
#include "app/CSettingsDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlId.h"
#include "platform/win/DebugTrace.h"
#include "platform/win/MessageService.h"
#include "profiles/ChoiceList.h"
#include "profiles/ProfileCatalogue.h"
#include "sink/EncoderProbe.h"

namespace {

// The dialog's size when skin/setdlgbk.png is missing.
constexpr QSize kFallbackSize(576, 440);
// A caption fills the first 86 pixels of its 92-pixel label column and the box starts right after
// that column, for example at 36 + 92 = 128 in the left column.
constexpr int kBoxHeight = 22;
constexpr int kLabelWidth = 92;
constexpr int kBoxWidth = 150;
// The two columns of label + box inside the Video and Audio panels.
constexpr int kLeftColumn = 36;
constexpr int kRightColumn = 300;
// What "Same as source" stands for when an encoder is asked about it: the
// largest DVD picture and the PAL rate (every source rate is a standard one).
constexpr int kSourceWidth = 720, kSourceHeight = 576, kSourceRate = 25000;

// One row per skinned button: id, picture, position and tip; the tip is marked for translation
// here and translated when CreateButtons creates the button.
constexpr CMyButton::Entry kButtons[] = {
    {CSettingsDlg::IDC_DEFAULT, "default.png", 100, 400, QT_TRANSLATE_NOOP("CSettingsDlg", "Default")},
    {CSettingsDlg::IDC_DEL, "delete.png", 237, 400, QT_TRANSLATE_NOOP("CSettingsDlg", "Del")},
    {CSettingsDlg::IDC_OK, "ok2.png", 405, 400, QT_TRANSLATE_NOOP("CSettingsDlg", "Ok")},
    {CSettingsDlg::IDC_CANCEL, "cancel.png", 489, 400, QT_TRANSLATE_NOOP("CSettingsDlg", "Cancel")},
    {CSettingsDlg::IDC_SAVEAS, "save as.png", 437, 45, QT_TRANSLATE_NOOP("CSettingsDlg", "Save as...")},
    {CSettingsDlg::IDC_CLOSE, "close.png", 550, 8, QT_TRANSLATE_NOOP("CSettingsDlg", "Close")},
};

QString Tr(const char* text) { return QCoreApplication::translate("CSettingsDlg", text); }

// Copies the view into an owning std::u16string, which is what QString::fromStdU16String takes.
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

// An encoder name (8-bit) as list text.
std::u16string Name(std::string_view name) {
    // The size is passed explicitly, so the view needs no terminator.
    return QString::fromUtf8(name.data(), qsizetype(name.size())).toStdU16String();
}

// A decimal field as its list writes it ("29970").
std::u16string Decimal(int value) { return QString::number(value).toStdU16String(); }

// Skips white space, reads an optional sign and at least one digit; the
// number is clamped to the 32-bit range.
bool ScanInt(const QString& text, int& pos, int& out) {
    while (pos < text.size() && text[pos].isSpace()) ++pos;
    // Example: " -12*3" from pos 0 skips the space, reads the sign and 12, sets out to -12 and
    // leaves pos on the '*'.
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) negative = text[pos++] == u'-';
    long long value = 0;
    const int first = pos;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        // Capping the running value at 2^32 keeps the long long from overflowing on long digit
        // runs; "99999999999" stops at 4294967296 and is then clamped to INT32_MAX, and its
        // negative to INT32_MIN.
        value = std::min<long long>(value * 10 + (text[pos].unicode() - u'0'), 1LL << 32);
        ++pos;
    }
    // No digit after the optional sign fails; pos has then moved past white space and sign, but
    // ReadResolution discards it on failure.
    if (pos == first) return false;
    value = negative ? -value : value;
    out = int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    return true;
}

} // namespace

CSettingsDlg::CSettingsDlg(const ProfileCatalogue& catalogue, const OutputProfile& profile,
                           QWidget* parent)
    : SkinnedDialog(parent), m_catalogue(catalogue), m_edited(profile) {
    setWindowTitle(Tr("Settings"));
    CreateControls();
    FillPresetBox();
    // An empty catalogue leaves the choice boxes empty and unselected, so Ok then reports an error
    // at the first box it reads.
    if (Box(IDC_PRESET)->count() > 0) {
        FillBoxes();
        SelectCurrentValues();
    }
    // The background is loaded before the buttons because CreateButtons skins them with
    // Background(), and before CentreWindow so the final size is the one centred.
    if (!LoadBackground(QStringLiteral("setdlgbk.png"))) setFixedSize(kFallbackSize);
    CreateButtons();
    CentreWindow();
}

QComboBox* CSettingsDlg::Box(int id) const { return qobject_cast<QComboBox*>(Control(id)); }

// -- layout

QComboBox* CSettingsDlg::AddBox(int id, const QString& label, int x, int y, bool editable) {
    auto* box = new QComboBox(this);
    box->setEditable(editable);
    if (editable) {
        // The typed text is what counts: no row is added on Return, nothing is completed.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCompleter(nullptr);
    }
    box->setGeometry(x + kLabelWidth, y, kBoxWidth, kBoxHeight);
    SetControlId(box, id);
    m_controls[id] = box;
    // The preset box passes no label and gets no caption.
    if (label.isEmpty()) return box;
    auto* caption = new QLabel(label, this);
    caption->setBuddy(box);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setGeometry(x, y, kLabelWidth - 6, kBoxHeight);
    return box;
}

void CSettingsDlg::CreateControls() {
    auto* title = new CMyStatic(this, IDC_TITLESTRIP);
    title->setGeometry(16, 8, 360, 20);
    title->SetText(Tr("Settings"));
    m_controls[IDC_TITLESTRIP] = title;

    auto* help = new QLabel(Tr("Help"), this);
    help->setGeometry(24, 44, 60, 28);
    QFont bold = help->font();
    bold.setBold(true);
    help->setFont(bold);
    auto* helpLine = new QLabel(
        Tr("The \"Encoder\" stands for video codec,force the video codec to convert media files to that format"),
        this);
    helpLine->setWordWrap(true);
    helpLine->setGeometry(84, 40, 460, 36);

    // The Video and Audio headings sit at y 84 and 244, above their box rows at 120/170 and
    // 280/330.
    for (const auto& [caption, y] : {std::pair{Tr("Video"), 84}, std::pair{Tr("Audio"), 244}}) {
        auto* group = new QLabel(caption, this);
        group->setFont(bold);
        group->setGeometry(32, y, 200, 20);
    }
    AddBox(IDC_RESOLUTION, Tr("Resolution:"), kLeftColumn, 120, true);
    AddBox(IDC_FRAMERATE, Tr("Frame Rate:"), kRightColumn, 120);
    AddBox(IDC_VIDEOCODEC, Tr("Encoder:"), kLeftColumn, 170);
    AddBox(IDC_VIDEOBITRATE, Tr("Bitrate:"), kRightColumn, 170);
    AddBox(IDC_SAMPLERATE, Tr("Sample Rate:"), kLeftColumn, 280);
    AddBox(IDC_CHANNELS, Tr("Channels:"), kRightColumn, 280);
    AddBox(IDC_AUDIOCODEC, Tr("Encoder:"), kLeftColumn, 330);
    AddBox(IDC_AUDIOBITRATE, Tr("Bitrate:"), kRightColumn, 330);

    // "Format PreSet:" has no function; it stays hidden, without its caption.
    AddBox(IDC_PRESET, {}, kLeftColumn, 8)->hide();
}

void CSettingsDlg::CreateButtons() {
    for (const CMyButton::Entry& b : kButtons)
        m_controls[b.id] = CMyButton::Create(this, b, Background(), QSize(80, 24), Tr(b.tip));
    // These buttons are created like the others, so their ids resolve, but they are never shown.
    Control(IDC_DEL)->hide();
    Control(IDC_SAVEAS)->hide();
    connect(static_cast<CMyButton*>(Control(IDC_OK)), &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(static_cast<CMyButton*>(Control(IDC_DEFAULT)), &QAbstractButton::clicked, this,
            [this] { OnDefault(); });
    // Cancel and the close button reject without reading the boxes.
    for (int id : {IDC_CANCEL, IDC_CLOSE})
        connect(static_cast<CMyButton*>(Control(id)), &QAbstractButton::clicked, this, [this] { reject(); });
    // Tab order: the boxes as they stand, then the buttons.
    const int order[] = {IDC_RESOLUTION, IDC_FRAMERATE, IDC_VIDEOCODEC, IDC_VIDEOBITRATE,
                         IDC_SAMPLERATE, IDC_CHANNELS,  IDC_AUDIOCODEC, IDC_AUDIOBITRATE,
                         IDC_DEFAULT,    IDC_OK,        IDC_CANCEL,     IDC_CLOSE};
    // Chains each control to the next: the 12 ids give 11 setTabOrder calls.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(Control(order[i]), Control(order[i + 1]));
}

// -- filling and selecting

void CSettingsDlg::FillPresetBox() {
    QComboBox* preset = Box(IDC_PRESET);
    // The catalogue stays locked for the whole walk over its nodes.
    m_catalogue.Lock();
    for (auto* node = m_catalogue.First(); node; node = m_catalogue.Next(node)) {
        // Each row's item data is the profile's Index; the row whose Index equals the edited
        // profile's becomes current.
        preset->addItem(Q(TextOf(node->profile.ProfileName)), node->profile.Index);
        if (node->profile.Index == m_edited.Index) preset->setCurrentIndex(preset->count() - 1);
    }
    m_catalogue.Unlock();
}

void CSettingsDlg::FillBoxes() {
    const std::pair<int, std::u16string_view> lists[] = {
        {IDC_RESOLUTION, TextOf(m_edited.Resolutions)},   {IDC_FRAMERATE, TextOf(m_edited.FrameRates)},
        {IDC_VIDEOCODEC, TextOf(m_edited.VideoCodecs)},   {IDC_VIDEOBITRATE, TextOf(m_edited.VideoBitRates)},
        {IDC_SAMPLERATE, TextOf(m_edited.SampleRates)},   {IDC_CHANNELS, TextOf(m_edited.Channels)},
        {IDC_AUDIOCODEC, TextOf(m_edited.AudioCodecs)},   {IDC_AUDIOBITRATE, TextOf(m_edited.AudioBitRates)},
    };
    for (const auto& [id, list] : lists) {
        QComboBox* box = Box(id);
        // Clearing first means a refill never duplicates rows.
        box->clear();
        for (const ChoiceItem& item : ChoiceList::Items(list)) box->addItem(Q(item.label));
        box->setCurrentIndex(-1); // selected below, by value
    }
}

int CSettingsDlg::SelectByPrefix(QComboBox* box, const QString& label) {
    const int rows = box->count();
    int found = -1;
    // Visits rows 1, 2, ..., rows-1 and then 0 through step % rows; with three rows the order is
    // 1, 2, 0. A box with no rows or an empty label runs no step, so -1 is selected and the modulo
    // never divides by zero.
    for (int step = 1; !label.isEmpty() && step <= rows && found < 0; ++step) {
        const int row = step % rows;
        if (box->itemText(row).startsWith(label, Qt::CaseInsensitive)) found = row;
    }
    box->setCurrentIndex(found);
    return found;
}

void CSettingsDlg::SelectCurrentValues() {
    const EncodeParams& e = m_edited.EncodeParams;
    auto select = [this](int id, std::u16string_view list, std::u16string_view value) {
        // A value that has no label in its list yields an empty label, which selects no row.
        SelectByPrefix(Box(id), Q(ChoiceList::LabelOfValue(list, value)));
    };
    // Boxes of a stream the profile lacks keep the unselected state FillBoxes left.
    if (e.HasVideo) {
        // A size the list labels shows its label ("Same as source" for 0*0).
        const std::u16string size = Decimal(e.Width) + u"*" + Decimal(e.Height);
        const std::u16string label = ChoiceList::LabelOfValue(TextOf(m_edited.Resolutions), size);
        // The Resolution box is editable, so its text is set directly; an unlabelled 640*360 shows
        // as "640*360".
        Box(IDC_RESOLUTION)->setEditText(Q(label.empty() ? size : label));
        select(IDC_FRAMERATE, TextOf(m_edited.FrameRates), Decimal(e.FrameRate));
        select(IDC_VIDEOCODEC, TextOf(m_edited.VideoCodecs),
               Name(TextOf(e.VideoCodecName)));
        select(IDC_VIDEOBITRATE, TextOf(m_edited.VideoBitRates), Decimal(e.VideoBitRate));
    }
    if (e.HasAudio) {
        select(IDC_SAMPLERATE, TextOf(m_edited.SampleRates), Decimal(e.SampleRate));
        select(IDC_CHANNELS, TextOf(m_edited.Channels), Decimal(e.Channel));
        select(IDC_AUDIOCODEC, TextOf(m_edited.AudioCodecs),
               Name(TextOf(e.AudioCodecName)));
        select(IDC_AUDIOBITRATE, TextOf(m_edited.AudioBitRates), Decimal(e.AudioBitRate));
    }
}

// -- "Ok" and "Default"

bool CSettingsDlg::ReadResolution(const QString& text, int& width, int& height) {
    // width and height are written only when both numbers and the '*' were read.
    int pos = 0, w = 0, h = 0;
    if (!ScanInt(text, pos, w)) return false;
    if (pos >= text.size() || text[pos] != u'*') return false;
    ++pos;
    if (!ScanInt(text, pos, h)) return false;
    width = w;
    height = h;
    return true;
}

bool CSettingsDlg::ValueOf(int id, std::u16string_view list, std::u16string& value) const {
    const QComboBox* box = Box(id);
    const QString text = box->currentText();
    // An empty box, or text that is no label of the list, returns false.
    if (text.isEmpty()) return false;
    value = ChoiceList::ValueOfLabel(list, text.toStdU16String());
    return !value.empty();
}

// The frame size of the Resolution box: a row's label stands for its value
// ("Same as source" for 0*0), other text is read as width*height. 0*0 only
// where the list offers it; otherwise both sides 1..kMaxSide and a size the
// chosen video encoder opens.
bool CSettingsDlg::ReadSize(int& width, int& height) const {
    const QString text = Box(IDC_RESOLUTION)->currentText();
    if (text.isEmpty()) return false;
    const std::u16string_view sizes = TextOf(m_edited.Resolutions);
    // A listed label is replaced by its value first, so "Same as source" becomes "0*0"; typed text
    // that is no label is parsed as it stands.
    const std::u16string listed = ChoiceList::ValueOfLabel(sizes, text.toStdU16String());
    if (!ReadResolution(listed.empty() ? text : Q(listed), width, height)) return false;
    if (width == 0 && height == 0) return !ChoiceList::LabelOfValue(sizes, u"0*0").empty();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    std::u16string codec;
    if (!ValueOf(IDC_VIDEOCODEC, TextOf(m_edited.VideoCodecs), codec)) return true; // "error param" follows
    EncodeParams probe = m_edited.EncodeParams;
    SetName(probe.VideoCodecName, QString::fromStdU16String(codec).toStdString());
    probe.Width = width;
    probe.Height = height;
    // The frame rate box has not been read yet, so the probe asks with kSourceRate together with
    // the chosen encoder and size.
    probe.FrameRate = kSourceRate;
    std::string reason;
    if (EncoderProbe::VideoOpens(probe, &reason)) return true;
    // The refusal reason goes only to the debug trace; the user sees the resolution message from
    // ReadVideo.
    DebugTrace("CSettingsDlg: frame size %dx%d refused: %s\n", width, height, reason.c_str());
    return false;
}

bool CSettingsDlg::ReadVideo() {
    EncodeParams& e = m_edited.EncodeParams;
    int width = 0, height = 0;
    // The size has its own message; every later box fails with ErrorParam.
    if (!ReadSize(width, height)) {
        MessageService::Show(UserMessage::ResolutionError);
        return false;
    }
    // Values are written into m_edited as they are read, so fields read before a later failure
    // keep their new values.
    e.Width = width;
    e.Height = height;
    std::u16string value;
    auto fail = [] {
        MessageService::Show(UserMessage::ErrorParam);
        return false;
    };
    if (!ValueOf(IDC_FRAMERATE, TextOf(m_edited.FrameRates), value)) return fail();
    e.FrameRate = ParseDecimal(value);
    if (!ValueOf(IDC_VIDEOCODEC, TextOf(m_edited.VideoCodecs), value)) return fail();
    SetName(e.VideoCodecName, QString::fromStdU16String(value).toStdString());
    if (!ValueOf(IDC_VIDEOBITRATE, TextOf(m_edited.VideoBitRates), value)) return fail();
    e.VideoBitRate = ParseDecimal(value);
    // The whole combination must open (an MPEG-2 encoder takes only the standard rates).
    EncodeParams probe = e;
    // 0*0 and a frame rate of 0 mean the source; the probe asks with 720x576 and 25000 instead,
    // while e keeps the zeros.
    if (probe.Width == 0 && probe.Height == 0) {
        probe.Width = kSourceWidth;
        probe.Height = kSourceHeight;
    }
    if (probe.FrameRate == 0) probe.FrameRate = kSourceRate;
    std::string reason;
    if (!EncoderProbe::VideoOpens(probe, &reason)) {
        DebugTrace("CSettingsDlg: video settings refused: %s\n", reason.c_str());
        return fail();
    }
    return true;
}

bool CSettingsDlg::ReadAudio() {
    EncodeParams& e = m_edited.EncodeParams;
    std::u16string value;
    auto fail = [] {
        MessageService::Show(UserMessage::ErrorParam);
        return false;
    };
    if (!ValueOf(IDC_SAMPLERATE, TextOf(m_edited.SampleRates), value)) return fail();
    e.SampleRate = ParseDecimal(value);
    if (!ValueOf(IDC_CHANNELS, TextOf(m_edited.Channels), value)) return fail();
    e.Channel = ParseDecimal(value);
    if (!ValueOf(IDC_AUDIOCODEC, TextOf(m_edited.AudioCodecs), value)) return fail();
    SetName(e.AudioCodecName, QString::fromStdU16String(value).toStdString());
    if (!ValueOf(IDC_AUDIOBITRATE, TextOf(m_edited.AudioBitRates), value)) return fail();
    e.AudioBitRate = ParseDecimal(value);
    std::string reason;
    // The audio settings are probed as written, with no values replaced.
    if (!EncoderProbe::AudioOpens(e, &reason)) {
        DebugTrace("CSettingsDlg: audio settings refused: %s\n", reason.c_str());
        return fail();
    }
    return true;
}

void CSettingsDlg::OnOk() {
    // A stream the profile lacks is neither read nor checked; video is read first, so a video
    // failure leaves the audio boxes unread.
    if (m_edited.EncodeParams.HasVideo && !ReadVideo()) return;
    if (m_edited.EncodeParams.HasAudio && !ReadAudio()) return;
    accept();
}

void CSettingsDlg::OnDefault() {
    // Reloads m_edited from the catalogue entry with the same Index; only the selections are
    // redone, and the rows stay those FillBoxes put in at construction.
    if (!m_catalogue.FindByIndex(m_edited.Index, m_edited))
        return MessageService::Show(UserMessage::CannotGetFormat);
    SelectCurrentValues();
}
