/*
 * Plays queued 16-bit PCM on the default Qt audio device. Create picks a device format and opens a
 * PcmRemixer only when that format differs from the stream's. It then builds a QAudioSink and a 10
 * ms timer on a thread of their own. Write, from any thread, remixes bytes and appends them to a
 * queue guarded by a mutex, and the timer's Pump moves as much of that queue as the sink has room
 * for. The destructor takes the sink down on its thread, then joins the thread.
 */
#include "platform/media/QtAudioOutput.h"

#include <algorithm>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace {
// 4 * 48000 * 2 * 8 = 3,072,000 bytes; Write empties the queue when a chunk would take it past
// this.
constexpr int kMaxPendingBytes = 4 * 48000 * 2 * 8; // a few seconds at most
}

std::unique_ptr<QtAudioOutput> QtAudioOutput::Create(int rate, int channels) {
    if (!QCoreApplication::instance() || rate <= 0 || channels <= 0) return nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    const QAudioFormat preferred = device.preferredFormat();
    auto formatOf = [](int r, int c) {
        QAudioFormat f;
        f.setSampleRate(r);
        f.setChannelCount(c);
        f.setSampleFormat(QAudioFormat::Int16);
        return f;
    };
    int deviceRate = 0, deviceChannels = 0;
    // The preferred channel count is capped at two, so a stream the device does not take as it is
    // falls back to at most stereo.
    if (!ChooseFormat(
            rate, channels, preferred.sampleRate(), std::min(preferred.channelCount(), 2),
            [&](int r, int c) { return device.isFormatSupported(formatOf(r, c)); }, deviceRate,
            deviceChannels))
        return nullptr;
    const QAudioFormat format = formatOf(deviceRate, deviceChannels);

    std::unique_ptr<QtAudioOutput> out(new QtAudioOutput);
    out->streamChannels_ = channels;
    out->deviceRate_ = deviceRate;
    out->deviceChannels_ = deviceChannels;
    if ((deviceRate != rate || deviceChannels != channels) &&
        !out->remixer_.Open(rate, channels, deviceRate, deviceChannels))
        return nullptr;
    out->thread_ = new QThread;
    out->thread_->start();
    QtAudioOutput* self = out.get();
    // The sink and its timer are made and used on the output thread only.
    self->context_ = new QObject;
    self->context_->moveToThread(self->thread_);
    // BlockingQueuedConnection waits until the lambda has run on the output thread, so device_ is
    // already set, or still null, when it is checked below.
    QMetaObject::invokeMethod(
        self->context_,
        [self, device, format] {
            self->sink_ = new QAudioSink(device, format);
            self->device_ = self->sink_->start();
            self->timer_ = new QTimer;
            QObject::connect(self->timer_, &QTimer::timeout, [self] { self->Pump(); });
            self->timer_->start(10);
        },
        Qt::BlockingQueuedConnection);
    // Returning null destroys the object, and its destructor still stops the sink and joins the
    // thread.
    if (!self->device_) return nullptr;
    return out;
}

QtAudioOutput::~QtAudioOutput() {
    if (!thread_) return;
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete timer_;
            timer_ = nullptr;
            if (sink_) sink_->stop();
            delete sink_;
            sink_ = nullptr;
            device_ = nullptr;
            delete context_; // made on this thread's behalf; deleted on it
            context_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void QtAudioOutput::Write(const char* data, int bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    if (remixer_.IsOpen()) {
        mixed_.clear();
        // Bytes become sample frames of two bytes per channel: 4096 bytes of 6 channels are 341
        // frames.
        const int frames = streamChannels_ > 0 ? bytes / (2 * streamChannels_) : 0;
        if (!remixer_.Convert(reinterpret_cast<const std::int16_t*>(data), frames, mixed_)) return;
        data = reinterpret_cast<const char*>(mixed_.data());
        bytes = int(mixed_.size() * sizeof(std::int16_t));
    }
    // On overflow only the new chunk is kept, which drops the backlog instead of playing ever
    // later.
    if (pending_.size() + bytes > kMaxPendingBytes) pending_.clear(); // fell behind: start afresh
    pending_.append(data, bytes);
}

void QtAudioOutput::Discard() {
    std::lock_guard<std::mutex> g(mutex_);
    pending_.clear();
}

void QtAudioOutput::Pump() {
    // sink_ and device_ change only on the output thread, where Pump also runs, so they are
    // checked before taking the lock.
    if (!sink_ || !device_) return;
    std::lock_guard<std::mutex> g(mutex_);
    const qsizetype room = sink_->bytesFree();
    const qsizetype n = std::min<qsizetype>(room, pending_.size());
    if (n <= 0) return;
    const qint64 written = device_->write(pending_.constData(), n);
    if (written > 0) pending_.remove(0, written);
}
