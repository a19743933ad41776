// TitleTimeline: turns the time stamps of a DVD title's packets into one continuous title
// clock. It is the one place that handles time stamps which do not run on:
//
// - a cell whose time stamps restart (a title joined from separately made pieces) is placed
//   right after the previous cell's pictures; every stream of the cell keeps its own place
//   relative to those pictures, so sound that starts late or ends early leaves a gap;
// - data lost inside a cell (a stretch that could not be read) leaves its time as a gap, and
//   the gap is recorded as a lost stretch;
// - a time stamp that breaks its stream's continuity without the cell structure explaining it
//   (a damaged byte) is repaired: sound from its stream's rate and previous packet, pictures
//   and subpictures lose the stamp (their decoder counts on from the previous one). It never
//   cuts, shifts or ends the output.
//
// The cell structure comes from the navigation packs (private stream 2) every DVD video object
// unit starts with: the presentation range of the unit's pictures and its VOB and cell ids. A
// jump is only believed once the next time stamp agrees with the pack, so one damaged pack
// moves nothing. Streams without navigation packs pass unchanged.
//
// Threads: the demultiplexer's worker thread only, except Lost(), which copies under a lock.
// Times: 100 ns, on the clock of the title's first cell (the stamps as the parser gives them).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/dshow/DshowTypes.h"

class TitleTimeline {
public:
    enum class Kind { Video, Audio, Subpicture };
    static constexpr REFERENCE_TIME kNoTime = INT64_MIN;

    // A stretch of the title whose data was lost: start and length on the title clock.
    struct Stretch {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME length = 0;
    };

    // Forgets everything but the lost stretches: a new pass (a seek) starts.
    void Reset();
    // Forgets the lost stretches too (a new title).
    void Clear();

    // A navigation pack: the pictures of the unit that follows are presented from `start` to
    // `end` (raw stamps, 100 ns); `vob` and `cell` are the ids the pack gives. `dataLost`: the
    // reader met unreadable or unparseable data since the previous pack, so a forward jump here
    // is lost data even where a new cell begins.
    void OnNavigation(REFERENCE_TIME start, REFERENCE_TIME end, int vob, int cell,
                      bool dataLost = false);

    // The title-clock stamp of a packet of `track` carrying raw stamp `pts` and `bytes` of
    // payload; kNoTime when the stamp lies and the packet is better left without one.
    REFERENCE_TIME Map(std::uint32_t track, Kind kind, REFERENCE_TIME pts, std::int64_t bytes);
    // A packet without a stamp: counted for the rate of its stream.
    void NoteUntimed(std::uint32_t track, std::int64_t bytes);

    // The data ended at title-clock time `reached`, short of `end` (the title's declared end
    // on the same clock): the rest is lost when more than `slack` is missing.
    void NoteEnd(REFERENCE_TIME reached, REFERENCE_TIME end, REFERENCE_TIME slack);
    // The source skipped unreadable data at about title-clock time `at`, worth `length`.
    void NoteSkipped(REFERENCE_TIME at, REFERENCE_TIME length) { AddLost(at, length, true); }
    // The largest title-clock stamp handed out since the last Reset (kNoTime: none).
    REFERENCE_TIME Reached() const { return reached_; }

    // The lost stretches in title order. A skipped range less than a second from a gap the
    // stamps show is the same loss and merged into it; stretches that overlap are merged.
    std::vector<Stretch> Lost() const;
    int Joins() const { return joins_; }
    int Repairs() const { return repairs_; }

private:
    struct Track {
        REFERENCE_TIME last = kNoTime; // title clock of the last timed packet
        std::int64_t bytesSince = 0;   // payload since that packet (it included)
        double ticksPerByte = 0;       // the stream's rate, 0 unknown
        REFERENCE_TIME ownOffset = 0;  // without navigation packs: the stream's own shift
    };
    struct Nav {
        REFERENCE_TIME start = 0, end = 0;
        int vob = 0, cell = 0;
        bool dataLost = false;
    };

    bool Fits(REFERENCE_TIME raw, const Nav& nav, REFERENCE_TIME margin) const;
    void Accept(const Nav& nav, bool jumped);
    void AddLost(REFERENCE_TIME start, REFERENCE_TIME length, bool fromSkip = false);
    REFERENCE_TIME Repair(Track& t, Kind kind);

    bool haveNav_ = false;
    Nav nav_;                 // the unit being read (raw stamps)
    REFERENCE_TIME offset_ = 0; // raw stamp + offset = title clock

    bool pending_ = false;    // a jump waiting for a stamp that confirms it
    Nav pendingNav_;
    int pendingMisses_ = 0;
    std::map<std::uint32_t, Track> tracks_;
    REFERENCE_TIME reached_ = kNoTime;
    int joins_ = 0, repairs_ = 0;

    mutable std::mutex lostLock_;
    struct Loss {
        Stretch stretch;
        bool fromSkip; // placed from the reader's skipped bytes (approximate)
    };
    // -- protected by lostLock_
    std::vector<Loss> lost_;
};
