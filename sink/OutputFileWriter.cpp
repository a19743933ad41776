/*
 * Encodes raw YUV 4:2:0 pictures and 16-bit interleaved sound into one file through FFmpeg. Open
 * picks the encoders, adds the streams, writes the header and starts one encoding thread per
 * stream. WriteVideo, RepeatVideo, WriteAudio and WriteSilence queue work for those threads from
 * the caller's thread, numbering pictures by m_videoFrames and counting sound in m_audioBytesIn.
 * Both threads hand packets to the shared muxer under m_muxLock. BeginSegment and FinishSegment
 * even out one item's two streams with silence or repeated pictures. Close drains the threads and
 * writes the trailer; it and every failure free everything through ReleaseAll.
 */
#include "sink/OutputFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/win/DebugTrace.h"
#include "sink/EncoderProbe.h"

namespace {

std::string ErrorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// Samples per encoder call for encoders that take any frame size (PCM).
constexpr int kVariableFrameSamples = 1024;
// Pictures / sound chunks the caller may run ahead of each encoder.
constexpr std::size_t kVideoQueueDepth = 6;
constexpr std::size_t kAudioQueueDepth = 64;

} // namespace

OutputFileWriter::OutputFileWriter()
    : m_videoEncoder(kVideoQueueDepth), m_audioEncoder(kAudioQueueDepth) {}

OutputFileWriter::~OutputFileWriter() { Close(); }

void OutputFileWriter::SetEncoderThreads(int threads) { m_threads = std::max(1, threads); }

// Anything not positive on either side falls back to square pixels (1:1).
void OutputFileWriter::SetSampleAspect(int num, int den) {
    const bool valid = num > 0 && den > 0;
    m_sarNum = valid ? num : 1;
    m_sarDen = valid ? den : 1;
}

// A share of the cores, rounded down but at least one. Example: 50% of 8 cores gives 4; 10% of 4
// cores gives 0, which is raised to 1. Percentages outside 0-100 are clamped first.
int OutputFileWriter::ThreadsForCpuUsage(int cpuUsagePercent, int cores) {
    int pct = std::clamp(cpuUsagePercent, 0, 100);
    return std::max(1, std::max(cores, 1) * pct / 100);
}

// Each failure in Open and in the stream set-up goes through here. The writer is left released,
// with the reason in m_error. Because it returns false, callers can return its result directly.
bool OutputFileWriter::Fail(const std::string& reason) {
    m_error = reason;
    DebugTrace("OutputFileWriter: %s\n", reason.c_str());
    ReleaseAll();
    return false;
}

// A file still open from before is finished and released first, and the previous error is cleared.
bool OutputFileWriter::Open(const std::string& path, const EncodeParams& params) {
    Close();
    m_error.clear();
    m_path = path;
    m_params = params;

    const AVCodec* video = nullptr;
    const AVCodec* audio = nullptr;
    std::string videoName(TextOf(params.VideoCodecName));
    std::string audioName(TextOf(params.AudioCodecName));
    // A stream is added only when the profile asks for it and names an encoder. An empty name
    // leaves that stream out instead of failing.
    if (params.HasVideo && !videoName.empty()) {
        video = avcodec_find_encoder_by_name(videoName.c_str());
        if (!video) return Fail("unknown video encoder \"" + videoName + "\"");
    }
    if (params.HasAudio && !audioName.empty()) {
        audio = avcodec_find_encoder_by_name(audioName.c_str());
        if (!audio) return Fail("unknown audio encoder \"" + audioName + "\"");
    }
    // At least one of the two streams must remain.
    if (!video && !audio) return Fail("the profile names no video and no audio encoder");
    if (video && (params.Width <= 0 || params.Height <= 0 || params.FrameRate <= 0))
        return Fail("invalid picture size or frame rate");
    // The same limits EncoderProbe::AudioOpens applies, including at most 8 channels.
    if (audio && (params.SampleRate <= 0 || params.Channel <= 0 || params.Channel > 8))
        return Fail("invalid sample rate or channel count");

    // With no format given, FFmpeg picks the container from the file name.
    int err = avformat_alloc_output_context2(&m_out, nullptr, nullptr, path.c_str());
    if (err < 0 || !m_out) {
        m_out = nullptr;
        return Fail("no container for the file name \"" + path + "\"");
    }
    for (const AVCodec* c : {video, audio}) {
        // avformat_query_codec returns 0 only for a definite no. A negative "cannot tell" lets the
        // pairing through, and the header write decides.
        if (c && avformat_query_codec(m_out->oformat, c->id, FF_COMPLIANCE_NORMAL) == 0)
            return Fail(std::string("the container \"") + m_out->oformat->name +
                        "\" cannot hold " + c->name);
    }
    // Video is added before audio because AddAudioStream checks m_videoCtx to decide whether to
    // drop the audio encoder's leading delay.
    if (video && !AddVideoStream(video)) return false;
    if (audio && !AddAudioStream(audio)) return false;

    m_audioPacket = av_packet_alloc();
    if (!m_audioPacket) return Fail("out of memory");

    // Formats flagged AVFMT_NOFILE do their own output. No file is opened, and m_fileOpened stays
    // false so that Close does not close one.
    if (!(m_out->oformat->flags & AVFMT_NOFILE)) {
        err = avio_open(&m_out->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (err < 0) return Fail("cannot create \"" + path + "\": " + ErrorText(err));
        m_fileOpened = true;
    }
    err = avformat_write_header(m_out, nullptr);
    if (err < 0) return Fail("cannot write the header of \"" + path + "\": " + ErrorText(err));
    // From here on, the Write calls accept data and Close writes a trailer.
    m_headerWritten = true;
    // The threads start only after the header exists, because their packets go straight to the
    // muxer.
    if (m_videoCtx)
        m_videoEncoder.Start([this](AVFrame* f, std::string& e) { return EncodePicture(f, e); });
    if (m_audioCtx)
        m_audioEncoder.Start([this](AVFrame* f, std::string& e) { return EncodeSound(f, e); });
    return true;
}

bool OutputFileWriter::AddVideoStream(const AVCodec* codec) {
    const EncodeParams& p = m_params;
    m_videoCtx = avcodec_alloc_context3(codec);
    if (!m_videoCtx) return Fail("out of memory");
    AVCodecContext* c = m_videoCtx;
    EncoderProbe::SetUpVideo(c, codec, p);
    c->sample_aspect_ratio = AVRational{m_sarNum, m_sarDen};
    // Encoders with threads of their own (x264, x265, libvpx) count frame
    // threads, which wait on one another; like those libraries' own default,
    // they get half as many again as the cores they are to keep busy.
    const bool ownThreads = codec->capabilities & AV_CODEC_CAP_OTHER_THREADS;
    // Example: with m_threads at 4, an encoder with its own threads gets 6 and any other gets 4.
    c->thread_count = ownThreads ? std::max(1, m_threads * 3 / 2) : m_threads;
    // Containers with global headers need the encoder to put its codec header in extradata, not in
    // each key picture.
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    int err = avcodec_open2(c, codec, nullptr);
    if (err < 0)
        return Fail(std::string("video encoder ") + codec->name + " refused its settings: " +
                    ErrorText(err));
    // The stream is added after the encoder opens, so the parameters copied into it include what
    // the open filled in.
    m_videoStream = avformat_new_stream(m_out, nullptr);
    if (!m_videoStream) {
        std::fputs("Could not alloc stream\n", stderr);
        return Fail("could not add the video stream");
    }
    m_videoStream->id = 0;
    avcodec_parameters_from_context(m_videoStream->codecpar, c);
    // The header write may change the stream's time base. SendAndWrite rescales each packet from
    // the encoder's base to whatever the stream ends up with.
    m_videoStream->time_base = c->time_base;
    m_videoStream->sample_aspect_ratio = c->sample_aspect_ratio;
    m_videoStream->avg_frame_rate = c->framerate;

    // Y plane plus two quarter-size chroma planes. Example: 640 x 480 gives 460800 bytes.
    m_pictureBytes = long(p.Width) * p.Height * 3 / 2;
    // Pictures are always queued as YUV420P (NewPicture). A scaler is made only when the encoder's
    // first pixel format differs, and EncodePicture converts through it.
    if (c->pix_fmt != AV_PIX_FMT_YUV420P) {
        m_scaler = sws_getContext(p.Width, p.Height, AV_PIX_FMT_YUV420P, p.Width, p.Height,
                                  c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_scaler) return Fail("cannot convert pictures for the video encoder");
    }
    m_videoPacket = av_packet_alloc();
    // A black picture until the first one arrives.
    m_lastPicture = NewPicture();
    if (!m_videoPacket || !m_lastPicture) return Fail("out of memory");
    // av_image_fill_black takes ptrdiff_t line sizes, so the frame's int line sizes are copied
    // into that form.
    const ptrdiff_t lines[4] = {m_lastPicture->linesize[0], m_lastPicture->linesize[1],
                                m_lastPicture->linesize[2], 0};
    av_image_fill_black(m_lastPicture->data, lines, AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, p.Width,
                        p.Height);
    return true;
}

bool OutputFileWriter::AddAudioStream(const AVCodec* codec) {
    const EncodeParams& p = m_params;
    m_audioCtx = avcodec_alloc_context3(codec);
    if (!m_audioCtx) return Fail("out of memory");
    AVCodecContext* c = m_audioCtx;
    EncoderProbe::SetUpAudio(c, codec, p);
    c->thread_count = m_threads;
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    int err = avcodec_open2(c, codec, nullptr);
    if (err < 0)
        return Fail(std::string("audio encoder ") + codec->name + " refused its settings: " +
                    ErrorText(err));
    m_audioStream = avformat_new_stream(m_out, nullptr);
    if (!m_audioStream) {
        std::fputs("Could not alloc stream\n", stderr);
        return Fail("could not add the audio stream");
    }
    m_audioStream->id = 1;
    avcodec_parameters_from_context(m_audioStream->codecpar, c);
    m_audioStream->time_base = c->time_base;

    // The encoder's first packet starts its delay before zero. Containers
    // that cannot say so would shift the whole file by it, or players would
    // hear the sound that much late; next to pictures, the delay's worth of
    // sound at the file's start is left out instead, so sound meets pictures.
    if (c->initial_padding > 0 && m_videoCtx && !(m_out->oformat->flags & AVFMT_TS_NEGATIVE)) {
        // Example: with an initial_padding of 100 samples, EncodeSound drops the first 100 samples
        // queued, and the first frame is stamped 100 instead of 0.
        m_audioLead = c->initial_padding;
        m_audioPts = c->initial_padding;
    }
    // Encoders that take any frame size, or report none, get 1024-sample frames and may take a
    // short last one. Fixed-size encoders get exactly frame_size samples per frame, and a short
    // last frame only if they declare AV_CODEC_CAP_SMALL_LAST_FRAME.
    bool variable = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 1;
    m_audioFrameSamples = variable ? kVariableFrameSamples : c->frame_size;
    m_smallLastFrame = variable || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);

    m_audioFrame = av_frame_alloc();
    if (!m_audioFrame) return Fail("out of memory");
    m_audioFrame->format = c->sample_fmt;
    m_audioFrame->sample_rate = c->sample_rate;
    m_audioFrame->nb_samples = m_audioFrameSamples;
    av_channel_layout_copy(&m_audioFrame->ch_layout, &c->ch_layout);
    // One frame buffer is allocated here and reused for every encoder call. EncodeAudioFrame makes
    // it writable again each time.
    if (av_frame_get_buffer(m_audioFrame, 0) < 0) return Fail("out of memory");

    // The resampler only changes the sample format, from interleaved 16-bit to the encoder's.
    // Layout and rate match on both sides, so samples pass one to one.
    err = swr_alloc_set_opts2(&m_resampler, &c->ch_layout, c->sample_fmt, c->sample_rate,
                              &c->ch_layout, AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr);
    if (err < 0 || swr_init(m_resampler) < 0)
        return Fail("cannot convert sound for the audio encoder");
    m_fifo.clear();
    m_fifoRead = 0;
    return true;
}

// Sends one frame, or null to drain, then writes each packet the encoder has ready. Returns 0 once
// the encoder wants more input or is drained, and -1 with `error` set if encoding fails. A muxer
// write error is not returned. Only the first one is kept, in m_writeError with m_writeFailed set,
// and the queueing side sees it through Failed().
int OutputFileWriter::SendAndWrite(AVCodecContext* ctx, AVStream* st, AVFrame* frame,
                                   AVPacket* packet, std::string& error) {
    int err = avcodec_send_frame(ctx, frame);
    // Draining an encoder that has already been drained reports AVERROR_EOF, which counts as
    // success here.
    if (err < 0 && !(frame == nullptr && err == AVERROR_EOF)) {
        error = std::string("encoding failed: ") + ErrorText(err);
        return -1;
    }
    for (;;) {
        err = avcodec_receive_packet(ctx, packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
        if (err < 0) {
            error = std::string("encoding failed: ") + ErrorText(err);
            return -1;
        }
        av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
        packet->stream_index = st->index;
        // Both encoding threads write to m_out, so their interleaved writes are serialised here.
        std::lock_guard<std::mutex> lock(m_muxLock);
        err = av_interleaved_write_frame(m_out, packet);
        if (err < 0 && m_writeError.empty()) {
            m_writeError = "cannot write to \"" + m_path + "\": " + ErrorText(err);
            DebugTrace("OutputFileWriter: %s\n", m_writeError.c_str());
            m_writeFailed = true;
        }
    }
}

// A fresh YUV420P frame at the profile's size with its own buffer, or null if either allocation
// fails.
AVFrame* OutputFileWriter::NewPicture() const {
    AVFrame* f = av_frame_alloc();
    if (!f) return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = m_params.Width;
    f->height = m_params.Height;
    if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
    return f;
}

// The caller's picture is planar 4:2:0 with no row padding, stored as Y, then V, then U. Example
// at 640 x 480: Y fills 307200 bytes, V starts at 307200 and U at 384000, each chroma plane 320 x
// 240. Returns -1 before Open, without a video stream, or for a null picture.
int OutputFileWriter::WriteVideo(const std::uint8_t* picture) {
    if (!m_videoCtx || !m_headerWritten || !picture) return -1;
    AVFrame* f = NewPicture();
    if (!f) {
        m_error = "out of memory";
        return -1;
    }
    const int w = m_params.Width, h = m_params.Height;
    const std::uint8_t* y = picture;
    const std::uint8_t* v = picture + size_t(w) * h;
    const std::uint8_t* u = v + size_t(w / 2) * (h / 2);
    av_image_copy_plane(f->data[0], f->linesize[0], y, w, w, h);
    av_image_copy_plane(f->data[1], f->linesize[1], u, w / 2, w / 2, h / 2);
    av_image_copy_plane(f->data[2], f->linesize[2], v, w / 2, w / 2, h / 2);
    return QueuePicture(f);
}

int OutputFileWriter::RepeatVideo() {
    if (!m_videoCtx || !m_headerWritten) return -1;
    // A frame with no buffer; EncodePicture fills it from the last picture.
    return QueuePicture(av_frame_alloc());
}

// Hands a picture to the encoding thread as the file's next one. A frame
// without buffers asks for the last picture again; the encoding thread keeps
// that one, so every picture buffer is released on the thread that read it.
int OutputFileWriter::QueuePicture(AVFrame* picture) {
    if (!picture) {
        m_error = "out of memory";
        return -1;
    }
    // pts is the running picture count. The encoder's time base is one frame per tick, so this is
    // also the picture's time.
    picture->pts = m_videoFrames;
    // Once a thread or the muxer has failed, the picture is freed and the failure is reported
    // instead of queued.
    if (Failed()) av_frame_free(&picture);
    if (!picture || !m_videoEncoder.Push(picture)) { // the push frees what it refuses
        TakeFailure();
        return -1;
    }
    // The count rises only for queued pictures, so pts values stay consecutive.
    ++m_videoFrames;
    return 0;
}

bool OutputFileWriter::Failed() const {
    return m_videoEncoder.Failed() || m_audioEncoder.Failed() || m_writeFailed;
}

// Reports why the file cannot go on: the failed write, else an encoder's error.
void OutputFileWriter::TakeFailure() {
    {
        // The encoding threads set m_writeError under this lock.
        std::lock_guard<std::mutex> lock(m_muxLock);
        m_error = m_writeError;
    }
    if (m_error.empty()) m_error = m_videoEncoder.Error();
    if (m_error.empty()) m_error = m_audioEncoder.Error();
    if (m_error.empty()) m_error = "encoding stopped";
}

// Encoding thread: one picture, or the drain at the end (null).
int OutputFileWriter::EncodePicture(AVFrame* picture, std::string& error) {
    // Null asks for the drain: the encoder gets null and its remaining packets are written.
    if (!picture) return SendAndWrite(m_videoCtx, m_videoStream, nullptr, m_videoPacket, error);
    if (!picture->buf[0]) { // a repeat of the last picture
        const std::int64_t pts = picture->pts;
        // If no picture has arrived yet, the repeat shares the black picture made in
        // AddVideoStream.
        if (av_frame_ref(picture, m_lastPicture) < 0) {
            error = "out of memory";
            return -1;
        }
        picture->pts = pts;
    } else {
        // m_lastPicture now shares this picture's buffer, so a later repeat reuses it without
        // copying.
        av_frame_unref(m_lastPicture);
        av_frame_ref(m_lastPicture, picture);
    }
    if (!m_scaler) return SendAndWrite(m_videoCtx, m_videoStream, picture, m_videoPacket, error);
    AVFrame* converted = av_frame_alloc();
    if (!converted) {
        error = "out of memory";
        return -1;
    }
    converted->format = m_videoCtx->pix_fmt;
    converted->width = m_params.Width;
    converted->height = m_params.Height;
    int result = -1;
    if (av_frame_get_buffer(converted, 0) < 0) {
        error = "out of memory";
    } else {
        sws_scale(m_scaler, picture->data, picture->linesize, 0, m_params.Height, converted->data,
                  converted->linesize);
        // The converted frame carries the same picture number.
        converted->pts = picture->pts;
        result = SendAndWrite(m_videoCtx, m_videoStream, converted, m_videoPacket, error);
    }
    av_frame_free(&converted);
    return result;
}

int OutputFileWriter::EncodeAudioFrame(const std::uint8_t* s16, int samples, std::string& error) {
    // The encoder may still hold the previous buffer, so a fresh one is taken if needed. A failure
    // here or in swr_convert returns -1 without setting `error`.
    if (av_frame_make_writable(m_audioFrame) < 0) return -1;
    m_audioFrame->nb_samples = samples;
    const std::uint8_t* in[1] = {s16};
    int got = swr_convert(m_resampler, m_audioFrame->data, samples, in, samples);
    if (got < 0) return -1;
    m_audioFrame->nb_samples = got;
    m_audioFrame->pts = m_audioPts;
    // m_audioPts counts samples in the 1/SampleRate time base. It starts at the encoder's padding
    // when the lead is dropped.
    m_audioPts += got;
    return SendAndWrite(m_audioCtx, m_audioStream, m_audioFrame, m_audioPacket, error);
}

int OutputFileWriter::EncodeAudioFrames(bool flush, std::string& error) {
    // The FIFO holds interleaved 16-bit samples, 2 bytes per channel. Example: stereo with
    // 1024-sample frames is 4096 bytes per encoder call.
    const size_t sampleBytes = size_t(2) * m_params.Channel;
    const size_t frameBytes = sampleBytes * m_audioFrameSamples;
    // Only m_fifoRead moves while frames are taken; bytes are erased later, in bulk.
    while (m_fifo.size() - m_fifoRead >= frameBytes) {
        if (EncodeAudioFrame(m_fifo.data() + m_fifoRead, m_audioFrameSamples, error) < 0)
            return -1;
        m_fifoRead += frameBytes;
    }
    if (flush) {
        // Whole samples only; a trailing part of a sample is left out.
        size_t rest = (m_fifo.size() - m_fifoRead) / sampleBytes * sampleBytes;
        if (rest > 0) {
            std::vector<std::uint8_t> last(m_fifo.begin() + long(m_fifoRead),
                                           m_fifo.begin() + long(m_fifoRead + rest));
            // Encoders that need whole frames get the last one padded with silence.
            if (!m_smallLastFrame) last.resize(frameBytes, 0);
            if (EncodeAudioFrame(last.data(), int(last.size() / sampleBytes), error) < 0)
                return -1;
        }
        m_fifo.clear();
        m_fifoRead = 0;
    } else if (m_fifoRead > 0 && m_fifoRead >= m_fifo.size() / 2) {
        m_fifo.erase(m_fifo.begin(), m_fifo.begin() + long(m_fifoRead));
        m_fifoRead = 0;
    }
    return 0;
}

// Encoding thread: sound into the FIFO, whole encoder frames out; at the end
// (null) the rest of the FIFO and the encoder are drained.
int OutputFileWriter::EncodeSound(AVFrame* chunk, std::string& error) {
    if (!chunk) {
        if (EncodeAudioFrames(true, error) < 0) return -1;
        return SendAndWrite(m_audioCtx, m_audioStream, nullptr, m_audioPacket, error);
    }
    const size_t block = size_t(2) * m_params.Channel;
    // The lead can span several chunks when a chunk is shorter than what remains of it. Example: a
    // lead of 100 and a chunk of 60 drops all 60, and the next chunk loses 40.
    const std::int64_t skip = std::min<std::int64_t>(m_audioLead, chunk->nb_samples);
    m_audioLead -= skip;
    const size_t bytes = size_t(chunk->nb_samples - skip) * block;
    // A chunk without a buffer means silence, which becomes zero bytes here.
    if (chunk->buf[0]) {
        const std::uint8_t* from = chunk->data[0] + size_t(skip) * block;
        m_fifo.insert(m_fifo.end(), from, from + bytes);
    } else {
        m_fifo.resize(m_fifo.size() + bytes, 0); // silence
    }
    return EncodeAudioFrames(false, error);
}

// A chunk of `whole` bytes: the waiting part of a sample, then the new bytes
// (zeros for null). Without either it has no buffer, which means silence.
AVFrame* OutputFileWriter::SoundChunk(const std::uint8_t* bytes, size_t whole) {
    AVFrame* chunk = av_frame_alloc();
    if (!chunk) return nullptr;
    // `whole` is always a multiple of the sample size (QueueAudio), so the sample count is exact.
    chunk->nb_samples = int(whole / (size_t(2) * m_params.Channel));
    // Silence with nothing waiting needs no buffer.
    if (!bytes && m_partial.empty()) return chunk;
    chunk->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&chunk->ch_layout, m_params.Channel);
    if (av_frame_get_buffer(chunk, 0) < 0) {
        av_frame_free(&chunk);
        return nullptr;
    }
    std::uint8_t* dst = chunk->data[0];
    const size_t waiting = m_partial.size();
    if (waiting) std::memcpy(dst, m_partial.data(), waiting);
    if (bytes)
        std::memcpy(dst + waiting, bytes, whole - waiting);
    else
        std::memset(dst + waiting, 0, whole - waiting);
    return chunk;
}

// Whole samples go to the encoding thread; a part of a sample waits in
// m_partial for the rest.
int OutputFileWriter::QueueAudio(const std::uint8_t* bytes, std::size_t length) {
    // Returns -1 before Open or without an audio stream, and reports an earlier failure before
    // taking more sound.
    if (!m_audioCtx || !m_headerWritten) return -1;
    if (Failed()) {
        TakeFailure();
        return -1;
    }
    const size_t block = size_t(2) * m_params.Channel;
    // Example for stereo (4 bytes a sample): 2 bytes waiting plus 7 new bytes make 9. Eight of
    // them go out as 2 samples, using 6 new bytes, and the last byte waits.
    const size_t whole = (m_partial.size() + length) / block * block;
    // Every byte received is counted, including silence and any part of a sample still waiting.
    // AudioSamples and the segment sums use this count.
    m_audioBytesIn += std::int64_t(length);
    size_t used = 0; // of the new bytes
    if (whole > 0) {
        AVFrame* chunk = SoundChunk(bytes, whole);
        if (!chunk) {
            m_error = "out of memory";
            return -1;
        }
        used = whole - m_partial.size();
        m_partial.clear();
        if (!m_audioEncoder.Push(chunk)) {
            TakeFailure();
            return -1;
        }
    }
    // With null bytes, the leftover is kept as zero bytes of silence.
    if (bytes)
        m_partial.insert(m_partial.end(), bytes + used, bytes + length);
    else
        m_partial.resize(m_partial.size() + length - used, 0);
    return 0;
}

int OutputFileWriter::WriteAudio(const std::uint8_t* bytes, std::size_t length) {
    // Null bytes with a length are refused; null with zero length queues nothing.
    if (!bytes && length) return -1;
    return QueueAudio(bytes, length);
}

int OutputFileWriter::WriteSilence(std::int64_t samples) {
    if (samples <= 0) return 0;
    return QueueAudio(nullptr, size_t(samples) * 2 * size_t(m_params.Channel));
}

std::int64_t OutputFileWriter::AudioSamples() const {
    // Whole samples among all bytes received since Open, silence included.
    return m_params.Channel > 0 ? m_audioBytesIn / (2 * m_params.Channel) : 0;
}

std::int64_t OutputFileWriter::SegmentAudioSamples() const {
    return AudioSamples() - m_segAudioBase;
}

// Example: a time base of 1001/30000 gives about 333667; 1/25 gives 400000.
double OutputFileWriter::FrameDuration100ns() const {
    if (!m_videoCtx) return 0.0;
    return 1e7 * m_videoCtx->time_base.num / m_videoCtx->time_base.den;
}

// Marks where the current item starts in both streams, so that FinishSegment measures only what
// came after.
void OutputFileWriter::BeginSegment() {
    m_segVideoBase = m_videoFrames;
    m_segAudioBase = AudioSamples();
}

// Acts only when both streams exist. Example at 25 fps (40 ms frames) and 48000 Hz, with 10
// pictures (400 ms): 14400 samples (300 ms) get 4800 samples of silence. 24000 samples (500 ms)
// get two repeated pictures, ending at 480 ms; the remaining 20 ms is not more than half a frame.
void OutputFileWriter::FinishSegment() {
    if (!m_videoCtx || !m_audioCtx || !m_headerWritten) return;
    const double frame = FrameDuration100ns();
    const double videoEnd = double(SegmentVideoFrames()) * frame;
    const double audioEnd = double(SegmentAudioSamples()) * 1e7 / m_params.SampleRate;
    if (audioEnd < videoEnd) {
        WriteSilence(std::llround((videoEnd - audioEnd) * m_params.SampleRate / 1e7));
        return;
    }
    // Repeat the last picture while the sound runs on by more than half a frame.
    for (double end = videoEnd; audioEnd - end > frame / 2; end += frame)
        if (RepeatVideo() < 0) break;
}

// Returns true when nothing is open. Otherwise false if a thread, the trailer or the file close
// failed, or any muxer write failed. m_error holds the last reason, and a write error replaces any
// earlier one.
bool OutputFileWriter::Close() {
    if (!m_out) return true;
    bool ok = true;
    if (m_headerWritten) {
        // Each encoding thread encodes what is queued, drains its encoder and ends.
        for (EncoderThread* encoder : {&m_videoEncoder, &m_audioEncoder}) {
            // Encoders that were never started, because their stream is absent, are skipped.
            if (encoder->Running() && !encoder->Finish()) {
                ok = false;
                m_error = encoder->Error();
            }
        }
        int err = av_write_trailer(m_out);
        if (err < 0) {
            ok = false;
            m_error = "cannot finish \"" + m_path + "\": " + ErrorText(err);
        }
    }
    // A normal close ends the file here; ReleaseAll would also close it if this did not happen.
    if (m_fileOpened && avio_closep(&m_out->pb) < 0) ok = false;
    m_fileOpened = false;
    if (!m_writeError.empty()) {
        ok = false;
        m_error = m_writeError;
    }
    ReleaseAll();
    return ok;
}

// Frees everything and resets every counter, so the next Open starts from zero. It also runs after
// a partial Open, and FFmpeg's free calls used here accept members that were never made.
void OutputFileWriter::ReleaseAll() {
    // The threads are stopped first because they use the contexts, packets and frames freed below.
    m_videoEncoder.Stop();
    m_audioEncoder.Stop();
    if (m_out && m_fileOpened) avio_closep(&m_out->pb);
    m_fileOpened = false;
    avcodec_free_context(&m_videoCtx);
    avcodec_free_context(&m_audioCtx);
    if (m_out) avformat_free_context(m_out);
    m_out = nullptr;
    m_videoStream = nullptr;
    m_audioStream = nullptr;
    av_packet_free(&m_videoPacket);
    av_packet_free(&m_audioPacket);
    av_frame_free(&m_lastPicture);
    av_frame_free(&m_audioFrame);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    swr_free(&m_resampler);
    m_headerWritten = false;
    m_writeFailed = false;
    m_writeError.clear();
    m_partial.clear();
    m_pictureBytes = 0;
    m_fifo.clear();
    m_fifoRead = 0;
    m_videoFrames = 0;
    m_audioBytesIn = 0;
    m_audioPts = 0;
    m_audioLead = 0;
    m_segVideoBase = 0;
    m_segAudioBase = 0;
}
