/*
 * Shared input-pin behaviour: records each proposed type under its own lock, sets the
 * end-of-stream flag under the filter lock, and wakes held streaming threads when a flush begins.
 */
#include "sink/CConvInputPin.h"

#include "sink/CConvFilter.h"

CConvInputPin::CConvInputPin(const char* objectName, CConvFilter* filter, HRESULT* phr,
                             LPCWSTR name)
    : CBaseInputPin(objectName, filter, filter, phr, name), m_pConv(filter) {}

HRESULT CConvInputPin::CheckMediaType(const CMediaType* pmt) {
    if (!pmt) return E_POINTER;
    CAutoLock lock(&m_typeLock);
    m_offered = *pmt;
    return S_OK;
}

CMediaType CConvInputPin::OfferedType() {
    CAutoLock lock(&m_typeLock);
    return m_offered;
}

HRESULT CConvInputPin::EndOfStream() {
    {
        CAutoLock lock(m_pLock);
        m_ended = true;
    }
    m_pConv->CheckEndOfStream();
    return S_OK;
}

HRESULT CConvInputPin::BeginFlush() {
    const HRESULT hr = CBaseInputPin::BeginFlush();
    // Woken only after the base flush has begun, so a held Receive sees IsFlushing and gives up
    // its sample.
    m_pConv->WakeHeld();
    return hr;
}
