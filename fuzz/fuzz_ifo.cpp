// Fuzz target: the two information-file parsers (VIDEO_TS.IFO and VTS_nn_0.IFO) on arbitrary
// bytes. The first byte chooses the parser; the rest is the file. Every table the parsers
// accept is walked, so a count that outgrew its bytes shows up under the sanitizers.
#include <cstddef>
#include <cstdint>

#include "platform/dvd/DvdIfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    volatile long sum = 0;
    if (data[0] & 1) {
        DvdVmgIfo vmg;
        if (ParseVmgIfo(data + 1, size - 1, vmg))
            for (const DvdIfoTitle& t : vmg.titles) sum = sum + t.chapters + t.titleSet + t.vtsTitle;
    } else {
        DvdVtsIfo vts;
        if (ParseVtsIfo(data + 1, size - 1, vts)) {
            for (const auto& title : vts.titles)
                for (const DvdIfoPart& p : title) sum = sum + p.pgcn + p.pgn;
            for (const DvdIfoPgc& pgc : vts.pgcs) {
                for (int first : pgc.programMap) sum = sum + first;
                for (const DvdIfoCell& c : pgc.cells) sum = sum + c.firstSector + c.lastSector;
            }
        }
    }
    return 0;
}
