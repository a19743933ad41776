/*
 * Lists the streams a demultiplexer offers through its stream-selection interface and sorts them
 * into video, audio and subpicture entries, with the numbers their media types carry. Collect
 * walks the interface's numbering and turns each stream's name into ASCII. It takes the key from
 * the name's last parenthesised group with KeyFromName, and reads the video header or wave format
 * block according to the type's format. It releases each media type and name the interface hands
 * out.
 */
#include "convert/StreamList.h"

#include <cstdio>

#include "platform/com/ComPtr.h"
#include "platform/dshow/FormatBlocks.h"
#include "platform/dshow/Interfaces.h"
#include "platform/dshow/MediaGuids.h"
#include "platform/dshow/MediaType.h"

namespace {

// Keeps ASCII characters and turns every other one into '?', so the hex group at the end of a name
// still parses; a null name gives an empty string.
std::string Narrow(const WCHAR* text) {
    std::string s;
    for (; text && *text; ++text) s += *text < 128 ? char(*text) : '?';
    return s;
}

bool IsVideoFormat(const AM_MEDIA_TYPE& mt) {
    return mt.formattype == FORMAT_MPEGVideo || mt.formattype == FORMAT_MPEG2Video ||
           mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_VideoInfo2;
}

// Size, bit rate and frame duration from the block's leading video info
// header (first or second version, as the format type says).
void ReadVideoHeader(const AM_MEDIA_TYPE& mt, StreamList::Video& v) {
    // The MPEG-2 and second video info formats both begin with VIDEOINFOHEADER2, the other two
    // with VIDEOINFOHEADER; a block shorter than its header leaves every field at its default.
    const bool second = mt.formattype == FORMAT_MPEG2Video || mt.formattype == FORMAT_VideoInfo2;
    if (!mt.pbFormat) return;
    if (second && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* h = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        v.width = int(std::uint16_t(h->bmiHeader.biWidth));
        v.height = int(std::uint16_t(h->bmiHeader.biHeight));
        v.bitRate = long(h->dwBitRate);
        v.frameDuration = std::int64_t(std::uint32_t(h->AvgTimePerFrame));
    } else if (!second && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* h = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        v.width = int(std::uint16_t(h->bmiHeader.biWidth));
        v.height = int(std::uint16_t(h->bmiHeader.biHeight));
        v.bitRate = long(h->dwBitRate);
        v.frameDuration = std::int64_t(std::uint32_t(h->AvgTimePerFrame));
    }
    // Durations are in 100-ns units: 400000 gives 25 frames per second and 333667 about 29.97; a
    // zero duration leaves fps at 0.
    if (v.frameDuration > 0) v.fps = 1e7 / double(v.frameDuration);
}

} // namespace

int StreamList::KeyFromName(const std::string& name) {
    // Only the last opening parenthesis counts, and a ')' must follow the third number at once:
    // "AC-3 (0000,bd,80)" gives b = 0xBD, c = 0x80 and key 0xBD80; a second or third number above
    // 0xFF gives -1.
    auto open = name.rfind('(');
    if (open == std::string::npos) return -1;
    unsigned a = 0, b = 0, c = 0;
    char close = 0;
    if (std::sscanf(name.c_str() + open, "(%x,%x,%x%c", &a, &b, &c, &close) != 4 || close != ')' ||
        b > 0xFF || c > 0xFF)
        return -1;
    return int(b << 8 | c);
}

bool StreamList::Collect(IBaseFilter* splitter, StreamList& list) {
    if (!splitter) return false;
    ComPtr<IAMStreamSelect> select;
    if (FAILED(splitter->QueryInterface(IID_IAMStreamSelect, reinterpret_cast<void**>(&select))) ||
        !select)
        return false;
    // Clear runs only after the count is known, so a filter whose count fails leaves the list as
    // it was.
    DWORD count = 0;
    if (FAILED(select->Count(&count))) return false;
    list.Clear();
    for (DWORD i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        WCHAR* name = nullptr;
        // A stream whose information cannot be read is left out; later entries keep their own
        // index, so indices can have gaps.
        if (FAILED(select->Info(LONG(i), &mt, nullptr, nullptr, nullptr, &name, nullptr, nullptr)))
            continue;
        const std::string text = Narrow(name);
        const int key = KeyFromName(text);
        // The low byte of the key is the sub-stream id, e.g. 0x80 for 0xBD80; -1 when the name has
        // no group.
        const int subStream = key < 0 ? -1 : key & 0xFF;
        if (mt) {
            if (mt->majortype == MEDIATYPE_Video && IsVideoFormat(*mt)) {
                Video v;
                v.index = long(i);
                ReadVideoHeader(*mt, v);
                list.video.push_back(v);
            } else if (mt->majortype == MEDIATYPE_Video &&
                       mt->subtype == MEDIASUBTYPE_DVD_SUBPICTURE) {
                list.subpictures.push_back({long(i), key, subStream});
            } else if (mt->majortype == MEDIATYPE_Audio) {
                Audio a;
                a.index = long(i);
                a.key = key;
                a.subStream = subStream;
                // The last two bytes of WAVEFORMATEX (cbSize) may be missing from the block; every
                // field read here lies before them.
                if (mt->pbFormat && mt->cbFormat >= sizeof(WAVEFORMATEX) - 2) {
                    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
                    a.sampleRate = int(w->nSamplesPerSec);
                    a.channels = w->nChannels;
                    a.bitRate = long(w->nAvgBytesPerSec) * 8;
                }
                list.audio.push_back(a);
            }
            // Streams of any other type are dropped, but every returned type, and below every
            // name, is released either way.
            DeleteMediaType(mt);
        }
        CoTaskMemFree(name);
    }
    return true;
}
