/*
 * Holds the edit dialog's working copy of a task's trim, crop and picture settings, together with
 * the source picture size. The constructor reads the task. The time setters and SelectorMoved then
 * edit the start and length in milliseconds, while the crop setters and the conversions move
 * rectangles between tracker-area and source pixels. ResultPicture places the right pane's
 * picture, and Apply writes everything back into a task.
 */
#include "edit/EditWorkingCopy.h"

#include <cstdio>

#include <algorithm>

EditWorkingCopy::EditWorkingCopy(const ConvertTask& task, LONG sourceWidth, LONG sourceHeight)
    : titleMs_(std::int64_t(task.titleLengthMs)),
      startMs_(std::int64_t(task.trimStartMs)),
      lengthMs_(std::int64_t(task.trimLengthMs)),
      picture_(task.picture),
      width_(sourceWidth),
      height_(sourceHeight) {
    const PictureSettings& p = task.picture;
    // An empty crop in the task stands for the whole picture. A length of 0 or less with a start
    // of 0 stands for the whole title.
    const bool empty = p.cropRight <= p.cropLeft || p.cropBottom <= p.cropTop;
    crop_ = empty ? RECT{0, 0, width_, height_}
                  : RECT{p.cropLeft, p.cropTop, p.cropRight, p.cropBottom};
    if (lengthMs_ <= 0 && startMs_ == 0) lengthMs_ = titleMs_;
}

// Truncates to whole seconds and never wraps the hours. For example, 3 725 400 ms gives
// "01:02:05".
std::string EditWorkingCopy::TimeText(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(s / 3600), int((s / 60) % 60),
                  int(s % 60));
    return text;
}

std::int64_t EditWorkingCopy::ParseTime(const std::string& text) {
    int h = 0, m = 0, s = 0;
    // Reads at most two digits per field, and fields that fail to parse stay 0. For example,
    // "1:30" gives 1 h 30 min, which is 5 400 000 ms.
    std::sscanf(text.c_str(), "%2d:%2d:%2d", &h, &m, &s);
    return (std::int64_t(h) * 3600 + std::int64_t(m) * 60 + s) * 1000;
}

// Keeps the end fixed. A start past the end moves to one second before it and is then clamped at
// 0. For example, with the end at 60 000 and t = 70 000, the start becomes 59 000 and the length 1
// 000.
void EditWorkingCopy::TypeStart(std::int64_t t) {
    const std::int64_t end = EndMs();
    if (t > end) t = end - 1000;
    if (t < 0) t = 0;
    startMs_ = t;
    lengthMs_ = end - t;
}

// Clamps to the title length. An end before the start becomes one second after it, capped at the
// title. For example, with start 30 000 and t = 10 000, the length becomes 1 000.
void EditWorkingCopy::TypeEnd(std::int64_t t) {
    if (t > titleMs_) t = titleMs_;
    if (t < startMs_) t = std::min(startMs_ + 1000, titleMs_);
    lengthMs_ = t - startMs_;
}

// Slider positions are fractions of `range`. For example, a 600 000 ms title with range 1000,
// start 250 and end 500 gives start 150 000 and length 150 000. A range of 0 or less changes
// nothing.
void EditWorkingCopy::SelectorMoved(int start, int end, int range) {
    if (range <= 0) return;
    const std::int64_t oldEnd = EndMs();
    startMs_ = std::int64_t(float(titleMs_) * (float(start) / float(range)));
    lengthMs_ = oldEnd - startMs_;
    lengthMs_ = std::int64_t(float(titleMs_) * (float(end) / float(range))) - startMs_;
}

// Edge 0 is left, 1 top, 2 right and 3 bottom. Each value is clamped so width and height stay at
// least 1, but not to the picture. Setting left to 800 with right at 720 gives 719. Returns
// whether the edge moved.
bool EditWorkingCopy::SetCropEdge(int edge, LONG value) {
    LONG* field = nullptr;
    switch (edge) {
    case 0: value = std::min(value, crop_.right - 1); field = &crop_.left; break;
    case 1: value = std::min(value, crop_.bottom - 1); field = &crop_.top; break;
    case 2: value = std::max(value, crop_.left + 1); field = &crop_.right; break;
    case 3: value = std::max(value, crop_.top + 1); field = &crop_.bottom; break;
    default: return false;
    }
    if (*field == value) return false;
    *field = value;
    return true;
}

// Scales tracker-area coordinates, relative to the area's origin, to source pixels, rounding half
// up. For example, area 360 x 240 with source 720 x 480 turns {4,0,356,240} into {8,0,712,480}. A
// zero area returns the current crop.
RECT EditWorkingCopy::TrackerToSource(const RECT& r, LONG areaWidth, LONG areaHeight) const {
    if (areaWidth <= 0 || areaHeight <= 0) return crop_;
    const float fx = float(width_) / float(areaWidth), fy = float(height_) / float(areaHeight);
    auto x = [fx](LONG v) { return LONG(float(v) * fx + 0.5f); };
    auto y = [fy](LONG v) { return LONG(float(v) * fy + 0.5f); };
    return RECT{x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

// The inverse of TrackerToSource. Any zero size gives the empty rectangle.
RECT EditWorkingCopy::SourceToTracker(const RECT& r, LONG areaWidth, LONG areaHeight) const {
    if (areaWidth <= 0 || areaHeight <= 0 || width_ <= 0 || height_ <= 0) return RECT{0, 0, 0, 0};
    const float fx = float(width_) / float(areaWidth), fy = float(height_) / float(areaHeight);
    auto x = [fx](LONG v) { return LONG(float(v) / fx + 0.5f); };
    auto y = [fy](LONG v) { return LONG(float(v) / fy + 0.5f); };
    return RECT{x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

// Trims equal margins from the top and bottom when `ratio` is wider than the frame, otherwise from
// the sides. Frame {0,0,400,300} with 16 : 9 gives a margin of 37 and {0,37,400,263}. A degenerate
// frame or ratio returns the frame.
RECT EditWorkingCopy::Fit(const RECT& frame, float ratio) {
    const LONG w = frame.right - frame.left, h = frame.bottom - frame.top;
    if (w <= 0 || h <= 0 || !(ratio > 0)) return frame;
    RECT r = frame;
    if (ratio > float(w) / float(h)) {
        const LONG m = (h - LONG(float(w) / ratio)) / 2;
        r.top += m;
        r.bottom -= m;
    } else {
        const LONG m = (w - LONG(ratio * float(h))) / 2;
        r.left += m;
        r.right -= m;
    }
    return r;
}

// The profile's shape first narrows the pane, and a fixed 16 : 9 or 4 : 3 aspect mode then narrows
// that frame again.
RECT EditWorkingCopy::ResultPlace(const RECT& pane, LONG profileWidth, LONG profileHeight) const {
    const RECT frame = profileWidth > 0 && profileHeight > 0
                           ? Fit(pane, float(profileWidth) / float(profileHeight))
                           : pane;
    switch (picture_.aspectMode) {
    case Aspect16x9: return Fit(frame, 1.7777778f);
    case Aspect4x3: return Fit(frame, 1.3333334f);
    default: return frame;
    }
}

RECT EditWorkingCopy::ResultPicture(const RECT& pane, LONG profileWidth, LONG profileHeight,
                                    LONG displayX, LONG displayY) const {
    const bool sized = profileWidth > 0 && profileHeight > 0;
    const float cropW = float(crop_.right - crop_.left), cropH = float(crop_.bottom - crop_.top);
    // Keeping the original shape uses the crop's displayed shape. For example, source 720 x 480
    // with display 16 : 9 and the whole crop gives 16/9.
    if (picture_.aspectMode == AspectKeepOriginal) {
        if (cropW <= 0 || cropH <= 0 || displayX <= 0 || displayY <= 0 || width_ <= 0 ||
            height_ <= 0)
            return ResultPlace(pane, profileWidth, profileHeight);
        // The crop's width and height on the display: pixels times the pixel shape.
        const float shown = (cropW * float(displayX) / float(width_)) /
                            (cropH * float(displayY) / float(height_));
        const RECT frame = sized ? Fit(pane, float(profileWidth) / float(profileHeight)) : pane;
        return Fit(frame, shown);
    }
    // Without a profile size, the crop's own pixel size serves as the frame shape.
    if (sized || cropW <= 0 || cropH <= 0) return ResultPlace(pane, profileWidth, profileHeight);
    return ResultPlace(pane, LONG(cropW), LONG(cropH));
}

void EditWorkingCopy::ResetTrim() {
    startMs_ = 0;
    lengthMs_ = titleMs_;
}

void EditWorkingCopy::ResetCrop() {
    picture_.aspectMode = AspectKeepOriginal;
    crop_ = RECT{0, 0, width_, height_};
}

void EditWorkingCopy::ResetEffect() {
    picture_.lumaGain = 128;
    picture_.saturation = 64;
    picture_.hue = 0;
}

// Trim and picture settings are copied first, then the crop fields are overwritten.
void EditWorkingCopy::Apply(ConvertTask& task) const {
    task.trimStartMs = double(startMs_);
    task.trimLengthMs = double(lengthMs_);
    task.picture = picture_;
    // The whole picture goes back as the empty crop: the picture settings are
    // shared by every title, and 720 x 480 written out would cut a PAL title.
    const bool whole = crop_.left <= 0 && crop_.top <= 0 && crop_.right >= width_ &&
                       crop_.bottom >= height_;
    const RECT crop = whole ? RECT{0, 0, 0, 0} : crop_;
    task.picture.cropLeft = crop.left;
    task.picture.cropTop = crop.top;
    task.picture.cropRight = crop.right;
    task.picture.cropBottom = crop.bottom;
}
