/*
 * Opens a DVD through libdvdread and turns its information files into a description of its titles,
 * plus a layout holding the runs of video-file sectors for each chapter of each title. Open
 * normalises the path, refuses images too small or shorter than their ISO 9660 volume, and calls
 * Describe. Describe parses VIDEO_TS and each title set once, and records damage for titles that
 * cannot be read or that lie past the end of their video files. SetArea picks a title and a
 * starting chapter and opens that set's video files, and SetStopPos may end the area earlier. Read
 * and Seek then move pos_, a sector offset into the runs that BuildArea laid out. An optional
 * fault plan makes FaultFree shorten or fail reads at chosen sectors.
 */
#include "platform/dvd/DvdDisc.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <thread>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <dvdread/dvd_reader.h>
}

#include "platform/dvd/DvdFaults.h"
#include "platform/dvd/DvdIfo.h"
#include "platform/win/DebugTrace.h"

namespace {

// libdvdread's log lines (they carry no newline) into the debug trace.
void DvdReadLog(void*, dvd_logger_level_t level, const char* format, va_list args) {
    // Returns before formatting, so nothing is built when tracing is off; vsnprintf cuts longer
    // lines at 1023 characters and still ends the buffer with a terminator.
    if (!DebugTraceEnabled()) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    static const char* const names[] = {"info", "error", "warning", "debug"};
    // The unsigned cast sends negative levels to "?" as well as levels past the end of the table.
    const char* name = unsigned(level) < 4 ? names[level] : "?";
    DebugTrace("libdvdread %s: %s\n", name, line);
}

// Passed to DVDOpen2 so that libdvdread's messages reach DvdReadLog.
const dvd_logger_cb kLogger = {DvdReadLog};

// Two binary-coded decimal digits: 0x59 gives 5 * 10 + 9 = 59.
int Bcd(std::uint8_t v) {
    return (v >> 4) * 10 + (v & 0x0F);
}

// Two letters, lowered ("EN" -> "en"); anything else (unset, garbage) is no language.
std::int32_t LanguageCode(std::uint16_t code) {
    // Adding 32 lowers an ASCII capital. The result packs the two letters high byte first, so
    // 'E','N' (0x454E) becomes 0x656E.
    auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    int first = lower(code >> 8), second = lower(code & 0xFF);
    // Callers take 0 as no language, so any byte outside a-z after lowering yields 0. That
    // includes an unset code.
    if (first < 'a' || first > 'z' || second < 'a' || second > 'z') return 0;
    return first << 8 | second;
}

// The whole of an information file (title set 0 = VIDEO_TS) or of its backup, read through
// libdvdread (which knows folders, images and devices); empty when it cannot be read.
std::vector<std::uint8_t> ReadInfoFile(dvd_reader_t* dvd, int titleSet, bool backup) {
    std::vector<std::uint8_t> bytes;
    dvd_file_t* file =
        DVDOpenFile(dvd, titleSet, backup ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE);
    if (!file) return bytes;
    // DVDFileSize counts blocks of kDvdSectorSize bytes. A size of zero, a negative size or a size
    // over kMaxBlocks leaves the vector empty.
    ssize_t blocks = DVDFileSize(file);
    constexpr ssize_t kMaxBlocks = 8192; // 16 MiB: far above any real IFO
    if (blocks > 0 && blocks <= kMaxBlocks) {
        bytes.resize(std::size_t(blocks) * kDvdSectorSize);
        ssize_t got = DVDReadBytes(file, bytes.data(), bytes.size());
        // A failed read (got <= 0) empties the vector, so callers treat it like a missing file; a
        // short read keeps only the bytes that came.
        bytes.resize(got > 0 ? std::size_t(got) : 0);
    }
    DVDCloseFile(file);
    return bytes;
}

// Audio and subpicture streams of a title: from the title set's attributes, present where the
// PGC's stream control says so, numbered by the physical stream number the control gives.
void DescribeStreams(const DvdVtsIfo& vts, const DvdIfoPgc& pgc, DvdTitleInfo& info) {
    // An entry with its top bit set marks an available stream. When no entry has that bit, the
    // control table is taken as absent, and every attribute entry is listed with its own index as
    // its stream number.
    bool anyAudioControl = false;
    for (std::uint16_t control : pgc.audioControl)
        anyAudioControl |= (control & 0x8000) != 0;
    for (std::size_t i = 0; i < vts.audio.size() && info.audioCount < kDvdMaxStreams; ++i) {
        int n = int(i);
        if (anyAudioControl) {
            if (!(pgc.audioControl[i] & 0x8000)) continue;
            // Bits 8-10 of the control give the physical number: control 0x8200 gives n = 2.
            n = (pgc.audioControl[i] >> 8) & 7;
        }
        const DvdIfoAudio& attr = vts.audio[i];
        std::int32_t id, format;
        switch (attr.format) {
        // For n = 2 the ids come out as AC3 0xBD82, MPEG 0xC200, LPCM 0xBDA2 and DTS 0xBD8A.
        case 0:
            id = 0xBD80 + n, format = kDvdAudioAc3;
            break;
        case 2:
            id = 0xC000 + (n << 8), format = kDvdAudioMpeg1;
            break;
        case 3:
            id = 0xC000 + (n << 8), format = kDvdAudioMpeg2;
            break;
        case 4:
            id = 0xBDA0 + n, format = kDvdAudioLpcm;
            break;
        case 6:
            id = 0xBD88 + n, format = kDvdAudioDts;
            break;
        default: // SDDS and reserved codes: no stream id is defined for them
            DebugTrace("libDvd: audio stream %zu has format %d, left out\n", i, attr.format);
            continue;
        }
        // Slots fill in the order of the attribute table, so a slot k may differ from both i and
        // n. The loop stops once kDvdMaxStreams streams are listed.
        int k = info.audioCount++;
        info.audioIds[k] = id;
        info.audioFormats[k] = format;
        // A language is taken only when the language type is 1; any other type leaves 0.
        info.audioLanguages[k] = attr.langType == 1 ? LanguageCode(attr.lang) : 0;
        info.audioChannels[k] = attr.channels;
    }

    // Which of the four numbers of a subpicture control applies: 4:3 pictures use the first,
    // 16:9 pictures the "wide" one.
    bool wide = vts.aspect == 3;
    // Same rule as for audio, with bit 31 marking a subpicture stream as present.
    bool anySubpControl = false;
    for (std::uint32_t control : pgc.subpictureControl)
        anySubpControl |= (control & 0x80000000u) != 0;
    for (std::size_t i = 0; i < vts.subpictures.size() && info.subtitleCount < kDvdMaxStreams;
         ++i) {
        int n = int(i);
        if (anySubpControl) {
            std::uint32_t control = pgc.subpictureControl[i];
            if (!(control & 0x80000000u)) continue;
            // Bits 24-28 hold the 4:3 number and bits 16-20 the wide one. Control 0x82030000 gives
            // n = 2 on a 4:3 set and n = 3 on a 16:9 set.
            n = wide ? (control >> 16) & 0x1F : (control >> 24) & 0x1F;
        }
        const DvdIfoSubpicture& attr = vts.subpictures[i];
        int k = info.subtitleCount++;
        // Subpicture n gets id 0xBD20 + n, so n = 3 gives 0xBD23.
        info.subtitleIds[k] = 0xBD20 + n;
        info.subtitleLanguages[k] = attr.langType == 1 ? LanguageCode(attr.lang) : 0;
    }
}

// Parses an information file, falling back to its backup as players do.
template <typename Ifo, typename Parse>
bool ReadIfo(dvd_reader_t* dvd, int titleSet, Ifo& ifo, Parse parse) {
    // The IFO is tried first, then the BUP. A file that is empty, cannot be read or is refused by
    // parse falls through to the next one, and the trace names each one that failed.
    for (bool backup : {false, true}) {
        std::vector<std::uint8_t> bytes = ReadInfoFile(dvd, titleSet, backup);
        if (!bytes.empty() && parse(bytes.data(), bytes.size(), ifo)) return true;
        DebugTrace("libDvd: %s of title set %d cannot be used\n", backup ? "BUP" : "IFO", titleSet);
    }
    return false;
}

// An ISO 9660 image must hold the whole volume its primary descriptor declares; a cut image
// would open and list its titles, then fail in the middle of a conversion.
bool ImageIsWhole(const char* path, std::uint64_t fileSize) {
    // Every failure to open or read returns true, so an image is refused only when its own
    // descriptor proves it short.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true; // libdvdread reports it
    std::uint8_t pvd[2048];
    // Under ISO 9660 the primary volume descriptor sits at sector 16 of 2048 bytes and starts with
    // type 1 and the identifier CD001.
    ssize_t got = ::pread(fd, pvd, sizeof pvd, 16 * 2048);
    ::close(fd);
    if (got != ssize_t(sizeof pvd) || pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0)
        return true; // not ISO 9660 (a bare UDF image): nothing to compare
    // The volume space size (little-endian, bytes 80-83) times the logical block size (bytes
    // 128-129) is the declared length. For example, 2,000,000 blocks of 2048 bytes need
    // 4,096,000,000 bytes. The top byte is widened to 64 bits before its shift so the sum does not
    // overflow int.
    std::uint64_t blocks = pvd[80] | pvd[81] << 8 | pvd[82] << 16 | std::uint64_t(pvd[83]) << 24;
    std::uint64_t blockSize = pvd[128] | pvd[129] << 8;
    // A zero block size would let any file pass, so it is read as 2048.
    if (blockSize == 0) blockSize = 2048;
    return fileSize >= blocks * blockSize;
}

} // namespace

double DvdPlaybackTimeMs(std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                         std::uint8_t frameU) {
    std::int64_t seconds = Bcd(hour) * 3600LL + Bcd(minute) * 60 + Bcd(second);
    int frames = Bcd(frameU & 0x3F);
    // The top two bits of the frame byte pick the rate and the low six bits hold the BCD frame
    // count. For 00:01:00 frame 15, 25 fps gives 60,000 + 15 * 40 = 60,600 ms, and 30 fps gives
    // (60 * 30 + 15) * 1001 / 30 = 60,560.5 ms.
    switch (frameU >> 6) {
    case 1: // 25 fps
        return double(seconds) * 1000.0 + frames * 40.0;
    case 3: // 29.97 fps, counted at a nominal 30
        return double(seconds * 30 + frames) * 1001.0 / 30.0;
    default: // no valid rate: whole seconds only
        return double(seconds) * 1000.0;
    }
}

// Maps the path a user gives to the disc root: a disc file maps to its folder, and a VIDEO_TS
// folder maps to its parent. A path that cannot be stat-ed, or that matches neither case, comes
// back unchanged.
std::string DvdNormalisePath(const std::string& path) {
    struct stat st;
    std::string p = path;
    // Trailing slashes are dropped, so "/media/disc/VIDEO_TS/" has the base VIDEO_TS; a lone "/"
    // stays as it is.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::size_t slash = p.rfind('/');
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    // A name with no slash has the parent ".", and a name directly under the root has the parent
    // "/".
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    if (stat(p.c_str(), &st) != 0) return path;
    if (S_ISREG(st.st_mode)) {
        // One of the disc's own files (VIDEO_TS.IFO, VTS_01_1.VOB, ...) stands for its folder.
        std::size_t dot = base.rfind('.');
        std::string ext = dot == std::string::npos ? "" : base.substr(dot);
        bool discFile = strcasecmp(ext.c_str(), ".IFO") == 0 ||
                        strcasecmp(ext.c_str(), ".BUP") == 0 ||
                        strcasecmp(ext.c_str(), ".VOB") == 0;
        // The recursion takes ".../VIDEO_TS/VTS_01_1.VOB" to its VIDEO_TS folder and from there to
        // that folder's parent; the extensions are compared without regard to case.
        return discFile ? DvdNormalisePath(parent) : path;
    }
    // Compared without regard to case, so a folder named "video_ts" is stepped over too.
    if (S_ISDIR(st.st_mode) && strcasecmp(base.c_str(), "VIDEO_TS") == 0) return parent;
    return path;
}

std::unique_ptr<CDvdDisc> CDvdDisc::Open(const char* path) {
    if (!path || !*path) {
        DebugTrace("libDvd: open: empty path\n");
        return nullptr;
    }
    std::string where = DvdNormalisePath(path);
    struct stat st;
    if (stat(where.c_str(), &st) != 0) {
        DebugTrace("libDvd: open: %s: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    // The smallest regular file accepted is 32 sectors of 2048 bytes, 65,536 bytes. Folders and
    // devices skip both image checks.
    if (S_ISREG(st.st_mode) && st.st_size < 2048 * 32) {
        // Not even the volume descriptors of an image fit: libdvdread would only fail later.
        DebugTrace("libDvd: open: %s: file too small for a disc image\n", path);
        return nullptr;
    }
    if (S_ISREG(st.st_mode) && !ImageIsWhole(where.c_str(), std::uint64_t(st.st_size))) {
        DebugTrace("libDvd: open: %s: the image is shorter than its volume\n", path);
        return nullptr;
    }
    std::unique_ptr<CDvdDisc> disc(new CDvdDisc);
    // Opened on the normalised path. Each early return from here on destroys the partly built
    // disc, and its destructor closes whatever reader it holds.
    disc->dvd_ = DVDOpen2(nullptr, &kLogger, where.c_str());
    if (!disc->dvd_) {
        DebugTrace("libDvd: open: %s: libdvdread cannot open it\n", where.c_str());
        return nullptr;
    }
    // Describe fails only when VIDEO_TS cannot be used or no title has a chapter.
    if (!disc->Describe()) return nullptr;
    return disc;
}

// The open video file is closed before the reader it came from.
CDvdDisc::~CDvdDisc() {
    if (vob_) DVDCloseFile(vob_);
    if (dvd_) DVDClose(dvd_);
}

bool CDvdDisc::Describe() {
    DvdVmgIfo vmg;
    if (!ReadIfo(dvd_, 0, vmg, ParseVmgIfo)) {
        DebugTrace("libDvd: open: neither VIDEO_TS.IFO nor VIDEO_TS.BUP can be used\n");
        return false;
    }
    // The description is zeroed whole, so unused title, chapter and stream slots read as 0.
    info_ = std::make_unique<DvdDiscInfo>();
    std::memset(info_.get(), 0, sizeof(DvdDiscInfo));
    int count = int(vmg.titles.size());
    if (count > kDvdMaxTitles) {
        DebugTrace("libDvd: the disc has %d titles, the first %d are listed\n", count,
                   kDvdMaxTitles);
        count = kDvdMaxTitles;
    }
    info_->titleCount = count;
    // layout_ gets one entry per listed title, so its indices match info_->titles even for titles
    // that are skipped below.
    layout_.assign(count, {});

    // Each title set is read lazily and at most once. state[set] records whether its parse worked,
    // so titles sharing a set reuse the parse, and a set that failed is not tried again. Index 0
    // is unused.
    std::vector<DvdVtsIfo> sets(vmg.titleSets + 1);
    std::vector<int> state(vmg.titleSets + 1, 0); // 0 not tried, 1 parsed, -1 unusable
    int described = 0;
    for (int t = 0; t < count; ++t) {
        const DvdIfoTitle& entry = vmg.titles[t];
        DvdTitleInfo& info = info_->titles[t];
        TitleLayout& layout = layout_[t];
        int set = entry.titleSet;
        // A title skipped here keeps its zeroed description and a layout with no chapters.
        if (set < 1 || set > vmg.titleSets) {
            DebugTrace("libDvd: title %d names title set %d of %d\n", t, set, vmg.titleSets);
            continue;
        }
        // A title the disc declares stays in the description even when it cannot be read;
        // its damage says why.
        layout.damage.titleSet = set;
        if (state[set] == 0) state[set] = ReadIfo(dvd_, set, sets[set], ParseVtsIfo) ? 1 : -1;
        if (state[set] < 0) {
            layout.damage.state = kDvdTitleUnreadable;
            continue;
        }
        const DvdVtsIfo& vts = sets[set];
        if (entry.vtsTitle < 1 || entry.vtsTitle > int(vts.titles.size())) {
            DebugTrace("libDvd: title %d names missing title %d of title set %d\n", t,
                       entry.vtsTitle, set);
            layout.damage.state = kDvdTitleUnreadable;
            continue;
        }
        const std::vector<DvdIfoPart>& parts = vts.titles[entry.vtsTitle - 1];
        int chapters = int(parts.size());
        // The VMG's chapter count can only narrow the part table: 12 parts with 10 declared gives
        // 10, and a declared 0 keeps all 12.
        if (entry.chapters > 0) chapters = std::min(chapters, entry.chapters);
        if (chapters > kDvdMaxChapters) // all are read; the description holds the first 64
            DebugTrace("libDvd: title %d has %d chapters, the first %d are listed\n", t, chapters,
                       kDvdMaxChapters);

        layout.titleSet = set;
        layout.video = VideoOf(vts);
        // The duration adds each PGC's playback time once, however many chapters point into that
        // PGC.
        std::set<int> pgcsTimed;
        const DvdIfoPgc* firstPgc = nullptr;
        double durationMs = 0;
        for (int c = 0; c < chapters; ++c) {
            int pgcn = parts[c].pgcn, pgn = parts[c].pgn;
            const DvdIfoPgc* pgc =
                pgcn >= 1 && pgcn <= int(vts.pgcs.size()) ? &vts.pgcs[pgcn - 1] : nullptr;
            if (!pgc || !pgc->valid || pgn < 1 || pgn > int(pgc->programMap.size())) {
                DebugTrace("libDvd: title %d chapter %d names a missing program\n", t, c);
                // A bad entry ends the title there; the chapters laid out before it stay.
                break;
            }
            if (!firstPgc) firstPgc = pgc;
            if (pgcsTimed.insert(pgcn).second) {
                const std::uint8_t* tm = pgc->playbackTime;
                durationMs += DvdPlaybackTimeMs(tm[0], tm[1], tm[2], tm[3]);
            }
            // The chapter runs to the next chapter's first cell when that one follows in the
            // same PGC, else to the end of the PGC.
            int firstCell = pgc->programMap[pgn - 1];
            // With program map {1,4,9} and 12 cells, a chapter at program 1 followed by program 2
            // of the same PGC covers cells 1-3, while a chapter at program 3 runs to cell 12.
            int lastCell = int(pgc->cells.size());
            if (c + 1 < chapters && parts[c + 1].pgcn == pgcn && parts[c + 1].pgn > pgn &&
                parts[c + 1].pgn <= int(pgc->programMap.size()))
                lastCell = pgc->programMap[parts[c + 1].pgn - 1] - 1;
            std::vector<DvdSectorRange> cells;
            std::uint64_t sectors = 0;
            for (int cell = firstCell; cell <= lastCell; ++cell) {
                const DvdIfoCell& cp = pgc->cells[cell - 1];
                // Within a block of type 1, only cells of block mode 1 are kept; the other cells
                // of the block are skipped as other angles.
                if (cp.blockType == 1 && cp.blockMode != 1) continue; // another angle
                if (cp.lastSector < cp.firstSector) {
                    DebugTrace("libDvd: title %d cell %d has no sectors\n", t, cell);
                    continue;
                }
                DvdSectorRange range{cp.firstSector, cp.lastSector};
                // Adjacent runs merge: 100-199 followed by 200-299 becomes the single run 100-299.
                if (!cells.empty() && cells.back().last + 1 == range.first)
                    cells.back().last = range.last; // contiguous: one run
                else
                    cells.push_back(range);
                sectors += range.Count();
            }
            layout.chapters.push_back(std::move(cells));
            // Past 64 chapters the last entry takes in the rest, so the entries still add up
            // to the whole title (the DVD source takes that sum as the title's length).
            std::uint32_t& slot = info.chapterSectors[std::min(c, kDvdMaxChapters - 1)];
            // The sum stops at UINT32_MAX instead of wrapping. Chapter 70 (index 69), for example,
            // adds into slot 63.
            slot = std::uint32_t(std::min<std::uint64_t>(slot + sectors, UINT32_MAX));
        }
        // The count covers only the chapters actually laid out, so a title ended early by a bad
        // program reports fewer.
        info.chapterCount = std::min(int(layout.chapters.size()), kDvdMaxChapters);
        info.durationMs = durationMs;
        layout.damage.declaredMs = durationMs;
        // The check uses the largest last sector + 1 over all of the title's runs, so it must come
        // after every chapter is laid out.
        if (!TitleSetHolds(set, layout)) {
            DebugTrace("libDvd: title %d lies past the end of VTS_%02d's video files\n", t, set);
            MarkCut(t, layout, FileSectors(set));
        }
        if (firstPgc) {
            // Streams and palette are taken only from the PGC of the first chapter.
            DescribeStreams(vts, *firstPgc, info);
            // A table of sixteen zeros is no table: the authoring tool left it out.
            std::copy(std::begin(firstPgc->palette), std::end(firstPgc->palette), layout.palette);
            // With hasPalette false, Palette() reports that the title has no palette.
            layout.hasPalette = std::any_of(std::begin(layout.palette), std::end(layout.palette),
                                            [](std::uint32_t c) { return c != 0; });
        }
        // Only titles with at least one chapter count towards the disc opening.
        if (info.chapterCount > 0) ++described;
    }
    if (described == 0) {
        DebugTrace("libDvd: open: no title of the disc can be read\n");
        return false;
    }
    return true;
}

// The size of a title set's video files, in sectors. It is 0 when they cannot be opened or report
// no size, and MarkCut then counts every sector as missing.
std::uint64_t CDvdDisc::FileSectors(int titleSet) {
    dvd_file_t* vob = DVDOpenFile(dvd_, titleSet, DVD_READ_TITLE_VOBS);
    if (!vob) return 0;
    ssize_t size = DVDFileSize(vob);
    DVDCloseFile(vob);
    return size > 0 ? std::uint64_t(size) : 0;
}

// The title's sectors that lie inside the files, in title order, give the readable share of
// its length (the pictures' bit rate is about even, so sectors stand for time).
void CDvdDisc::MarkCut(int title, TitleLayout& layout, std::uint64_t fileSectors) {
    std::uint64_t total = 0, readable = 0;
    // The runs are walked in title order, and the first run that reaches the end of the file adds
    // only its part inside and ends the readable share. Runs 0-999 and 1000-1999 with 1500 file
    // sectors give 1500 readable of 2000, so readableMs is 75% of declaredMs.
    bool ended = false;
    for (const auto& chapter : layout.chapters)
        for (const DvdSectorRange& r : chapter) {
            total += r.Count();
            if (ended) continue;
            if (r.last < fileSectors) {
                readable += r.Count();
            } else {
                if (r.first < fileSectors) readable += fileSectors - r.first;
                ended = true;
            }
        }
    layout.damage.state = kDvdTitleCut;
    // A title with no sectors at all gets a readable time of 0.
    layout.damage.readableMs =
        total > 0 ? layout.damage.declaredMs * double(readable) / double(total) : 0;
    DebugTrace("libDvd: title %d: %llu of %llu sectors present (%.1f of %.1f s)\n", title,
               (unsigned long long)readable, (unsigned long long)total,
               layout.damage.readableMs / 1000.0, layout.damage.declaredMs / 1000.0);
}

// Returns false only for an index outside the layout; titles that Describe skipped still answer,
// with their default damage.
bool CDvdDisc::Damage(int title, DvdTitleDamage& out) const {
    if (title < 0 || title >= int(layout_.size())) return false;
    out = layout_[title].damage;
    return true;
}

// Installing or removing a plan restarts the read count that removeAfterReads is compared against.
void CDvdDisc::SetFaultPlan(std::unique_ptr<DvdFaultPlan> plan) {
    faults_ = std::move(plan);
    reads_ = 0;
}

// Returns how many of n sectors may be read before a planned fault; 0 means the read fails now,
// after a sleep of slowMs when that is set. Each call with a plan counts as a read, whichever
// title is active.
std::uint64_t CDvdDisc::FaultFree(std::uint64_t n) {
    if (!faults_) return n;
    const DvdFaultPlan& f = *faults_;
    ++reads_;
    auto fail = [&] {
        if (f.slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.slowMs));
        return std::uint64_t(0);
    };
    // Once more than removeAfterReads reads have happened, every read fails, as if the disc were
    // gone; a negative value turns this off.
    if (f.removeAfterReads >= 0 && reads_ > f.removeAfterReads) return fail();
    if (f.title != areaTitle_) return n;
    // Short reads cap each request at one sector, so Read goes on sector by sector.
    if (f.shortReads) n = std::min<std::uint64_t>(n, 1);
    // areaFirst_ counts the sectors of the chapters before the area's start, so bad sectors are
    // numbered from the title's first laid-out sector.
    const std::uint64_t first = areaFirst_ + pos_;
    auto bad = f.badSectors.lower_bound(first);
    if (bad == f.badSectors.end() || *bad >= first + n) return n;
    // Bad sector 105 with first 100 and n 10 allows 5 sectors, and the next read, which starts at
    // 105, fails.
    return *bad == first ? fail() : *bad - first;
}

// True when the video files reach at least one past the last sector that any chapter uses. False
// when the files cannot be opened or report an error.
bool CDvdDisc::TitleSetHolds(int titleSet, const TitleLayout& layout) {
    std::uint32_t end = 0; // one past the last sector used
    for (const auto& chapter : layout.chapters)
        for (const DvdSectorRange& r : chapter)
            end = std::max(end, r.last + 1);
    dvd_file_t* vob = DVDOpenFile(dvd_, titleSet, DVD_READ_TITLE_VOBS);
    if (!vob) return false;
    ssize_t size = DVDFileSize(vob);
    DVDCloseFile(vob);
    return size >= 0 && std::uint64_t(size) >= end;
}

// pictureSize picks the width, and size 3 also halves the height, so a PAL set of size 3 gives
// 352x288. Aspect code 3 gives 16:9 and any other code gives 4:3.
DvdVideoAttributes CDvdDisc::VideoOf(const DvdVtsIfo& vts) {
    DvdVideoAttributes v{};
    v.pal = vts.standard == 1;
    static const std::int32_t widths[4] = {720, 704, 352, 352};
    v.width = widths[vts.pictureSize & 3];
    v.height = v.pal ? 576 : 480;
    if (vts.pictureSize == 3) v.height /= 2;
    const bool wide = vts.aspect == 3;
    v.aspectX = wide ? 16 : 4;
    v.aspectY = wide ? 9 : 3;
    return v;
}

// A titleSet of 0 marks a title that Describe skipped or could not read; such a title has no video
// attributes.
bool CDvdDisc::VideoAttributes(int title, DvdVideoAttributes* attributes) const {
    if (!attributes || title < 0 || title >= int(layout_.size()) || layout_[title].titleSet == 0)
        return false;
    *attributes = layout_[title].video;
    return true;
}

// False when the title's palette was all zeros or the title was never described.
bool CDvdDisc::Palette(int title, std::uint32_t palette[16]) const {
    if (!palette || title < 0 || title >= int(layout_.size()) || !layout_[title].hasPalette)
        return false;
    std::copy(std::begin(layout_[title].palette), std::end(layout_[title].palette), palette);
    return true;
}

// Selects a title and its first chapter, and the area runs to the title's last chapter until
// SetStopPos narrows it. The video file stays open while consecutive areas share a title set.
bool CDvdDisc::SetArea(int title, int chapter) {
    if (title < 0 || title >= int(layout_.size()) || chapter < 0 ||
        chapter >= int(layout_[title].chapters.size())) {
        DebugTrace("libDvd: SetArea(%d, %d): no such title or chapter\n", title, chapter);
        return false;
    }
    int set = layout_[title].titleSet;
    if (!vob_ || vobTitleSet_ != set) {
        if (vob_) DVDCloseFile(vob_);
        vob_ = DVDOpenFile(dvd_, set, DVD_READ_TITLE_VOBS);
        vobTitleSet_ = vob_ ? set : 0;
        if (!vob_) {
            DebugTrace("libDvd: SetArea(%d, %d): VTS_%02d video files cannot be opened\n", title,
                       chapter, set);
            // A failed open clears the area, so Read, Seek and SetStopPos refuse until a later
            // SetArea succeeds.
            areaTitle_ = -1;
            area_.clear();
            areaStarts_.clear();
            areaSectors_ = pos_ = 0;
            return false;
        }
    }
    areaTitle_ = title;
    areaChapter_ = chapter;
    BuildArea(int(layout_[title].chapters.size()));
    return true;
}

// The end is set relative to the area's title. A later stop title keeps every chapter and an
// earlier one leaves the area empty. For the same title the area stops before stopChapter, clamped
// to the start: area chapter 2 with stop 5 plays chapters 2-4, and stop 1 gives an empty area.
bool CDvdDisc::SetStopPos(int stopTitle, int stopChapter) {
    if (areaTitle_ < 0 || stopTitle < 0 || stopChapter < 0) {
        DebugTrace("libDvd: SetStopPos(%d, %d): no area or bad stop\n", stopTitle, stopChapter);
        return false;
    }
    int chapters = int(layout_[areaTitle_].chapters.size());
    int end;
    if (stopTitle > areaTitle_)
        end = chapters;
    else if (stopTitle < areaTitle_)
        end = areaChapter_;
    else
        // A stop at or past the last listed chapter is the end (the 64th listed chapter of a
        // longer title stands for the rest of it).
        end = stopChapter >= info_->titles[areaTitle_].chapterCount
                  ? chapters
                  : std::clamp(stopChapter, areaChapter_, chapters);
    BuildArea(end);
    return true;
}

// Rebuilds area_ as merged runs, with areaStarts_ holding each run's offset in the area, and puts
// pos_ back at the area's start. Runs 100-199, 200-249 and 500-599 give area_ {100-249, 500-599},
// starts {0, 150} and 250 sectors.
void CDvdDisc::BuildArea(int endChapter) {
    area_.clear();
    areaStarts_.clear();
    areaSectors_ = 0;
    pos_ = 0;
    areaFirst_ = 0;
    for (int c = 0; c < areaChapter_; ++c)
        for (const DvdSectorRange& r : layout_[areaTitle_].chapters[c])
            areaFirst_ += r.Count();
    for (int c = areaChapter_; c < endChapter; ++c) {
        for (const DvdSectorRange& r : layout_[areaTitle_].chapters[c]) {
            if (!area_.empty() && area_.back().last + 1 == r.first) {
                area_.back().last = r.last;
            } else {
                area_.push_back(r);
                areaStarts_.push_back(areaSectors_);
            }
            areaSectors_ += r.Count();
        }
    }
}

// Reads whole sectors only, rounding size down: 5000 bytes asks for 2 sectors. Returns the bytes
// delivered, or -1 when nothing could be read.
int CDvdDisc::Read(std::uint8_t* buffer, int size) {
    if (areaTitle_ < 0 || !vob_ || !buffer || size < kDvdSectorSize) {
        DebugTrace("libDvd: Read: no area, no buffer or size %d below one sector\n", size);
        return -1;
    }
    std::uint64_t want = std::uint64_t(size) / kDvdSectorSize;
    int done = 0; // sectors delivered
    while (want > 0 && pos_ < areaSectors_) {
        // The range that holds pos_: the last one starting at or before it.
        auto it = std::upper_bound(areaStarts_.begin(), areaStarts_.end(), pos_);
        // pos_ < areaSectors_ means at least one run exists and the first start is 0, so i cannot
        // go below 0. With starts {0, 150} and pos_ 160, i is 1, into is 10, and the sector is 500
        // + 10 = 510.
        std::size_t i = std::size_t(it - areaStarts_.begin()) - 1;
        std::uint64_t into = pos_ - areaStarts_[i];
        std::uint64_t n = std::min(want, area_[i].Count() - into);
        std::uint64_t sector = area_[i].first + into;
        n = FaultFree(n);
        // A count of 0 from the fault plan is handled like a failed read.
        ssize_t got = n == 0 ? -1
                             : DVDReadBlocks(vob_, int(sector), std::size_t(n),
                                             buffer + std::size_t(done) * kDvdSectorSize);
        if (got <= 0) {
            DebugTrace("libDvd: Read: sector %llu of VTS_%02d cannot be read\n",
                       (unsigned long long)sector, vobTitleSet_);
            // Sectors already delivered are returned rather than lost; -1 comes only when the very
            // first chunk fails.
            return done > 0 ? done * kDvdSectorSize : -1;
        }
        pos_ += std::uint64_t(got);
        done += int(got);
        want -= std::uint64_t(got);
        // A short read ends the loop, so the caller gets what came.
        if (std::uint64_t(got) < n) break; // short read: deliver what came
    }
    return done * kDvdSectorSize;
}

// Origins 0, 1 and 2 count in bytes from the area's start, the current position and the area's
// end. The result is rounded down to a sector and capped at the area's end, so offset 5000 from
// the start gives 4096.
std::int64_t CDvdDisc::Seek(std::int64_t offset, int origin) {
    if (areaTitle_ < 0) {
        DebugTrace("libDvd: Seek: no area\n");
        return -1;
    }
    std::int64_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = std::int64_t(pos_) * kDvdSectorSize;
        break;
    case 2:
        base = std::int64_t(areaSectors_) * kDvdSectorSize;
        break;
    default:
        DebugTrace("libDvd: Seek: origin %d\n", origin);
        return -1;
    }
    std::int64_t target = base + offset;
    if (target < 0) {
        DebugTrace("libDvd: Seek: %lld is before the area\n", (long long)target);
        return -1;
    }
    pos_ = std::min<std::uint64_t>(std::uint64_t(target) / kDvdSectorSize, areaSectors_);
    return std::int64_t(pos_) * kDvdSectorSize;
}
