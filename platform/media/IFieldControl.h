// Control interface of the MPEG-2 video decoder's field handling
// (deinterlacing and inverse telecine, see FieldFilter). Methods in slot order
// after IUnknown. Callable from any thread.
#pragma once

#include "platform/com/IUnknown.h"
#include "platform/media/FieldTypes.h"

constexpr IID IID_IFieldControl = MakeGuid("09E1D4FD-0695-4566-ADE1-A2223A43D0CF");

struct IFieldControl : IUnknown {
    static constexpr const IID& kIid = IID_IFieldControl;

    // FieldMode (FieldAuto, FieldOn, FieldOff); other values give E_INVALIDARG.
    // The decoder starts with FieldOff (the preview shows pictures as decoded).
    virtual HRESULT SetFieldMode(LONG mode) = 0;
    // The PictureKind of the first stretch judged with motion (see
    // FieldFilter::FirstKind); E_POINTER for null.
    virtual HRESULT GetPictureKind(LONG* kind) = 0;

protected:
    ~IFieldControl() = default;
};
