/*
 * Saves a QImage to a path and picks the writer from the lowercased extension: Qt's own writer for
 * BMP, PNG and JPEG, and FFmpeg's gif encoder with the gif muxer for GIF. The GIF path converts
 * the picture to 8-bit indexed colour, copies its rows and palette into one PAL8 frame, encodes
 * it, drains the packets and writes the trailer. Custom deleters tie each FFmpeg object to a
 * unique_ptr, so every early return frees them.
 */
#include "app/SnapshotWriter.h"

#include <QImage>
#include <QString>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "platform/win/DebugTrace.h"

namespace {

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // extension() keeps the leading dot, so it is dropped here: "shot.PNG" gives ".PNG", then
    // "PNG", then "png".
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

struct CodecFree {
    // The FFmpeg free functions take a pointer to the pointer, so each deleter passes the address
    // of its own copy.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FormatFree {
    void operator()(AVFormatContext* f) const {
        // avformat_free_context does not close pb, so the output file is closed first.
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};

} // namespace

bool SnapshotWriter::Save(const QImage& image, const std::string& path) {
    if (image.isNull() || path.empty()) return false;
    const std::string ext = LowerExtension(path);
    bool ok = false;
    if (ext == "gif") {
        ok = SaveGif(image, path);
    } else if (ext == "bmp" || ext == "png" || ext == "jpg" || ext == "jpeg") {
        const char* format = ext == "bmp" ? "BMP" : ext == "png" ? "PNG" : "JPEG";
        // Quality 90 is passed for JPEG and BMP, and BMP ignores it; PNG gets -1, Qt's default.
        ok = image.save(QString::fromStdString(path), format, ext == "png" ? -1 : 90);
    } else {
        DebugTrace("SnapshotWriter: no image type for \"%s\"\n", path.c_str());
        return false;
    }
    if (!ok) {
        DebugTrace("SnapshotWriter: %s could not be written\n", path.c_str());
        std::error_code ec;
        // Any file left by the failed write is removed. The error_code overload keeps a file that
        // does not exist from throwing.
        std::filesystem::remove(path, ec);
    }
    return ok;
}

// One picture, quantised to 256 colours by Qt, as a PAL8 frame through the
// gif encoder and the gif muxer (which writes the file's header and trailer).
bool SnapshotWriter::SaveGif(const QImage& image, const std::string& path) {
    const QImage indexed =
        image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::PreferDither);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (indexed.isNull() || !codec) return false;
    std::unique_ptr<AVCodecContext, CodecFree> enc(avcodec_alloc_context3(codec));
    if (!enc) return false;
    enc->width = indexed.width();
    enc->height = indexed.height();
    enc->pix_fmt = AV_PIX_FMT_PAL8;
    // The encoder runs at one frame per 1/25 s; only one frame is sent, with pts 0.
    enc->time_base = AVRational{1, 25};

    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "gif", path.c_str()) < 0 || !raw) return false;
    std::unique_ptr<AVFormatContext, FormatFree> out(raw);
    // The flag must be set before avcodec_open2, which reads it when it sets up the encoder.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) return false;
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, enc.get()) < 0) return false;
    // The muxer may change the stream's time base in avformat_write_header, which is why drain
    // rescales each packet.
    stream->time_base = enc->time_base;
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(out.get(), nullptr) < 0) return false;

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!frame || !packet) return false;
    frame->format = AV_PIX_FMT_PAL8;
    frame->width = indexed.width();
    frame->height = indexed.height();
    frame->pts = 0;
    // With alignment 0 the library chooses the alignment, so linesize can exceed the width; the
    // rows are therefore copied one at a time.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    for (int y = 0; y < indexed.height(); ++y)
        std::memcpy(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0], indexed.constScanLine(y),
                    std::size_t(indexed.width()));
    // For PAL8, data[1] holds 256 32-bit ARGB entries. Qt's table may have fewer, so the missing
    // entries are filled with opaque black, and every entry gets alpha 0xFF.
    auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
    const QList<QRgb> colours = indexed.colorTable();
    for (int i = 0; i < 256; ++i)
        palette[i] = i < colours.size() ? (colours[i] | 0xFF000000u) : 0xFF000000u;

    bool wrote = false;
    // Takes every packet the encoder has ready; wrote records whether at least one packet reached
    // the muxer.
    auto drain = [&]() {
        while (avcodec_receive_packet(enc.get(), packet.get()) == 0) {
            packet->stream_index = stream->index;
            av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
            if (av_interleaved_write_frame(out.get(), packet.get()) >= 0) wrote = true;
            av_packet_unref(packet.get());
        }
    };
    if (avcodec_send_frame(enc.get(), frame.get()) < 0) return false;
    drain();
    // Sending null flushes the encoder, so a packet it held back is drained as well.
    avcodec_send_frame(enc.get(), nullptr);
    drain();
    // If no packet was written the save fails, and because of the short-circuit the trailer is not
    // attempted.
    return wrote && av_write_trailer(out.get()) >= 0;
}
