#include "window/batch_run.h"

#include <QThread>

#include <exception>
#include <utility>

#include "batch/batch.h"
#include "window/core_text.h"

namespace tunewright {

namespace {

// The batch's paths, each in the core's text as the batch comes to it.
class QtPaths final : public PathList {
public:
    explicit QtPaths(const QStringList& paths) noexcept : paths_(paths) {}

    bool Next(std::string& path) override {
        if (next_ == paths_.size()) {
            return false;
        }
        path = ToCoreText(paths_[next_++]);
        return true;
    }

private:
    const QStringList& paths_;
    qsizetype next_ = 0;
};

}  // namespace

BatchRun::BatchRun(BatchCommand command, QStringList paths, std::string firstIdText,
                   MidiOptions midi, QObject* parent)
    : QObject(parent),
      command_(command),
      paths_(std::move(paths)),
      firstIdText_(std::move(firstIdText)),
      midi_(std::move(midi)) {}

BatchRun::~BatchRun() {
    Cancel();
    Wait();
}

void BatchRun::Start() {
    thread_ = QThread::create([this] { Run(); });
    thread_->setParent(this);
    // Queued to this object's thread: Finished comes from the event loop, after the last
    // OutcomesReady.
    connect(thread_, &QThread::finished, this, &BatchRun::Finished, Qt::QueuedConnection);
    thread_->start();
}

void BatchRun::Wait() {
    if (thread_ != nullptr) {
        thread_->wait();
    }
}

void BatchRun::Run() {
    QtPaths batch(paths_);
    // Each batch counts afresh from the First ID: the window keeps no identifier between them.
    std::int32_t currentId = 0;
    try {
        if (command_ == BatchCommand::kConvert) {
            RunConvertBatch(batch, firstIdText_, *this, currentId, {}, midi_);
        } else {
            RunStampBatch(batch, firstIdText_, *this, currentId);
        }
    } catch (const std::exception& error) {
        // Shown as a line of the log pane.
        error_ = ShownText(error.what());
    } catch (...) {
        error_ = QStringLiteral("Unknown error");
    }
}

void BatchRun::Add(const FileOutcome& outcome) {
    ++done_;
    bool tell = false;
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(outcome);
        tell = !std::exchange(told_, true);
    }
    if (tell) {
        emit OutcomesReady();
    }
}

std::vector<FileOutcome> BatchRun::TakeOutcomes() {
    std::vector<FileOutcome> taken;
    const std::lock_guard lock(mutex_);
    taken.swap(waiting_);
    told_ = false;
    return taken;
}

}  // namespace tunewright
