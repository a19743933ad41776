/*
 * Plays 16-bit PCM through a QtAudioOutput, paced by the graph clock. The input pin calls back
 * into CheckRenderType and SetRenderType at connection, then into Render, RenderEndOfStream and
 * the flush hooks while streaming. The device is made with the connected rate and channel count
 * when the filter goes from stopped to paused, and it is destroyed on Stop. State changes and
 * flushes call wait_.Wake() so that a sample blocked in wait_ checks its state again. flushing_
 * cancels those waits, and lastStop_ carries the end of the last sample over to end of stream.
 */
#include "platform/media/CAudioRenderer.h"

#include "platform/dshow/FilterFactory.h"

#include <algorithm>
#include <new>

#include "platform/dshow/FormatBlocks.h"
#include "platform/media/MediaClsids.h"
#include "platform/media/QtAudioOutput.h"

namespace {
// Sound is handed to the device this much before it is due, for its buffer.
constexpr REFERENCE_TIME kDeviceLead = 100 * MILLISECONDS;
} // namespace

CUnknown* CAudioRenderer::CreateInstance(IUnknown* outer, HRESULT* phr) {
    return CreateFilterInstance<CAudioRenderer>(outer, phr);
}

CAudioRenderer::CAudioRenderer(IUnknown* outer, HRESULT* phr)
    : CBaseFilter("Audio renderer", outer, this, CLSID_AudioRenderer, phr) {
    pin_ = std::make_unique<CRendererInputPin>(this, this, phr, L"Audio Input pin", this);
}

CAudioRenderer::~CAudioRenderer() {
    // The device is reset under outputLock_, so a Render or HasDevice still running on another
    // thread never sees a half-destroyed output.
    std::lock_guard<std::mutex> g(outputLock_);
    output_.reset();
}

CBasePin* CAudioRenderer::GetPin(int n) {
    return n == 0 ? pin_.get() : nullptr;
}

HRESULT CAudioRenderer::Stop() {
    // The base state change comes first, then Wake, so a Render blocked on the clock sees the
    // stopped state and leaves before the device it would write to is destroyed.
    HRESULT hr = CBaseFilter::Stop();
    wait_.Wake();
    std::lock_guard<std::mutex> g(outputLock_);
    output_.reset();
    return hr;
}

HRESULT CAudioRenderer::Pause() {
    // This is read before the base Pause changes the state. The device is made only on the
    // stopped-to-paused step, so pausing from running keeps the device and whatever it has
    // buffered.
    const bool wasStopped = IsStopped();
    HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && wasStopped && pin_->IsConnected()) {
        std::lock_guard<std::mutex> g(outputLock_);
        output_ = QtAudioOutput::Create(rate_, channels_);
    }
    wait_.Wake();
    return hr;
}

HRESULT CAudioRenderer::Run(REFERENCE_TIME tStart) {
    HRESULT hr = CBaseFilter::Run(tStart);
    wait_.Wake();
    return hr;
}

void CAudioRenderer::SetSampleObserver(SampleObserver observer) {
    std::lock_guard<std::mutex> g(observerLock_);
    observer_ = std::move(observer);
}

bool CAudioRenderer::HasDevice() {
    std::lock_guard<std::mutex> g(outputLock_);
    return output_ != nullptr;
}

HRESULT CAudioRenderer::CheckRenderType(const CMediaType* pmt) {
    // cbFormat is checked against sizeof(WAVEFORMATEX) before pbFormat is cast, so the cast below
    // never reads past the format block.
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != MEDIASUBTYPE_PCM ||
        pmt->formattype != FORMAT_WaveFormatEx || !pmt->pbFormat ||
        pmt->cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    return w->wBitsPerSample == 16 && w->nChannels >= 1 && w->nChannels <= 8 &&
                   w->nSamplesPerSec >= 8000 && w->nSamplesPerSec <= 192000
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioRenderer::SetRenderType(const CMediaType* pmt) {
    // This assumes a type that passed CheckRenderType, because pbFormat is read here without
    // checks.
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    rate_ = int(w->nSamplesPerSec);
    channels_ = w->nChannels;
    return S_OK;
}

HRESULT CAudioRenderer::Render(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    // Sound that ends before the segment starts (a seek's decoding lead) is
    // not played: it would come out at once, all together.
    if (timed && stop <= 0) return S_OK;
    // Timed samples are released kDeviceLead early so the device buffer is filled before the sound
    // is due. For example, a sample starting at 2,000,000 is handed on at clock time 1,000,000
    // less, 1,900,000. If the wait gives up, a flush turns that into a quiet S_OK and anything
    // else into VFW_E_WRONG_STATE. Untimed samples are not held at all.
    if (timed && !wait_.Wait(this, start - kDeviceLead, [this] { return flushing_.load(); }))
        return flushing_ ? S_OK : VFW_E_WRONG_STATE;
    const int bytes = sample->GetActualDataLength();
    // Each frame holds one 16-bit sample per channel. For 48000 Hz stereo, 19200 bytes give 4800
    // frames.
    const long long frames = channels_ > 0 ? bytes / (2 * channels_) : 0;
    frames_ += frames;
    // The sound ends where its samples do, whatever stop time the sample carries.
    if (timed && rate_ > 0)
        lastStop_ = std::max<REFERENCE_TIME>(stop, start + frames * UNITS / rate_);
    {
        std::lock_guard<std::mutex> g(observerLock_);
        // The observer runs before the device write and gets start 0 for untimed samples.
        if (observer_)
            observer_(reinterpret_cast<const std::int16_t*>(data), int(frames), channels_, rate_,
                       timed ? start : 0);
    }
    std::lock_guard<std::mutex> g(outputLock_);
    if (output_) output_->Write(reinterpret_cast<const char*>(data), bytes);
    return S_OK;
}

HRESULT CAudioRenderer::RenderEndOfStream() {
    // EC_COMPLETE is raised only once the clock reaches the last stop time. A flush or stop that
    // ends the wait raises nothing.
    if (!wait_.Wait(this, lastStop_, [this] { return flushing_.load(); })) return S_OK;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

void CAudioRenderer::FlushStarted() {
    // Setting flushing_ before Wake makes every blocked wait see the cancel. Discard then drops
    // sound already queued in the device.
    flushing_ = true;
    wait_.Wake();
    std::lock_guard<std::mutex> g(outputLock_);
    if (output_) output_->Discard();
}

void CAudioRenderer::FlushEnded() {
    flushing_ = false;
    // Clearing lastStop_ keeps a stop time from before the seek from delaying the next end of
    // stream.
    lastStop_ = 0;
}
