/*
 * Picture input of the sink. Each sample waits at the filter's pause gate before the filter gets
 * it. On connect, the picture header goes to the filter and the connected type goes to the preview
 * pin. End of stream reaches the preview output first.
 */
#include "sink/CVideoInPin.h"

#include "platform/dshow/FormatBlocks.h"
#include "platform/dshow/MediaGuids.h"
#include "platform/dshow/VfwCodes.h"
#include "sink/CConvFilter.h"
#include "sink/CVideoPrePin.h"

CVideoInPin::CVideoInPin(CConvFilter* filter, HRESULT* phr)
    : CConvInputPin("CVideoInPin", filter, phr, L"Video In") {}

HRESULT CVideoInPin::Receive(IMediaSample* pSample) {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    m_pConv->WaitWhilePaused(this);
    // A flush or a Stop that came during the wait drops the sample instead of writing it.
    if (IsFlushing()) return S_FALSE;
    if (m_pConv->IsStopped()) return VFW_E_WRONG_STATE; // stopped while held
    return m_pConv->ReceiveVideo(pSample);
}

HRESULT CVideoInPin::CompleteConnect(IPin* pReceivePin) {
    const CMediaType& mt = CurrentMediaType();
    BITMAPINFOHEADER header{};
    // A format block too short for its declared header leaves the header zeroed.
    if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        header = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    else if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        header = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    m_pConv->SetVideoHeader(header);
    m_pConv->VideoPre()->SetOfferedType(mt);
    return CConvInputPin::CompleteConnect(pReceivePin);
}

HRESULT CVideoInPin::EndOfStream() {
    // The preview output ends before this pin's flag is set and the filter's completion check
    // runs.
    m_pConv->VideoPre()->DeliverEndOfStream();
    return CConvInputPin::EndOfStream();
}
