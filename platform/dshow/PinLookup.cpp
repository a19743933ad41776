/*
 * Walks the filter's pins in EnumPins order, skips pins of the other direction and pins whose
 * direction query fails, and returns the nth match; it returns null for a null filter, a negative
 * n, a failed enumeration or no match.
 */
#include "platform/dshow/PinLookup.h"

ComPtr<IPin> FilterPin(IBaseFilter* filter, PIN_DIRECTION dir, int n) {
    ComPtr<IEnumPins> pins;
    if (!filter || n < 0 || FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
    IPin* p = nullptr;
    while (pins->Next(1, &p, nullptr) == S_OK) {
        ComPtr<IPin> pin = ComPtr<IPin>::Adopt(p);
        PIN_DIRECTION d;
        if (FAILED(pin->QueryDirection(&d))) continue;
        if (d == dir && n-- == 0) return pin;
    }
    return nullptr;
}
