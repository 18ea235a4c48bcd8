#include "window/player.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShortcut>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "batch/export_file.h"
#include "batch/tune_file.h"
#include "common/errors.h"
#include "formats/formats.h"
#include "sound/audio_export.h"
#include "window/application.h"
#include "window/core_text.h"
#include "window/log_pane.h"

namespace tunewright {

namespace {

constexpr std::size_t kSampleBytes = sizeof(std::int16_t);

// The sink is fed from the window's thread: a buffer this long rides over a busy moment of it
// without a gap in the sound.
constexpr qint64 kBufferMs = 500;
// How often the sink is asked how much it has played while its buffer drains.
constexpr int kDrainPollMs = 10;
// Kept open beyond what the sink still had to play when it went idle, for the error of its
// count.
constexpr int kDrainMarginMs = 40;
// A sink that never counts the whole tune as played is stopped this long after it should have.
constexpr int kDrainGraceMs = 1000;

// How long `bytes` of `format` sound.
qint64 Microseconds(const QAudioFormat& format, qint64 bytes) {
    const qint64 bytesPerSecond = qint64{format.bytesPerFrame()} * format.sampleRate();
    return bytesPerSecond > 0 ? bytes / bytesPerSecond * 1'000'000 +
                                    bytes % bytesPerSecond * 1'000'000 / bytesPerSecond
                              : 0;
}

// The save dialog's filter for a format: "WAV audio (*.wav)".
QString SaveFilter(const AudioFormatRow& row) {
    return FromCoreText(std::string(row.description) + " (*." + std::string(row.name) + ")");
}

// How long the status line saying where a tune was saved stays.
constexpr int kSavedNoticeMs = 10000;

// A save dialog that asks our own rule for replacing a file before it closes: a name that
// Tunewright would refuse is refused while the dialog is open, so that nobody is asked whether to
// replace a file, says yes, and is then told no. The dialog's own question comes only for a file
// that may be replaced. (A platform's own dialog closes without asking; saving refuses then.)
class SaveDialog final : public QFileDialog {
public:
    // `require` raises an error saying why a path may not be replaced.
    SaveDialog(QWidget* parent, const QString& title,
               std::function<void(const std::string&)> require)
        : QFileDialog(parent, title), require_(std::move(require)) {
        setAcceptMode(QFileDialog::AcceptSave);
    }

    void accept() override {
        const QStringList picked = selectedFiles();
        if (!picked.isEmpty()) {
            try {
                require_(ToCoreText(picked.constFirst()));
            } catch (const std::exception& refused) {
                // Over the dialog, which stays open for another name.
                auto* box = new QMessageBox(QMessageBox::Warning, MessageTitle(),
                                            FromCoreText(refused.what()), QMessageBox::Ok, this);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    std::function<void(const std::string&)> require_;
};

}  // namespace

RenderDevice::RenderDevice(std::unique_ptr<ToneRenderer> renderer, QObject* parent)
    : QIODevice(parent), renderer_(std::move(renderer)) {}

qint64 RenderDevice::bytesAvailable() const {
    const std::uint64_t samplesLeft = renderer_->TotalSamples() - renderer_->SamplesDone();
    return static_cast<qint64>(samplesLeft * kSampleBytes) + QIODevice::bytesAvailable();
}

bool RenderDevice::atEnd() const {
    return renderer_->SamplesDone() == renderer_->TotalSamples() && QIODevice::atEnd();
}

qint64 RenderDevice::readData(char* data, qint64 maxSize) {
    // The sink's buffer is not promised to be aligned for samples: rendered through a block of
    // our own.
    std::array<std::int16_t, 2048> block;
    qint64 written = 0;
    while (maxSize - written >= static_cast<qint64>(kSampleBytes)) {
        const auto wanted = std::min<std::size_t>(
            block.size(), static_cast<std::size_t>(maxSize - written) / kSampleBytes);
        const std::size_t count = renderer_->Render(std::span(block).first(wanted));
        if (count == 0) {
            break;
        }
        std::memcpy(data + written, block.data(), count * kSampleBytes);
        written += static_cast<qint64>(count * kSampleBytes);
    }
    return written;
}

SystemAudioOutput::SystemAudioOutput(QObject* parent) : AudioOutput(parent) {
    drainWatch_.setInterval(kDrainPollMs);
    connect(&drainWatch_, &QTimer::timeout, this, &SystemAudioOutput::WatchDrain);
}

SystemAudioOutput::~SystemAudioOutput() {
    Stop();
}

int SystemAudioOutput::SampleRateFor(int wanted) const {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() ||
        (wanted >= device.minimumSampleRate() && wanted <= device.maximumSampleRate())) {
        return wanted;
    }
    return std::clamp(device.preferredFormat().sampleRate(), kLowestSampleRate, kHighestSampleRate);
}

bool SystemAudioOutput::Start(QIODevice& source, const QAudioFormat& format) {
    Stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return false;
    }
    source_ = &source;
    length_ = Microseconds(format, source.bytesAvailable());
    sink_ = new QAudioSink(device, format, this);
    sink_->setBufferSize(format.bytesForDuration(kBufferMs * 1000));
    connect(sink_, &QAudioSink::stateChanged, this, &SystemAudioOutput::StateChanged);
    sink_->start(&source);
    if (sink_->error() == QAudio::OpenError) {
        Stop();
        return false;
    }
    return true;
}

void SystemAudioOutput::Stop() {
    if (sink_ == nullptr) {
        return;
    }
    drainWatch_.stop();
    source_ = nullptr;
    QAudioSink* sink = std::exchange(sink_, nullptr);
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater();
}

void SystemAudioOutput::StateChanged() {
    if (sink_ == nullptr) {
        return;
    }
    if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        emit Finished();
        return;
    }
    // Idle says only that the source has nothing more: the device's buffer still holds the end
    // of the tune, and stopping the sink now throws it away.
    if (sink_->state() == QAudio::IdleState && source_->atEnd() && !drainWatch_.isActive()) {
        // What the sink counts as played is right while it is fed; once its buffer runs dry the
        // count jumps ahead by the device's latency. So the time left is taken now, and the
        // sink stays open that long, and until its count has reached the end too.
        drainLeftMs_ =
            std::max<qint64>(0, length_ - sink_->processedUSecs()) / 1000 + kDrainMarginMs;
        draining_.start();
        drainWatch_.start();
    }
}

void SystemAudioOutput::WatchDrain() {
    const qint64 waited = draining_.elapsed();
    if ((waited >= drainLeftMs_ && sink_->processedUSecs() >= length_) ||
        waited >= drainLeftMs_ + kDrainGraceMs) {
        drainWatch_.stop();
        emit Finished();
    }
}

Player::Player(LogPane& pane)
    : QObject(&pane), pane_(pane), stopKey_(new QShortcut(QKeySequence(Qt::Key_Escape), &pane)) {
    setObjectName(QStringLiteral("player"));
    SetAudioOutput(std::make_unique<SystemAudioOutput>());
    // Escape means something only while a tune plays; it works anywhere in the window.
    stopKey_->setContext(Qt::WindowShortcut);
    stopKey_->setEnabled(false);
    connect(stopKey_, &QShortcut::activated, this, &Player::Stop);
    savedNotice_ = new QLabel(pane_.viewport());
    savedNotice_->setObjectName(QStringLiteral("savedNotice"));
    savedNotice_->setWordWrap(true);
    savedNotice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    savedNotice_->setMargin(3);
    savedNotice_->setAutoFillBackground(true);
    savedNotice_->setBackgroundRole(QPalette::Window);  // not the black of the log it lies on
    QPalette colours = savedNotice_->palette();
    colours.setColor(QPalette::Window, QColor(64, 64, 64));
    colours.setColor(QPalette::WindowText, Qt::white);
    savedNotice_->setPalette(colours);
    savedNotice_->hide();
    savedNoticeTimer_.setSingleShot(true);
    connect(&savedNoticeTimer_, &QTimer::timeout, savedNotice_, &QLabel::hide);
    pane_.viewport()->installEventFilter(this);
    pane_.SetLineCommands([this](QMenu& menu, int line) { AddMenuCommands(menu, line); });
}

void Player::SetStopKeyTaken(bool taken) {
    stopKeyTaken_ = taken;
    UpdateStopKey();
}

void Player::UpdateStopKey() {
    stopKey_->setEnabled(IsPlaying() && !stopKeyTaken_);
}

void Player::SetAudioOutput(std::unique_ptr<AudioOutput> output) {
    Stop();
    output_ = std::move(output);
    connect(output_.get(), &AudioOutput::Finished, this, &Player::Finished);
}

QString Player::PlayablePath(int line) const {
    const FileOutcome* outcome = pane_.OutcomeAt(line);
    if (outcome == nullptr || outcome->kind == OutcomeKind::kConversionFailed) {
        return {};
    }
    return FromCoreText(outcome->output);
}

void Player::Play(const QString& path, int line) {
    Stop();
    Tune tune;
    if (!Attempt(path, [&](ReadFailure& failure) {
            return ReadTuneFile(ToCoreText(path), tune, failure);
        })) {
        return;
    }
    PlayTune(tune, path, line);
}

void Player::PlayTune(const Tune& tune, const QString& path, int line) {
    Stop();
    RenderOptions options;
    options.sampleRate = output_->SampleRateFor(kDefaultSampleRate);
    auto* device =
        new RenderDevice(std::make_unique<ToneRenderer>(tune.notes.Entries(), options), this);
    device->open(QIODevice::ReadOnly);
    QAudioFormat format;
    format.setSampleRate(options.sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!output_->Start(*device, format)) {
        delete device;
        // Said once: a window without a device is still good for everything else.
        if (!toldNoDevice_) {
            toldNoDevice_ = true;
            ShowMessage(QString::fromLatin1(kNoDevice));
        }
        return;
    }
    device_ = device;
    playingPath_ = path;
    pane_.MarkLine(line);
    UpdateStopKey();
    emit PlayingChanged(true);
}

void Player::Stop() {
    if (device_ == nullptr) {
        return;
    }
    output_->Stop();
    device_->deleteLater();
    device_ = nullptr;
    playingPath_.clear();
    pane_.MarkLine(-1);
    UpdateStopKey();
    emit PlayingChanged(false);
}

void Player::Toggle(const QString& path, int line) {
    if (IsPlaying() && playingPath_ == path) {
        Stop();
    } else {
        Play(path, line);
    }
}

void Player::Finished() {
    Stop();
}

void Player::SaveAs(const QString& path) {
    // Every audio row replaces what its writer may: audio, or an empty file.
    SaveDialog dialog(pane_.window(), QStringLiteral("Save as audio"), [](const std::string& name) {
        RequireReplaceableByExport(*FormatNamed(AudioFormatName(AudioFormat::kWav)), name);
    });
    QStringList filters;
    for (const AudioFormatRow& row : kAudioFormats) {
        filters.append(SaveFilter(row));
    }
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.selectFile(FromCoreText(AudioPathFor(ToCoreText(path), AudioFormat::kWav)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString picked = dialog.selectedFiles().constFirst();
    // The name's own extension decides; a name without one takes the chosen filter's.
    const std::string audioPath = ToCoreText(picked);
    std::optional<AudioFormat> format = AudioFormatOfPath(audioPath);
    if (!format) {
        const auto filter = static_cast<std::size_t>(
            std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
        format = kAudioFormats.at(filter).format;
    }
    Save(path, picked, QStringLiteral("Saved as audio: "), [&](ReadFailure& failure) {
        ExportOptions options;
        options.to = FormatNamed(AudioFormatName(*format));
        ExportReport report;
        return ExportTuneFile(ToCoreText(path), audioPath, true, options, failure, nullptr, report);
    });
}

void Player::SaveAsMidi(const QString& path) {
    SaveDialog dialog(pane_.window(), QStringLiteral("Save as MIDI"), [](const std::string& name) {
        RequireReplaceableByExport(MidiFormat(), name);
    });
    dialog.setNameFilters({QStringLiteral("MIDI files (*.mid *.midi)")});
    dialog.setDefaultSuffix(QStringLiteral("mid"));
    QString offered = FromCoreText(ExportPathFor(ToCoreText(path), MidiFormat()));
    // The RE file of a converted MIDI file is named after it, so the name beside it is most
    // often the user's own MIDI file, which is never replaced: offer a name of its own.
    if (QFileInfo::exists(offered)) {
        offered.insert(offered.size() - 4, QStringLiteral("-ringtone"));
    }
    dialog.selectFile(offered);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString picked = dialog.selectedFiles().constFirst();
    Save(path, picked, QStringLiteral("Saved as MIDI: "), [&](ReadFailure& failure) {
        ExportOptions options;
        options.to = &MidiFormat();
        ExportReport report;
        return ExportTuneFile(ToCoreText(path), ToCoreText(picked), true, options, failure, nullptr,
                              report);
    });
}

bool Player::Attempt(const QString& path, const std::function<bool(ReadFailure&)>& work) {
    try {
        ReadFailure failure;
        if (work(failure)) {
            return true;
        }
        ShowMessage(QFileInfo(path).fileName() + QStringLiteral(": ") +
                    FromCoreText(Describe(failure)));
    } catch (const std::exception& error) {
        ShowMessage(FromCoreText(error.what()));
    }
    return false;
}

void Player::Save(const QString& path, const QString& picked, const QString& notice,
                  const std::function<bool(ReadFailure&)>& write) {
    if (Attempt(path, write)) {
        ShowSavedNotice(notice + QDir::toNativeSeparators(picked));
    }
}

void Player::ShowSavedNotice(const QString& text) {
    // A line of status along the foot of the log, gone by itself: nothing to close, and no
    // change of focus hides it as it would a tooltip.
    QWidget& pane = *pane_.viewport();
    savedNotice_->setText(text);
    const int height = savedNotice_->heightForWidth(pane.width());
    savedNotice_->setGeometry(0, pane.height() - height, pane.width(), height);
    savedNotice_->show();
    savedNotice_->raise();
    savedNoticeTimer_.start(kSavedNoticeMs);
}

void Player::AddMenuCommands(QMenu& menu, int line) {
    const QString path = PlayablePath(line);
    menu.addSeparator();
    QAction* play = menu.addAction(QStringLiteral("Play"));
    QAction* stop = menu.addAction(QStringLiteral("Stop"));
    QAction* save = menu.addAction(QStringLiteral("Save as audio…"));
    QAction* saveMidi = menu.addAction(QStringLiteral("Save as MIDI…"));
    play->setEnabled(!path.isEmpty());
    stop->setEnabled(IsPlaying());
    save->setEnabled(!path.isEmpty());
    saveMidi->setEnabled(!path.isEmpty());
    connect(play, &QAction::triggered, this, [this, path, line] { Play(path, line); });
    connect(stop, &QAction::triggered, this, &Player::Stop);
    connect(save, &QAction::triggered, this, [this, path] { SaveAs(path); });
    connect(saveMidi, &QAction::triggered, this, [this, path] { SaveAsMidi(path); });
}

bool Player::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick || watched != pane_.viewport()) {
        return QObject::eventFilter(watched, event);
    }
    const auto* click = static_cast<QMouseEvent*>(event);
    const QPoint at = click->position().toPoint();
    const int line = pane_.LineAt(at);
    const QString path = PlayablePath(line);
    if (path.isEmpty()) {
        return QObject::eventFilter(watched, event);
    }
    Toggle(path, line);
    return true;
}

void Player::ShowMessage(const QString& message) {
    QMessageBox::warning(pane_.window(), MessageTitle(), message);
}

}  // namespace tunewright
