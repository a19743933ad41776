// Finding a filter's pin by direction and by index in the filter's pin order
// (its EnumPins order), as the graph builders join stages: "output 1 of the
// demultiplexer", "input 0 of the renderer". Any thread that may enumerate the
// filter's pins.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/dshow/Interfaces.h"

// The `n`th pin (from 0) of direction `dir` of `filter`, with a reference;
// null when the filter is null or has no such pin.
ComPtr<IPin> FilterPin(IBaseFilter* filter, PIN_DIRECTION dir, int n);
