// PcmRemixer: turns interleaved 16-bit PCM of one rate and channel count into
// another (libswresample), for an audio device that does not take the
// stream's own format: a 5.1 track is mixed down to stereo (centre and
// surrounds folded into left and right at -3 dB, as FFmpeg's default matrix
// does), a mono track spread to both sides, a rate resampled.
//
// Not thread-safe: one caller at a time (the audio renderer's streaming thread).
#pragma once

#include <cstdint>
#include <vector>

struct SwrContext;

class PcmRemixer {
public:
    PcmRemixer() = default;
    ~PcmRemixer();
    PcmRemixer(const PcmRemixer&) = delete;
    PcmRemixer& operator=(const PcmRemixer&) = delete;

    // Sets up the conversion; false for counts or rates out of range. The
    // channel layouts are the usual ones of each count (6: 5.1 in WAVE order).
    bool Open(int inRate, int inChannels, int outRate, int outChannels);
    bool IsOpen() const { return swr_ != nullptr; }
    // Converts `frames` sample frames of input; appends the output to `out`.
    bool Convert(const std::int16_t* in, int frames, std::vector<std::int16_t>& out);

private:
    SwrContext* swr_ = nullptr;
    int inRate_ = 0, outRate_ = 0, outChannels_ = 0;
};
