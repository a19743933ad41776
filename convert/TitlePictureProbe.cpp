/*
 * Opens a title on the disc, feeds its first bytes through a custom read callback to libavformat's
 * MPEG program stream demuxer, and decodes the first MPEG-1 or MPEG-2 video stream it meets. It
 * then judges the decoded pictures. Session owns every libav object of one run, so each early
 * return frees them. Reader caps how many bytes the callback may hand out. Pictures are judged in
 * windows of the field filter's size, each given the last picture of the previous window as
 * context.
 */
#include "convert/TitlePictureProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <memory>
#include <vector>

#include "platform/media/FieldFilter.h"
#include "platform/win/DebugTrace.h"

namespace {

struct Reader {
    DvdHandle disc;
    int left; // bytes still allowed
};

int ReadPacket(void* opaque, std::uint8_t* buf, int size) {
    auto* r = static_cast<Reader*>(opaque);
    // A spent budget and a failed or empty disc read both end the input as end of file; a read
    // never asks for more than the budget left.
    if (r->left <= 0) return AVERROR_EOF;
    int n = MyDVDRead(r->disc, buf, std::min(size, r->left));
    if (n <= 0) return AVERROR_EOF;
    r->left -= n;
    return n;
}

// Owns everything one probe opens; releases in reverse order.
struct Session {
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<AVFrame*> pictures;
    ~Session() {
        for (AVFrame*& f : pictures)
            av_frame_free(&f);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        // The I/O context does not free its buffer, and libavformat may have replaced it, so the
        // buffer the context holds now is freed before the context.
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

bool OpenDecoder(Session& s, const AVStream* stream) {
    const AVCodec* dec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!dec) return false;
    s.codec = avcodec_alloc_context3(dec);
    if (!s.codec || avcodec_parameters_to_context(s.codec, stream->codecpar) < 0) return false;
    s.codec->thread_count = 1;
    return avcodec_open2(s.codec, dec, nullptr) >= 0;
}

void Receive(Session& s, int* repeated) {
    while (int(s.pictures.size()) < TitlePictureProbe::kPictures &&
           avcodec_receive_frame(s.codec, s.frame) >= 0) {
        // A repeat-field flag on a progressive picture is the mark of soft telecine; pictures are
        // cloned because the one shared frame is reused for every receive.
        if (s.frame->repeat_pict > 0 && !s.frame->interlaced_frame) ++*repeated;
        s.pictures.push_back(av_frame_clone(s.frame));
        av_frame_unref(s.frame);
    }
}

} // namespace

bool TitlePictureProbe::Run(DvdHandle disc, int title, Result* result) {
    // The result is reset only after the title's read area is set, so a failed set leaves it
    // untouched.
    if (!result || MyDVDSetArea(disc, title, 0) != 0) return false;
    *result = Result{};
    Reader reader{disc, kReadBytes};
    Session s;
    constexpr int kBuffer = 64 * 1024;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
    s.io = buffer ? avio_alloc_context(buffer, kBuffer, 0, &reader, ReadPacket, nullptr, nullptr)
                  : nullptr;
    if (!s.io) {
        av_free(buffer);
        return false;
    }
    s.format = avformat_alloc_context();
    if (!s.format) return false;
    s.format->pb = s.io;
    // The demuxer is named rather than probed: only MPEG program streams are accepted.
    if (avformat_open_input(&s.format, nullptr, av_find_input_format("mpeg"), nullptr) < 0) {
        DebugTrace("TitlePictureProbe: title %d is no program stream\n", title);
        return false; // avformat_open_input freed the context
    }
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame) return false;
    int videoIndex = -1, repeated = 0;
    while (int(s.pictures.size()) < kPictures && av_read_frame(s.format, s.packet) >= 0) {
        const AVStream* st = s.format->streams[s.packet->stream_index];
        const AVCodecID id = st->codecpar->codec_id;
        // Only the first MPEG-1 or MPEG-2 video stream seen gets a decoder; packets of every other
        // stream are dropped unread.
        if (videoIndex < 0 && (id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_MPEG1VIDEO)) {
            if (!OpenDecoder(s, st)) return false;
            videoIndex = s.packet->stream_index;
        }
        if (s.packet->stream_index == videoIndex && avcodec_send_packet(s.codec, s.packet) >= 0)
            Receive(s, &repeated);
        av_packet_unref(s.packet);
    }
    if (videoIndex < 0) return false;
    // A null packet flushes the decoder so the pictures it still holds come out.
    if (avcodec_send_packet(s.codec, nullptr) >= 0) Receive(s, &repeated);

    result->pictures = int(s.pictures.size());
    // At least a quarter of the pictures must repeat a field: of 90 pictures, 23 flagged gives 92
    // >= 90 and counts, 22 gives 88 and does not.
    result->softTelecine = repeated * 4 >= result->pictures && result->pictures > 0;
    // The first window with motion decides, as in the field filter.
    PictureKind kind = result->pictures ? PictureKind::Progressive : PictureKind::Unknown;
    const AVFrame* before = nullptr;
    // When fewer pictures were decoded, the last window is short but judged too; before passes the
    // previous window's last picture.
    for (int at = 0; at < result->pictures; at += FieldFilter::kWindow) {
        const int n = std::min(FieldFilter::kWindow, result->pictures - at);
        const PictureKind k = FieldFilter::Judge(s.pictures.data() + at, n, before);
        before = s.pictures[size_t(at + n - 1)];
        if (k != PictureKind::Progressive) {
            kind = k;
            break;
        }
    }
    result->kind = kind;
    DebugTrace("TitlePictureProbe: title %d: %d pictures, %s%s\n", title, result->pictures,
               PictureKindName(kind), result->softTelecine ? ", soft telecine" : "");
    return true;
}
