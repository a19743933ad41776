/*
 * A DirectShow splitter for MPEG program streams, transport streams and PVA, built on a
 * CMpegSplitterFile parser. CreateOutputPins builds the parser and one output pin per stream kind.
 * The worker thread then runs StartDemux, seeks with SeekDemux and reads packets in DemuxPackets.
 * Every time stamp goes through a TitleTimeline, which also records stretches lost to damage
 * reported upstream or to junk between DVD navigation packs. IAMStreamSelect lists the parser's
 * streams in one flat numbering and moves pins between them. streamsLock_ guards the parser's
 * replacement and its stream lists against stream-selection callers on other threads.
 */
#include "demux/CMpegSplitterFilter.h"

#include "platform/dshow/FilterFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "demux/CMpegSplitterOutputPin.h"
#include "demux/ISourceDamage.h"
#include "demux/ISubpicturePalette.h"
#include "demux/StreamDescription.h"
#include "demux/StreamMediaTypes.h"
#include "platform/win/DebugTrace.h"

namespace {

using File = CMpegSplitterFile;

// Passed to FindStartCode as the search bound for one program-stream packet; when no start code is
// found within it, the pass gets S_FALSE.
constexpr std::int64_t kStartCodeLimit = 65536;
// REFERENCE_TIME counts 100-ns units, so this is one second.
constexpr REFERENCE_TIME kSecond = 10000000;

// Every kind but video and audio gets the subtitle name.
const wchar_t* PinName(File::StreamKind kind) {
    switch (kind) {
    case File::kVideo:
        return L"Video";
    case File::kAudio:
        return L"Audio";
    default:
        return L"Subtitle";
    }
}

// Widens each byte to one WCHAR; the memory comes from CoTaskMemAlloc because
// IAMStreamSelect::Info callers free the name with CoTaskMemFree. Null when the allocation fails.
WCHAR* TaskString(const std::string& text) {
    auto* out = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = WCHAR(static_cast<unsigned char>(text[i]));
    out[text.size()] = 0;
    return out;
}

// The subpicture colour table of the filter upstream (a DVD source), as
// palette text; empty when that filter has none.
std::string UpstreamPalette(IAsyncReader* reader) {
    // The reader is served by the upstream filter's output pin; QueryPinInfo adds a reference to
    // the filter, and Adopt takes it over so it is released.
    ComPtr<IPin> pin = ComPtr<IAsyncReader>(reader).As<IPin>();
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)) || !info.pFilter) return {};
    ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    auto source = filter.As<ISubpicturePalette>();
    DWORD colours[16] = {};
    if (!source || source->GetSubpicturePalette(colours) != S_OK) return {};
    std::uint32_t ycrcb[16];
    for (int i = 0; i < 16; ++i)
        ycrcb[i] = std::uint32_t(colours[i]);
    return DvdPaletteText(ycrcb);
}

// Same upstream lookup as above; empty when the upstream filter reports no damaged ranges.
ComPtr<ISourceDamage> UpstreamDamage(IAsyncReader* reader) {
    ComPtr<IPin> pin = ComPtr<IAsyncReader>(reader).As<IPin>();
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)) || !info.pFilter) return {};
    ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    return filter.As<ISourceDamage>();
}

} // namespace

CUnknown* CMpegSplitterFilter::CreateInstance(IUnknown* outer, HRESULT* phr) {
    return CreateFilterInstance<CMpegSplitterFilter>(outer, phr);
}

HRESULT CMpegSplitterFilter::Create(IBaseFilter** ppFilter) { return CreateFilter<CMpegSplitterFilter>(ppFilter); }

CMpegSplitterFilter::CMpegSplitterFilter(IUnknown* outer, HRESULT* phr)
    : CBaseSplitterFilter("MPEG splitter", outer, phr, CLSID_MpegSplitter) {}

// The worker calls this class's hooks: end it before the members go.
CMpegSplitterFilter::~CMpegSplitterFilter() {
    Stop();
}

// Stream selection and the private control interface are answered here; everything else goes to
// the base splitter.
HRESULT CMpegSplitterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IAMStreamSelect)
        return ::GetInterface(static_cast<IAMStreamSelect*>(this), ppv);
    if (riid == IID_IMyMpegSplitter)
        return ::GetInterface(static_cast<IMyMpegSplitter*>(this), ppv);
    return CBaseSplitterFilter::NonDelegatingQueryInterface(riid, ppv);
}

// -- IMyMpegSplitter

HRESULT CMpegSplitterFilter::SetTitleStreams(const void* record) {
    // A null record is refused and leaves the current table in place; otherwise the table is
    // rebuilt from it as a whole.
    if (!record) return E_POINTER;
    titleStreams_ = TitleStreamTable::FromTitleRecord(record, 1304);
    return S_OK;
}

HRESULT CMpegSplitterFilter::SetPlayRange(LONGLONG start, LONGLONG length, LONGLONG duration) {
    // Each value is scaled by 10000 into REFERENCE_TIME, so 1500 becomes 15,000,000 (1.5 s). A
    // length of 0 or less means no range end, and StartDemux fills in the whole duration.
    playStart_ = start * 10000;
    playLength_ = length * 10000;
    titleDuration_ = duration * 10000;
    lengthGiven_ = length > 0;
    return S_OK;
}

// -- building the pins

HRESULT CMpegSplitterFilter::CreateOutputPins(IAsyncReader* reader) {
    if (!reader) return E_POINTER;
    {
        // The old parser goes first, under the lock, so stream-selection calls during the rebuild
        // see no streams rather than stale ones.
        std::lock_guard lk(streamsLock_);
        parser_.reset();
    }
    SourceFileName(reader); // clip information exists only beside Blu-ray files
    HRESULT hr = S_OK;
    auto parser = std::make_unique<File>(reader, hr, false, nullptr, &titleStreams_);
    if (FAILED(hr)) return hr;
    // Palette and damage source are set before the parser is published, so no caller sees it half
    // set up.
    parser->SetSubpicturePalette(UpstreamPalette(reader));
    damage_ = UpstreamDamage(reader);
    {
        std::lock_guard lk(streamsLock_);
        parser_ = std::move(parser);
    }
    // Times from an earlier file are cleared; the duration is set again below only when it can be
    // computed.
    m_rtCurrent = 0;
    m_rtNewStart = 0;
    m_rtDuration = 0;
    m_rtStop = 0;
    m_rtNewStop = 0;

    // For each kind, the first stream whose pin is built and registered ends the inner loop, so
    // each kind gets at most one pin; when a stream's pin fails, that pin is deleted and the next
    // stream is tried.
    for (int k = 0; k < File::kStreamKinds; ++k) {
        auto kind = File::StreamKind(k);
        for (const auto& s : parser_->Streams(kind)) {
            HRESULT hrPin = S_OK;
            // The title timeline places every stamp (jumps included) before the pins see
            // it, so the pins do not move stamps again.
            const REFERENCE_TIME tolerance = INT64_MAX;
            auto* pin = new (std::nothrow)
                CMpegSplitterOutputPin(s.mt, PinName(kind), this, this, &hrPin, tolerance);
            if (pin && SUCCEEDED(hrPin) && S_OK == RegisterOutputPin(s.Id(), pin)) break;
            delete pin;
        }
    }
    // Duration from byte length over rate: a length of 600,000,000 at a rate of 1,000,000 gives
    // 600 s, stored as 6,000,000,000.
    if (parser_->IsRandomAccess() && parser_->GetRate() > 0) {
        REFERENCE_TIME d = parser_->GetLength() * kSecond / parser_->GetRate();
        m_rtDuration = d;
        m_rtStop = d;
        m_rtNewStop = d;
    }
    // A file with no usable stream fails the connection.
    return OutputPins().empty() ? E_FAIL : S_OK;
}

// -- worker thread

bool CMpegSplitterFilter::StartDemux() {
    // A title duration from SetPlayRange wins over the estimate from the byte rate; otherwise the
    // estimate becomes the title duration. A zero play length then means the whole duration.
    // origin_ is cleared so the first seek searches by stamp.
    if (!parser_) return false;
    origin_ = 0;
    if (titleDuration_ > 0)
        m_rtDuration = titleDuration_.load();
    else
        titleDuration_ = m_rtDuration.load();
    if (playLength_ == 0) playLength_ = m_rtDuration.load();
    return true;
}

// The parser is shared with stream-selection callers, so every stamp lookup holds the lock.
std::int64_t CMpegSplitterFilter::NextTimestamp(DWORD id) {
    std::lock_guard lk(streamsLock_);
    return parser_->FindNextTimestamp(id);
}

bool CMpegSplitterFilter::HasConnectedPin(DWORD id) {
    CBaseSplitterOutputPin* pin = FindOutputPin(id);
    return pin && pin->IsConnected();
}

// Three ways to a position. A growing source jumps a fixed distance before its current end. Times
// within the first second, or with no known duration, start at byte 0. Otherwise a byte guess in
// proportion to time is corrected, stream by stream, until a stamp lands in a half-second window
// ending one second before t.
void CMpegSplitterFilter::SeekDemux(REFERENCE_TIME t) {
    const File::StreamList* primary = parser_->PrimaryStreamList();
    if (!primary || primary->empty()) return;
    DWORD primaryId = primary->front().Id();
    const std::int64_t length = parser_->GetLength();

    if (parser_->IsStreaming()) {
        // The next stamp of the primary stream there becomes the origin, so output times count
        // from that point.
        parser_->Seek(std::max<std::int64_t>(0, length - 102400));
        origin_ = parser_->EarliestPts() + NextTimestamp(primaryId);
        return;
    }
    const REFERENCE_TIME duration = m_rtDuration;
    if (t <= kSecond || duration <= 0) {
        parser_->Seek(0);
        return;
    }
    auto position = [&](REFERENCE_TIME at) {
        return std::int64_t(double(at) / double(duration) * double(length));
    };
    // For a duration of 600 s over 600,000,000 bytes, t = 60 s gives p = 60,000,000; the window
    // then runs from 58.5 s to 59 s.
    std::int64_t p = position(t);
    const REFERENCE_TIME upper = t - kSecond, lower = upper - kSecond / 2;

    std::int64_t best = -1;
    if (origin_ == 0) {
        std::vector<DWORD> ids;
        {
            std::lock_guard lk(streamsLock_);
            for (auto kind : {File::kVideo, File::kAudio})
                for (const auto& s : parser_->Streams(kind))
                    ids.push_back(s.Id());
        }
        for (DWORD id : ids) {
            // Only streams that feed a connected pin take part; every search restarts from the
            // same guess p.
            if (!HasConnectedPin(id)) continue;
            parser_->Seek(p);
            REFERENCE_TIME prev = Packet::kNoTime;
            for (int i = 0; i < 10; ++i) {
                std::int64_t n = NextTimestamp(id);
                if (n < 0) break;
                REFERENCE_TIME d = n - upper;
                // When the step is the same as the last one, the search is not moving, so a
                // one-second step is forced instead.
                if (d > 0 && d == prev) d = kSecond;
                // A hit is a stamp inside the window, or one that has just crossed below the
                // window's top after being above it.
                if ((lower <= n && n <= upper) || (prev != Packet::kNoTime && prev > 0 && d < 0)) {
                    std::int64_t pos = parser_->GetPos();
                    // The smallest hit position wins, so every searched stream has its data from
                    // that point on.
                    best = best < 0 ? pos : std::min(best, pos);
                    break;
                }
                // The time error is turned into bytes at the same rate as the guess; a stamp too
                // late moves the position back.
                parser_->Seek(parser_->GetPos() -
                              std::int64_t(double(d) / double(duration) * double(length)));
                prev = d;
            }
        }
    }
    if (best >= 0) {
        parser_->Seek(best);
        return;
    }
    if (origin_ == 0 && parser_->IsRandomAccess()) {
        // No stamp near the wanted time can be found by position (a title whose stamps
        // restart at a cell): read from the start, where the title timeline places every
        // stamp; what comes before the play range is cut downstream.
        parser_->Seek(0);
        return;
    }
    // Last resort: a linear guess one second earlier, with the origin set so that the stamp found
    // there reads as t.
    t -= kSecond;
    p = position(t);
    parser_->Seek(p);
    std::int64_t n = NextTimestamp(primaryId);
    // No time stamp after p (a seek past the end): keep the parser's own origin
    // so that later seeks still search.
    if (n >= 0) origin_ = parser_->EarliestPts() + n - t;
    // NextTimestamp read forward from p; the pass has to start at p itself.
    parser_->Seek(p);
}

bool CMpegSplitterFilter::DemuxPackets() {
    // Stamps leave the filter relative to a searched origin, or else to the parser's earliest
    // stamp; lostOrigin_ keeps the latter for LostStretchesMs.
    const REFERENCE_TIME offset = origin_ ? origin_ : parser_->EarliestPts();
    lostOrigin_ = parser_->EarliestPts();
    // The position of a previous pass must not end this one before it starts.
    m_rtCurrent = std::max(m_rtStart.load(), playStart_.load());
    // Timeline, navigation pairing and damage accounting all start over for each pass.
    timeline_.Reset();
    navPci_ = false;
    skipReported_ = 0;
    nextSkipCheck_ = 0;
    junkSinceNav_ = 0;
    if (playStart_ > 0) SeekDemux(playStart_);
    parser_->ClearReadError();
    HRESULT hr = S_OK;
    bool rangeEnded = false;
    // A pass ends on a failed read, a pending command, no active pins, or the end of the play
    // range.
    while (SUCCEEDED(hr) && !CommandPending() && HasActivePins()) {
        if (lengthGiven_ && m_rtCurrent >= playStart_ + playLength_) {
            rangeEnded = true;
            break;
        }
        hr = parser_->CheckDataAvailable(512000, 1);
        if (FAILED(hr)) break;
        hr = ReadNextPacket(offset);
        // Damage reports are checked after every packet, so a skipped range is placed near where
        // its bytes were.
        NoteSkippedData();
        if (hr == S_FALSE) {
            // A source that stopped delivering ends the pass instead of polling forever.
            if (parser_->ReadFailed()) break;
            // Only a growing source can bring more data later; a disc's unreadable stretch
            // (handed on as zeros) is searched through at once.
            if (parser_->IsStreaming()) SleepUnlessCommand(200);
        }
    }
    if (!rangeEnded && !CommandPending() && titleDuration_ > 0) {
        // The data ended before the title (or the play range) did: the rest is lost.
        REFERENCE_TIME end = titleDuration_;
        // With no stamp reached, the whole range counts as lost, but only when longer than a
        // second: a title of 600 s played from 0 notes 0 to 600 s, both shifted by offset.
        if (lengthGiven_) end = std::min<REFERENCE_TIME>(end, playStart_ + playLength_);
        const REFERENCE_TIME reached = timeline_.Reached();
        if (reached != TitleTimeline::kNoTime)
            timeline_.NoteEnd(reached, end + offset, kSecond);
        else if (end - playStart_ > kSecond)
            timeline_.NoteEnd(playStart_ + offset, end + offset, kSecond);
    }
    return true;
}

void CMpegSplitterFilter::NoteSkippedData() {
    // Checks run only once per kSkipCheckBytes of progress; between checks this returns at once.
    if (!damage_ || parser_->GetPos() < nextSkipCheck_) return;
    nextSkipCheck_ = parser_->GetPos() + kSkipCheckBytes;
    LONGLONG start = 0, length = 0;
    // Only ranges that start at or before the read position are taken; the next query asks from
    // start + 1, so each range is noted once.
    while (damage_->GetSkippedRange(skipReported_, &start, &length) == S_OK &&
           start <= parser_->GetPos()) {
        skipReported_ = start + 1;
        // Its place: where the title clock stands now; its length: its share of the title's
        // bytes (the pictures around it tell no more).
        const std::int64_t total = parser_->GetLength();
        const REFERENCE_TIME duration = titleDuration_;
        REFERENCE_TIME at = timeline_.Reached();
        if (at == TitleTimeline::kNoTime) at = parser_->EarliestPts() + playStart_;
        const REFERENCE_TIME span =
            total > 0 ? REFERENCE_TIME(double(length) / double(total) * double(duration)) : 0;
        timeline_.NoteSkipped(at, span);
        // The skipped bytes also count as junk toward the loss test at the next navigation pair.
        junkSinceNav_ += length;
    }
}

std::vector<std::pair<double, double>> CMpegSplitterFilter::LostStretchesMs() const {
    std::vector<std::pair<double, double>> out;
    const REFERENCE_TIME origin = lostOrigin_;
    for (const auto& s : timeline_.Lost())
        out.emplace_back(double(s.start - origin) / 10000.0, double(s.length) / 10000.0);
    return out;
}

// Any track that is not one of the parser's video or audio streams is taken as a subpicture.
TitleTimeline::Kind CMpegSplitterFilter::KindOf(DWORD track) {
    std::lock_guard lk(streamsLock_);
    for (auto kind : {File::kVideo, File::kAudio})
        for (const auto& s : parser_->Streams(kind))
            if (s.Id() == track)
                return kind == File::kVideo ? TitleTimeline::Kind::Video : TitleTimeline::Kind::Audio;
    return TitleTimeline::Kind::Subpicture;
}

void CMpegSplitterFilter::ReadNavigation(std::int64_t length) {
    // Presentation information (sub-stream 0): the unit's picture range at bytes 13..20.
    // Search information (sub-stream 1): VOB id at bytes 25..26, cell id at byte 28.
    BYTE b[32] = {};
    // Byte 28 is the last one read, so a payload under 29 bytes is ignored.
    const std::int64_t want = std::min<std::int64_t>(length, sizeof b);
    if (want < 29 || parser_->ReadBytes(b, want) != S_OK) return;
    // Stamps in navigation packs are stored big-endian.
    auto be32 = [&](int at) {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
               std::uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    // The picture range waits in navStart_ and navEnd_ until the search information that follows
    // it; search information with no presentation information before it is ignored.
    if (b[0] == 0x00) {
        navStart_ = mpeg::PtsToTime(be32(13)) + parser_->TimeOffset();
        navEnd_ = mpeg::PtsToTime(be32(17)) + parser_->TimeOffset();
        navPci_ = true;
    } else if (b[0] == 0x01 && navPci_) {
        navPci_ = false;
        // Passes on whether the junk since the last pair went over kJunkIsLoss; the count then
        // restarts.
        timeline_.OnNavigation(navStart_, navEnd_, b[25] << 8 | b[26], b[28],
                               junkSinceNav_ > kJunkIsLoss);
        junkSinceNav_ = 0;
    }
}

HRESULT CMpegSplitterFilter::ReadNextPacket(REFERENCE_TIME offset) {
    // Anything not a transport stream or PVA is read as a program stream.
    switch (parser_->GetContainerType()) {
    case File::kTransportStream:
        return ReadTransportPacket(offset);
    case File::kPva:
        return ReadPvaPacket(offset);
    default:
        return ReadProgramPacket(offset);
    }
}

void CMpegSplitterFilter::RoutePayload(DWORD track, bool hasPts, REFERENCE_TIME pts,
                                       REFERENCE_TIME offset, std::int64_t length) {
    // A negative length counts as empty.
    if (length < 0) length = 0;
    if (hasPts) {
        // One place decides what a stamp means on the title's clock (restarts, damage).
        const REFERENCE_TIME mapped = timeline_.Map(track, KindOf(track), pts, length);
        // The timeline can refuse a stamp; the packet then goes out untimed instead of dropped.
        hasPts = mapped != TitleTimeline::kNoTime;
        if (hasPts) pts = mapped;
    } else {
        timeline_.NoteUntimed(track, length);
    }
    auto p = std::make_unique<Packet>();
    p->track = track;
    p->syncPoint = hasPts;
    p->appendable = !hasPts;
    if (hasPts) {
        p->start = pts - offset;
        // A stamped packet is a sync point lasting one unit; an untimed one may be appended to the
        // packet before it.
        p->stop = p->start + 1;
    }
    p->data.resize(std::size_t(length));
    // On a failed payload read the packet is dropped and the parser marked, which the demux loop
    // checks after an S_FALSE.
    if (length > 0 && parser_->ReadBytes(p->data.data(), length) != S_OK) {
        parser_->MarkReadError();
        return;
    }
    RoutePacket(std::move(p));
}

HRESULT CMpegSplitterFilter::ReadProgramPacket(REFERENCE_TIME offset) {
    BYTE code = 0;
    const std::int64_t before = parser_->GetPos();
    const bool found = parser_->FindStartCode(code, kStartCodeLimit);
    // Bytes that were no packet (zeros of a skipped range, garbage): data was lost there.
    junkSinceNav_ += std::max<std::int64_t>(0, parser_->GetPos() - before - (found ? 4 : 0));
    if (!found) return S_FALSE;
    if (code == mpeg::kPackStartCode) {
        PackHeader h;
        return parser_->ReadPackHeader(h) ? S_OK : S_FALSE;
    }
    if (code == mpeg::kSystemHeaderCode) {
        SystemHeader h;
        return parser_->ReadSystemHeader(h) ? S_OK : S_FALSE;
    }
    if (code == mpeg::kPrivateStream2) {
        // A DVD navigation pack: no header extension, a 16-bit length.
        std::uint8_t len[2];
        if (parser_->ReadBytes(len, 2) != S_OK) return S_FALSE;
        // The two length bytes are big-endian; the parser is then moved past the payload, whatever
        // ReadNavigation read.
        const std::int64_t length = len[0] << 8 | len[1];
        const std::int64_t payload = parser_->GetPos();
        ReadNavigation(length);
        parser_->Seek(payload + length);
        return S_OK;
    }
    // Codes outside private stream 1 through the last video stream are passed over; the next call
    // searches on from here.
    if (code < mpeg::kPrivateStream1 || code > mpeg::kVideoStreamLast) return S_OK;
    PesHeader h;
    if (!parser_->ReadPesHeader(h, code) || h.length == 0) return S_FALSE;
    // Scrambled MPEG-2 packets fail the read, which ends the pass.
    if (h.version == 2 && h.scrambling) return E_FAIL;
    const std::int64_t payload = parser_->GetPos();
    DWORD track;
    {
        std::lock_guard lk(streamsLock_);
        // Classification runs under the lock shared with stream-selection callers.
        track = parser_->ClassifyStream(0, code, h.length);
    }
    if (FindOutputPin(track)) {
        // Any bytes ClassifyStream read past the header are taken off the payload length.
        std::int64_t consumed = parser_->GetPos() - payload;
        RoutePayload(track, h.hasPts, h.pts, offset, h.length - consumed);
    }
    // Each packet is skipped to its end, routed or not.
    parser_->Seek(payload + h.length);
    return S_OK;
}

HRESULT CMpegSplitterFilter::ReadTransportPacket(REFERENCE_TIME offset) {
    TsHeader h;
    if (!parser_->ReadTsHeader(h, true)) return S_FALSE;
    const std::int64_t payload = parser_->GetPos();
    if (h.payloadStart) {
        // Program tables may be read here, so the parser is put back at the payload.
        parser_->UpdatePrograms(h);
        parser_->Seek(payload);
    }
    if (h.hasPayload && h.pid >= mpeg::kFirstElementaryPid && h.pid <= mpeg::kLastElementaryPid &&
        !h.scrambling) {
        DWORD track = h.pid;
        PesHeader pes;
        bool hasPes = false;
        if (h.payloadStart) {
            BYTE code = 0;
            // A PES header is looked for only where a payload starts; continuation packets keep
            // the PID as track and go out untimed.
            if (parser_->FindStartCode(code, 4) && parser_->ReadPesHeader(pes, code)) {
                if (pes.version == 2 && pes.scrambling) return E_FAIL;
                hasPes = true;
                std::lock_guard lk(streamsLock_);
                track = parser_->ClassifyStream(h.pid, code, h.next - parser_->GetPos());
            } else {
                // Without a PES header the payload goes out from its first byte, untimed.
                parser_->Seek(payload);
            }
        }
        if (FindOutputPin(track))
            RoutePayload(track, hasPes && pes.hasPts, pes.pts, offset, h.next - parser_->GetPos());
    }
    parser_->Seek(h.next);
    return S_OK;
}

HRESULT CMpegSplitterFilter::ReadPvaPacket(REFERENCE_TIME offset) {
    PvaHeader h;
    if (!parser_->ReadPvaHeader(h, true)) return S_FALSE;
    const std::int64_t payload = parser_->GetPos();
    // The PVA stream id is used as the track id directly.
    if (FindOutputPin(h.streamId)) RoutePayload(h.streamId, h.hasPts, h.pts, offset, h.length);
    parser_->Seek(payload + h.length);
    return S_OK;
}

// -- IMediaSeeking overrides

HRESULT CMpegSplitterFilter::GetDuration(LONGLONG* p) {
    if (!p) return E_POINTER;
    *p = playLength_;
    return S_OK;
}

HRESULT CMpegSplitterFilter::GetCurrentPosition(LONGLONG* p) {
    if (!p) return E_POINTER;
    *p = m_rtCurrent;
    DebugTrace("curpos:%lld\n", static_cast<long long>(*p));
    return S_OK;
}

// -- IAMStreamSelect

bool CMpegSplitterFilter::StreamAt(LONG index, File::StreamKind& kind, File::MpegStream& out) {
    std::lock_guard lk(streamsLock_);
    if (!parser_ || index < 0) return false;
    for (int k = 0; k < File::kStreamKinds; ++k) {
        const auto& list = parser_->Streams(File::StreamKind(k));
        if (std::size_t(index) < list.size()) {
            kind = File::StreamKind(k);
            out = list[std::size_t(index)];
            return true;
        }
        index -= LONG(list.size());
    }
    return false;
}

HRESULT CMpegSplitterFilter::Count(DWORD* pc) {
    if (!pc) return E_POINTER;
    std::lock_guard lk(streamsLock_);
    *pc = 0;
    // Zero streams when no parser is built.
    if (parser_)
        for (int k = 0; k < File::kStreamKinds; ++k)
            *pc += DWORD(parser_->Streams(File::StreamKind(k)).size());
    return S_OK;
}

HRESULT CMpegSplitterFilter::Info(LONG index, AM_MEDIA_TYPE** ppmt, DWORD* flags, LCID* lcid,
                                  DWORD* group, WCHAR** name, IUnknown** object, IUnknown** unk) {
    File::StreamKind kind;
    File::MpegStream s;
    // An index out of range returns S_OK with nothing filled in.
    if (!StreamAt(index, kind, s)) return S_OK;
    if (ppmt) *ppmt = CreateMediaType(&s.mt);
    if (flags)
        *flags =
            FindOutputPin(s.Id()) ? AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE : 0;
    if (lcid) *lcid = 0;
    if (group) *group = DWORD(kind);
    if (object) *object = nullptr;
    if (unk) *unk = nullptr;
    if (name) {
        std::string text;
        // The subpicture entry with pid 1 stands for turning subtitles off.
        if (kind == File::kSubpicture && s.pid == 1) {
            text = "No subtitles";
            if (lcid) *lcid = LCID(-1);
        } else {
            BYTE streamType = 0;
            if (s.pid) {
                // In a transport stream the stream type comes from the program tables, the last
                // program listing the PID winning.
                for (const auto& [pmtPid, program] : parser_->Programs())
                    for (const auto& [pid, type] : program.streams)
                        if (pid == s.pid) streamType = type;
            }
            std::string d = StreamDescription(s.mt, nullptr, streamType);
            const char* t = StreamTypeName(streamType);
            char buf[512];
            if (!d.empty())
                std::snprintf(buf, sizeof buf, "%s (%04x,%02x,%02x)", d.c_str(), s.pid, s.pesid,
                              s.ps1id);
            else if (t)
                std::snprintf(buf, sizeof buf, "%s - %s (%04x,%02x,%02x)",
                              File::StreamKindName(kind), t, s.pid, s.pesid, s.ps1id);
            else
                std::snprintf(buf, sizeof buf, "%s (%04x,%02x,%02x)", File::StreamKindName(kind),
                              s.pid, s.pesid, s.ps1id);
            text = buf;
        }
        *name = TaskString(text);
    }
    return S_OK;
}

HRESULT CMpegSplitterFilter::Enable(LONG index, DWORD flags) {
    // Only enabling is supported; selection is by moving existing pins onto the chosen stream.
    if (flags != AMSTREAMSELECTENABLE_ENABLE) return E_NOTIMPL;
    File::StreamKind kind;
    File::MpegStream chosen;
    if (!StreamAt(index, kind, chosen)) return S_FALSE;

    std::vector<DWORD> current;
    {
        std::lock_guard lk(streamsLock_);
        for (const auto& s : parser_->Streams(kind))
            if (FindOutputPin(s.Id())) current.push_back(s.Id());
    }
    // Every pin now carrying a stream of the chosen kind moves to the chosen stream; the first
    // failure is returned.
    for (DWORD id : current) {
        HRESULT hr = RetargetOutputPin(id, chosen.Id(), &chosen.mt);
        if (FAILED(hr)) return hr;
    }

    // Transport streams: the other pins follow to the chosen stream's program.
    if (parser_->GetContainerType() != File::kTransportStream || parser_->IsHdmv() || !chosen.pid)
        return S_OK;
    // Only the first program that lists the chosen PID is followed.
    for (const auto& [pmtPid, program] : parser_->Programs()) {
        bool inProgram = std::any_of(program.streams.begin(), program.streams.end(),
                                     [&](const auto& e) { return e.first == chosen.pid; });
        if (!inProgram) continue;
        for (int k = 0; k < File::kStreamKinds; ++k) {
            if (k == kind) continue;
            std::vector<std::pair<DWORD, File::MpegStream>> moves;
            {
                std::lock_guard lk(streamsLock_);
                const auto& list = parser_->Streams(File::StreamKind(k));
                DWORD from = 0;
                bool hasPin = false;
                for (const auto& s : list)
                    if (FindOutputPin(s.Id())) from = s.Id(), hasPin = true;
                if (!hasPin) continue;
                // The first stream of the program, in the program's own order, found in this
                // kind's list is the target.
                for (const auto& [pid, type] : program.streams) {
                    auto it = std::find_if(list.begin(), list.end(),
                                           [&](const auto& s) { return s.pid == pid; });
                    if (it != list.end()) {
                        moves.emplace_back(from, *it);
                        break;
                    }
                }
            }
            for (auto& [from, to] : moves)
                if (from != to.Id()) RetargetOutputPin(from, to.Id(), &to.mt);
        }
        break;
    }
    return S_OK;
}
