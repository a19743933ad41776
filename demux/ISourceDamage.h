// ISourceDamage: what the demultiplexer asks of the filter upstream of it about
// data that could not be read. A DVD source answers with the byte ranges it
// skipped (handed on as zeros, or cut off at the end), so the demultiplexer can
// report them as lost stretches of the title.
//
// Threads: any; the source guards its list with its own lock.
#pragma once

#include "platform/com/IUnknown.h"
#include "platform/com/WinTypes.h"

constexpr IID IID_ISourceDamage = MakeGuid("5C0F3B8E-2A61-4D7E-9B4F-8E2D61A7C3B5");

struct ISourceDamage : IUnknown {
    static constexpr const IID& kIid = IID_ISourceDamage;

    // The first skipped range that starts at or after byte `from` of the
    // stream: S_OK with its start and length in bytes; S_FALSE when there is
    // none; E_POINTER for null outputs.
    virtual HRESULT GetSkippedRange(LONGLONG from, LONGLONG* start, LONGLONG* length) = 0;

protected:
    ~ISourceDamage() = default;
};
