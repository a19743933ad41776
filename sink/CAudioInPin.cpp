/*
 * Audio input of CConvFilter: after the base checks, each sample waits while the filter holds it
 * paused, then goes to ReceiveAudio.
 */
#include "sink/CAudioInPin.h"

#include "platform/dshow/VfwCodes.h"
#include "sink/CConvFilter.h"

CAudioInPin::CAudioInPin(CConvFilter* filter, HRESULT* phr)
    : CConvInputPin("CAudioInPin", filter, phr, L"Audio In") {}

HRESULT CAudioInPin::Receive(IMediaSample* pSample) {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    m_pConv->WaitWhilePaused(this);
    // A flush during the wait drops the sample.
    if (IsFlushing()) return S_FALSE;
    if (m_pConv->IsStopped()) return VFW_E_WRONG_STATE; // stopped while held
    return m_pConv->ReceiveAudio(pSample);
}
