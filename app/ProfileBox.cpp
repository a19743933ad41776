/*
 * Loads the profile catalogue, fills the combo box with one row per profile carrying its Index as
 * row data, and keeps a copy of the chosen profile as the current one. Load has to succeed before
 * the list shows anything. OnProfileChanged then maps a new selection back to a catalogue entry
 * through that Index.
 */
#include "app/ProfileBox.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "platform/win/MessageService.h"
#include "platform/win/TextConvert.h"

ProfileBox::ProfileBox(QComboBox* box) : m_box(box) {}

bool ProfileBox::Load(const std::filesystem::path& formatXml) {
    if (!m_catalogue.Load(formatXml)) {
        MessageService::Show(UserMessage::LoadFormatXmlError);
        return false;
    }
    FillProfileBox();
    return true;
}

void ProfileBox::FillProfileBox() {
    // Signals are blocked while rows are added and the default row is set, so filling the box
    // emits no selection signals.
    const QSignalBlocker quiet(m_box);
    int defaultRow = -1;
    // Lock and Unlock bracket both the walk and the fallback that reads First(); nothing between
    // them returns early.
    m_catalogue.Lock();
    for (auto* node = m_catalogue.First(); node; node = m_catalogue.Next(node)) {
        const OutputProfile& p = node->profile;
        m_box->addItem(QString::fromStdU16String(std::u16string(TextOf(p.ProfileName))), p.Index);
        // Only the first entry with Index 1 becomes the default; a later entry with the same Index
        // is listed but not chosen.
        if (p.Index == 1 && defaultRow < 0) {
            defaultRow = m_box->count() - 1;
            m_current = p;
        }
    }
    if (defaultRow < 0 && m_catalogue.First()) {
        defaultRow = 0;
        m_current = m_catalogue.First()->profile;
    }
    m_catalogue.Unlock();
    if (defaultRow >= 0) m_box->setCurrentIndex(defaultRow);
}

bool ProfileBox::OnProfileChanged() {
    if (m_box->currentIndex() < 0) return false;
    const int index = m_box->currentData().toInt();
    // Picking the entry that is already current is no change, so false is returned and the output
    // names are left as they are.
    if (index == m_current.Index) return false;
    if (!m_catalogue.FindByIndex(index, m_current)) MessageService::Show(UserMessage::CannotGetFormat);
    return true;
}

std::string ProfileBox::Extension() const { return Utf16ToUtf8(TextOf(m_current.FormatExt)); }
