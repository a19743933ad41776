#include "demux/TitleTimeline.h"

#include <algorithm>
#include <cstdlib>

#include "platform/win/DebugTrace.h"

namespace {
constexpr REFERENCE_TIME kMs = 10000;
constexpr REFERENCE_TIME kSecond = 1000 * kMs;
// Neighbouring units meet exactly; a few milliseconds of rounding are still one run.
constexpr REFERENCE_TIME kRunTolerance = 40 * kMs;
// How far a stream's stamps may lie outside its unit's picture range: sound and subpictures
// are muxed ahead of or behind the pictures they go with.
constexpr REFERENCE_TIME kVideoMargin = 1 * kSecond;
constexpr REFERENCE_TIME kOtherMargin = 3 * kSecond;
// How far a sound stamp may stray from where its stream's rate puts it (one audio frame is
// 24 to 32 ms; a packet starts at the first frame that begins in it).
constexpr REFERENCE_TIME kAudioDrift = 150 * kMs;
// Timed packets that may disagree with a jump before the jump is given up as a damaged pack.
constexpr int kPendingLimit = 12;
// Without navigation packs, a jump this large between a stream's neighbouring stamps is closed.
constexpr REFERENCE_TIME kStreamJump = 5 * kSecond;
// A forward jump longer than this inside one cell is no lost stretch but a damaged pack.
constexpr REFERENCE_TIME kLongestLoss = 4 * 3600 * kSecond;
} // namespace

void TitleTimeline::Reset() {
    haveNav_ = false;
    nav_ = {};
    offset_ = 0;
    pending_ = false;
    pendingMisses_ = 0;
    tracks_.clear();
    reached_ = kNoTime;
}

void TitleTimeline::Clear() {
    Reset();
    joins_ = repairs_ = 0;
    std::lock_guard lock(lostLock_);
    lost_.clear();
}

bool TitleTimeline::Fits(REFERENCE_TIME raw, const Nav& nav, REFERENCE_TIME margin) const {
    return raw >= nav.start - margin && raw <= nav.end + margin;
}

void TitleTimeline::OnNavigation(REFERENCE_TIME start, REFERENCE_TIME end, int vob, int cell,
                                 bool dataLost) {
    Nav nav{start, end, vob, cell, dataLost};
    if (end < start || end - start > 10 * kSecond) {
        DebugTrace("timeline: navigation pack %lld..%lld ignored (damaged)\n", (long long)start,
                   (long long)end);
        return;
    }
    if (!haveNav_) {
        // The first unit of a pass: its stamps are the clock (a pass that starts inside a
        // later cell of a joined title keeps that cell's own stamps).
        haveNav_ = true;
        tracks_.clear();
        nav_ = nav;
        return;
    }
    if (std::llabs(start - nav_.end) <= kRunTolerance) {
        pending_ = false;
        Accept(nav, false);
        return;
    }
    // A jump: believed once a stamp agrees with this pack rather than with the run so far.
    pending_ = true;
    pendingNav_ = nav;
    pendingMisses_ = 0;
}

void TitleTimeline::Accept(const Nav& nav, bool jumped) {
    if (jumped) {
        const bool sameCell = nav.vob == nav_.vob && nav.cell == nav_.cell;
        const REFERENCE_TIME gap = nav.start - nav_.end;
        if ((sameCell || nav.dataLost) && gap > 0 && gap < kLongestLoss) {
            // Data is missing inside a cell: its time stays as a gap, so pictures and sound
            // after it keep their places.
            AddLost(nav_.end + offset_, gap);
        } else {
            // A new cell whose stamps do not run on: it starts where the previous one's
            // pictures end.
            // (The unit's range is the best measure there is: DVD video carries a stamp only
            // on the first picture of each group.)
            offset_ += nav_.end - nav.start;
            ++joins_;
            DebugTrace("timeline: cell %d/%d joined at %lld (offset %lld)\n", nav.vob, nav.cell,
                       (long long)(nav_.end + offset_ - (nav_.end - nav.start)),
                       (long long)offset_);
        }
        // Every stream starts afresh: its own stamps place it in the new run.
        for (auto& [id, t] : tracks_)
            t = Track{kNoTime, 0, t.ticksPerByte, 0};
    }
    nav_ = nav;
}

void TitleTimeline::AddLost(REFERENCE_TIME start, REFERENCE_TIME length, bool fromSkip) {
    DebugTrace("timeline: %lld ms lost at %lld ms\n", (long long)(length / kMs),
               (long long)(start / kMs));
    std::lock_guard lock(lostLock_);
    lost_.push_back({{start, length}, fromSkip});
}

REFERENCE_TIME TitleTimeline::Repair(Track& t, Kind kind) {
    ++repairs_;
    if (kind == Kind::Audio && t.last != kNoTime && t.ticksPerByte > 0)
        return t.last + REFERENCE_TIME(double(t.bytesSince) * t.ticksPerByte);
    return kNoTime;
}

REFERENCE_TIME TitleTimeline::Map(std::uint32_t track, Kind kind, REFERENCE_TIME pts,
                                  std::int64_t bytes) {
    if (!haveNav_) {
        // No cell structure to go by (no navigation packs yet, or none at all): a stream whose
        // stamps jump by more than kStreamJump goes on from its previous stamp.
        Track& t = tracks_[track];
        REFERENCE_TIME out = pts + t.ownOffset;
        if (kind != Kind::Subpicture && t.last != kNoTime && std::llabs(out - t.last) > kStreamJump) {
            t.ownOffset = t.last - pts;
            out = t.last;
        }
        t.last = out;
        reached_ = reached_ == kNoTime ? out : std::max(reached_, out);
        return out;
    }
    const REFERENCE_TIME margin = kind == Kind::Video ? kVideoMargin : kOtherMargin;
    if (pending_) {
        if (Fits(pts, pendingNav_, margin)) {
            pending_ = false;
            Accept(pendingNav_, true);
        } else if (Fits(pts, nav_, margin) || ++pendingMisses_ > kPendingLimit) {
            // The run goes on: the pack was damaged. Its length still moves the window on.
            if (pendingMisses_ > kPendingLimit || kind == Kind::Video) {
                const REFERENCE_TIME span = pendingNav_.end - pendingNav_.start;
                DebugTrace("timeline: navigation pack at %lld not followed, taken as damaged\n",
                           (long long)pendingNav_.start);
                pending_ = false;
                nav_.start = nav_.end;
                nav_.end += span;
            }
        }
    }
    Track& t = tracks_[track];
    REFERENCE_TIME out = kNoTime;
    if (!Fits(pts, nav_, margin)) {
        out = Repair(t, kind);
        DebugTrace("timeline: stamp %lld of track %x outside its unit %lld..%lld, repaired\n",
                   (long long)pts, track, (long long)nav_.start, (long long)nav_.end);
    } else {
        out = pts + offset_;
        if (kind == Kind::Audio && t.last != kNoTime && t.ticksPerByte > 0) {
            const REFERENCE_TIME predicted =
                t.last + REFERENCE_TIME(double(t.bytesSince) * t.ticksPerByte);
            if (std::llabs(out - predicted) > kAudioDrift) {
                DebugTrace("timeline: sound stamp %lld of track %x, expected %lld, repaired\n",
                           (long long)out, track, (long long)predicted);
                ++repairs_;
                out = predicted;
            }
        }
    }
    if (out == kNoTime) {
        t.bytesSince += bytes;
        return kNoTime;
    }
    if (kind == Kind::Audio && t.last != kNoTime && t.bytesSince > 0 && out > t.last) {
        const double rate = double(out - t.last) / double(t.bytesSince);
        t.ticksPerByte = t.ticksPerByte > 0 ? t.ticksPerByte * 0.75 + rate * 0.25 : rate;
    }
    t.last = out;
    t.bytesSince = bytes;
    reached_ = reached_ == kNoTime ? out : std::max(reached_, out);
    return out;
}

void TitleTimeline::NoteUntimed(std::uint32_t track, std::int64_t bytes) {
    auto it = tracks_.find(track);
    if (it != tracks_.end()) it->second.bytesSince += bytes;
}

void TitleTimeline::NoteEnd(REFERENCE_TIME reached, REFERENCE_TIME end, REFERENCE_TIME slack) {
    if (reached == kNoTime || end - reached <= slack) return;
    AddLost(reached, end - reached);
}

std::vector<TitleTimeline::Stretch> TitleTimeline::Lost() const {
    std::vector<Loss> all;
    {
        std::lock_guard lock(lostLock_);
        all = lost_;
    }
    auto end = [](const Stretch& s) { return s.start + s.length; };
    // Gaps the stamps show are placed exactly; a skipped range near one is that same loss.
    std::vector<Stretch> out;
    for (const Loss& l : all)
        if (!l.fromSkip) out.push_back(l.stretch);
    for (const Loss& l : all) {
        if (!l.fromSkip) continue;
        bool absorbed = false;
        for (Stretch& s : out)
            if (l.stretch.start <= end(s) + kSecond && end(l.stretch) >= s.start - kSecond) {
                absorbed = true;
                break;
            }
        if (!absorbed) out.push_back(l.stretch);
    }
    std::sort(out.begin(), out.end(),
              [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    std::vector<Stretch> merged;
    for (const Stretch& s : out) {
        if (!merged.empty() && s.start <= end(merged.back())) {
            merged.back().length = std::max(end(merged.back()), end(s)) - merged.back().start;
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}
