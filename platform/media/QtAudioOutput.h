// QtAudioOutput: plays interleaved 16-bit PCM on the default audio device with
// Qt Multimedia. The QAudioSink lives on a thread of its own (with its event
// loop); Write hands it bytes from any thread without blocking.
//
// The device gets the stream's own format when it takes it; otherwise its
// preferred channel count (and, if need be, its preferred rate), and the
// sound is remixed on the way (a 5.1 track mixed down to stereo).
//
// Create returns null when there is no application object, no audio device or
// no format both can agree on; the caller then plays nothing. The destructor
// stops and joins the thread.
#pragma once

#include <memory>
#include <mutex>

#include <QByteArray>
#include <vector>

#include "platform/media/PcmRemixer.h"

class QThread;
class QAudioSink;
class QIODevice;
class QTimer;
class QObject;

class QtAudioOutput {
public:
    static std::unique_ptr<QtAudioOutput> Create(int rate, int channels);
    ~QtAudioOutput();
    QtAudioOutput(const QtAudioOutput&) = delete;
    QtAudioOutput& operator=(const QtAudioOutput&) = delete;

    // Queues bytes of the stream's format for the device (any thread).
    void Write(const char* data, int bytes);
    // The format the device plays.
    int DeviceRate() const { return deviceRate_; }
    int DeviceChannels() const { return deviceChannels_; }

    // The device format for a stream of `rate` and `channels`: the stream's
    // own when `supported` takes it, else the preferred channel count at the
    // stream's rate, else the preferred format. False when none is taken.
    template <typename Supported>
    static bool ChooseFormat(int rate, int channels, int preferredRate, int preferredChannels,
                             Supported supported, int& outRate, int& outChannels) {
        const int tries[3][2] = {{rate, channels},
                                 {rate, preferredChannels},
                                 {preferredRate, preferredChannels}};
        for (const auto& t : tries) {
            if (t[0] > 0 && t[1] > 0 && supported(t[0], t[1])) {
                outRate = t[0];
                outChannels = t[1];
                return true;
            }
        }
        return false;
    }
    // Drops what is queued and not yet played (flush, stop).
    void Discard();

private:
    QtAudioOutput() = default;
    void Pump(); // on the output thread: moves queued bytes to the device

    QThread* thread_ = nullptr;
    QAudioSink* sink_ = nullptr;  // lives on thread_
    QIODevice* device_ = nullptr; // the sink's push device
    QTimer* timer_ = nullptr;     // lives on thread_
    QObject* context_ = nullptr;  // lives on thread_: target of the calls made there
    int streamChannels_ = 0, deviceRate_ = 0, deviceChannels_ = 0;
    std::mutex mutex_;
    // -- protected by mutex_
    QByteArray pending_;
    PcmRemixer remixer_;           // open only when the device's format differs
    std::vector<std::int16_t> mixed_;
};
