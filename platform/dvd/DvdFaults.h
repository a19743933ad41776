// DvdFaultPlan: faults a disc can be told to show, so tests and benchmarks can read authored
// discs as a damaged disc in a real drive would be read: read errors at chosen sectors, slow
// failing sectors, short reads, and a disc taken out midway.
//
// Sectors count from the start of the title (title-relative, 2048 bytes each), whichever area
// is selected, so a plan names the same data for a whole title and for one of its chapters.
// Threads: set it before reading; DvdSetFaultPlan takes the disc's own lock.
#pragma once

#include <cstdint>
#include <set>

#include "platform/dvd/LibDvd.h"

struct DvdFaultPlan {
    int title = 0;                      // the title whose sectors fail (0-based)
    std::set<std::uint64_t> badSectors; // title-relative sectors that never read
    int slowMs = 0;                     // a failing read takes this long first (a drive's retries)
    bool shortReads = false;            // at most one sector per read
    std::int64_t removeAfterReads = -1; // >= 0: after this many reads every read fails
};

// Gives the disc behind `handle` a fault plan (replacing any earlier one); false for an
// unknown handle.
//   DvdFaultPlan plan; plan.badSectors = {100, 2000}; DvdSetFaultPlan(h, plan);
bool DvdSetFaultPlan(DvdHandle handle, const DvdFaultPlan& plan);
// Takes the plan away: the disc reads as it is again.
void DvdClearFaultPlan(DvdHandle handle);
