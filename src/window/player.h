// Playing tunes from the log pane: double-clicking a " -> Converted OK" or " -> OK" line plays
// that RE file, double-clicking again or Escape stops it, and the pane's right-click menu offers
// "Play", "Stop" and "Save as audio…". The sound is rendered as the audio device asks for it;
// nothing is written to disk to play a tune.
#pragma once

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "common/read_failure.h"
#include "sound/renderer.h"
#include "tune/tune.h"

class QAudioSink;
class QLabel;
class QMenu;
class QShortcut;

namespace tunewright {

class LogPane;

// The rendered tune as a device that an audio sink pulls its bytes from: native 16-bit samples,
// made on request, one request's worth at a time.
class RenderDevice final : public QIODevice {
    Q_OBJECT

public:
    RenderDevice(std::unique_ptr<ToneRenderer> renderer, QObject* parent = nullptr);

    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override;
    [[nodiscard]] bool atEnd() const override;
    [[nodiscard]] const ToneRenderer& Renderer() const noexcept { return *renderer_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<ToneRenderer> renderer_;
};

// The seam around the audio device: the window's tests put a recording fake in its place.
class AudioOutput : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts pulling samples of `format` from `source`, which tells its whole length as
    // bytesAvailable() up front (as RenderDevice does). Answers false, starting nothing, when
    // there is no audio output device.
    virtual bool Start(QIODevice& source, const QAudioFormat& format) = 0;
    virtual void Stop() = 0;
    // The rate to render at: the one asked for when the device takes it, else the device's own.
    [[nodiscard]] virtual int SampleRateFor(int wanted) const { return wanted; }

signals:
    // The source ran dry and its last sample has been played, or the device failed.
    void Finished();
};

// The default audio output device through Qt Multimedia.
class SystemAudioOutput final : public AudioOutput {
    Q_OBJECT

public:
    explicit SystemAudioOutput(QObject* parent = nullptr);
    ~SystemAudioOutput() override;

    bool Start(QIODevice& source, const QAudioFormat& format) override;
    void Stop() override;
    [[nodiscard]] int SampleRateFor(int wanted) const override;

private:
    void StateChanged();
    void WatchDrain();

    QAudioSink* sink_ = nullptr;
    QIODevice* source_ = nullptr;
    // The source's whole length in microseconds of sound, taken at the start.
    qint64 length_ = 0;
    // After the sink went idle: since when, and how long it still had to play then.
    QTimer drainWatch_;
    QElapsedTimer draining_;
    qint64 drainLeftMs_ = 0;
};

class Player final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kNoDevice = "No audio output device is available";

    // Attaches to the log pane, whose lines it plays; a child of the pane. Escape in the pane's
    // window stops the tune.
    explicit Player(LogPane& pane);

    void SetAudioOutput(std::unique_ptr<AudioOutput> output);
    // While another command holds Escape (a running batch, to cancel it), Escape leaves the
    // tune playing.
    void SetStopKeyTaken(bool taken);

    // The RE file that log line `line` stands for, or an empty text when the line is not a
    // converted or renumbered file of the last batch.
    [[nodiscard]] QString PlayablePath(int line) const;

    // Plays the RE file at `path` from its start, stopping whatever played before; log line
    // `line`, the one it was asked from, is marked while it plays.
    void Play(const QString& path, int line = -1);
    // Plays `tune`, read in memory from `path` (a MIDI file heard before it is converted), as
    // Play does; PlayingPath then names `path`.
    void PlayTune(const Tune& tune, const QString& path, int line = -1);
    void Stop();
    // Plays `path`, or stops it when it is the one playing.
    void Toggle(const QString& path, int line = -1);
    // Asks where to save `path`'s tune as audio and writes it there; where it went shows for a
    // while along the foot of the log.
    void SaveAs(const QString& path);
    // The same as a MIDI file, for a sequencer to edit. A file in the way is replaced only when
    // Tunewright wrote it.
    void SaveAsMidi(const QString& path);

    [[nodiscard]] bool IsPlaying() const noexcept { return device_ != nullptr; }
    [[nodiscard]] const QString& PlayingPath() const noexcept { return playingPath_; }

    // Adds "Play", "Stop", "Save as audio…" and "Save as MIDI…" for log line `line` to the
    // pane's menu.
    void AddMenuCommands(QMenu& menu, int line);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void PlayingChanged(bool playing);

private:
    void Finished();
    void ShowMessage(const QString& message);
    void ShowSavedNotice(const QString& text);
    // Runs `work` on `path`'s tune: the reason it gives, or the error it raises, shows in a
    // message box. Answers whether it did its work.
    bool Attempt(const QString& path, const std::function<bool(ReadFailure&)>& work);
    // Runs `write`, which writes `path`'s tune to `picked`, as Attempt does; once written,
    // `notice` and `picked` show along the foot of the log.
    void Save(const QString& path, const QString& picked, const QString& notice,
              const std::function<bool(ReadFailure&)>& write);
    void UpdateStopKey();

    LogPane& pane_;
    std::unique_ptr<AudioOutput> output_;
    QPointer<RenderDevice> device_;
    QString playingPath_;
    QShortcut* stopKey_;
    QLabel* savedNotice_;
    QTimer savedNoticeTimer_;
    bool stopKeyTaken_ = false;
    bool toldNoDevice_ = false;
};

}  // namespace tunewright
