// EditWorkingCopy: what the edit dialog changes, kept apart from its widgets
// so the rules can be checked on their own: the trim range with its typed
// times and the range selector, the crop with its edits and the tracker's
// conversion to source pixels, the zoom mode's placement of the right pane,
// the effect values and Reset per page. Crop rectangles are in pixels of the
// title's own picture (720 x 480, 720 x 576, 704 or 352 wide); the task's
// empty crop (0, 0, 0, 0) stands for the whole picture. OK writes it back
// with Apply; nothing else touches the task.
#pragma once

#include <cstdint>
#include <string>

#include "convert/ConvertTask.h"
#include "platform/com/WinTypes.h"

class EditWorkingCopy {
public:
    EditWorkingCopy(const ConvertTask& task, LONG sourceWidth, LONG sourceHeight);

    // "hh:mm:ss" of whole seconds; a typed text reads up to two digits per
    // field, fields not read count 0.
    static std::string TimeText(std::int64_t ms);
    static std::int64_t ParseTime(const std::string& text);

    // Typed start: beyond the end it becomes end - 1 s, never below 0; the
    // end stays. Typed end: at most the title's length; before the start it
    // becomes start + 1 s (within the title).
    void TypeStart(std::int64_t ms);
    void TypeEnd(std::int64_t ms);
    // Range selector handles at `start` and `end` of `range` units; a handle
    // at 0 is applied like any other value.
    void SelectorMoved(int start, int end, int range);

    // A crop edit's value (0 left, 1 top, 2 right, 3 bottom), kept so the
    // rectangle stays non-empty. True when the stored value changed.
    bool SetCropEdge(int edge, LONG value);
    void SetCrop(const RECT& crop) { crop_ = crop; }
    RECT Crop() const { return crop_; }
    // The tracker's rectangle (relative to an area of `areaWidth` x
    // `areaHeight`) in source pixels, and back.
    RECT TrackerToSource(const RECT& relative, LONG areaWidth, LONG areaHeight) const;
    RECT SourceToTracker(const RECT& source, LONG areaWidth, LONG areaHeight) const;

    // The largest centred rectangle of `ratio` in `frame`.
    static RECT Fit(const RECT& frame, float ratio);
    // The right pane's destination for the zoom mode: the pane fitted to the
    // profile's shape (the whole pane when the profile has no picture
    // height), then to 16:9 or 4:3 for those modes.
    RECT ResultPlace(const RECT& pane, LONG profileWidth, LONG profileHeight) const;
    // Where the right pane draws the result, stretched, so it shows what the
    // conversion writes (see OutputShape): "Keep Original" shows the crop with
    // its shape on the disc (display aspect `displayX`:`displayY` of the whole
    // picture), fitted in the profile's frame (the pane when the profile has
    // no size); "Full Screen" fills the frame, "16:9" and "4:3" are fitted in
    // it. A profile of 0 x 0 writes the crop's own size, so its frame has the
    // crop's pixel ratio.
    RECT ResultPicture(const RECT& pane, LONG profileWidth, LONG profileHeight, LONG displayX,
                       LONG displayY) const;

    void ResetTrim();
    void ResetCrop();
    void ResetEffect();
    void ResetVolume() { picture_.volume = 256; }

    // OK: the trim range and the picture settings go into the task; a crop of
    // the whole picture goes in as the empty crop (0, 0, 0, 0).
    void Apply(ConvertTask& task) const;

    std::int64_t StartMs() const { return startMs_; }
    std::int64_t LengthMs() const { return lengthMs_; }
    std::int64_t EndMs() const { return startMs_ + lengthMs_; }
    std::int64_t TitleMs() const { return titleMs_; }
    PictureSettings& Picture() { return picture_; }
    const PictureSettings& Picture() const { return picture_; }
    LONG SourceWidth() const { return width_; }
    LONG SourceHeight() const { return height_; }

private:
    std::int64_t titleMs_, startMs_, lengthMs_;
    PictureSettings picture_;
    RECT crop_;
    LONG width_, height_;
};
