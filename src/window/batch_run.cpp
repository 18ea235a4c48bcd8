#include "window/batch_run.h"

#include <QThread>

#include <algorithm>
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
                   BatchOptions options, QObject* parent)
    : QObject(parent),
      command_(command),
      paths_(std::move(paths)),
      firstIdText_(std::move(firstIdText)),
      options_(std::move(options)),
      total_(options_.splitInto.isEmpty() ? static_cast<std::size_t>(paths_.size())
                                          : options_.tunesExpected) {}

// The thread uses this object's members, and destroying a running QThread aborts the program, so
// the thread must end first.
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
        if (command_ == BatchCommand::kConvert && !options_.splitInto.isEmpty()) {
            SplitAndConvert(currentId);
        } else if (command_ == BatchCommand::kConvert) {
            RunConvertBatch(batch, firstIdText_, *this, currentId, {}, options_.midi);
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

void BatchRun::SplitAndConvert(std::int32_t& currentId) {
    // Each tune is one more file of the batch as it is written; Cancel stops the splitting too.
    class Log final : public SplitLog {
    public:
        explicit Log(BatchRun& run) : run_(run) {}

        bool Written(const std::string& path) override {
            run_.tunes_.push_back(path);
            run_.total_.store(std::max(run_.tunes_.size(), run_.options_.tunesExpected),
                              std::memory_order_relaxed);
            return !run_.CancelRequested();
        }
        void Skip(std::size_t line, Skipped why) override { run_.skipped_.push_back({line, why}); }

    private:
        BatchRun& run_;
    };
    Log log(*this);
    static_cast<void>(
        SplitCollection(ToCoreText(paths_.front()), ToCoreText(options_.splitInto), log));
    // Fewer than expected when the collection changed since it was read, or Cancel stopped it.
    total_.store(tunes_.size(), std::memory_order_relaxed);
    PathSpan tunes(tunes_);
    RunConvertBatch(tunes, firstIdText_, *this, currentId, {}, options_.midi);
}

QStringList BatchRun::TunesWritten() const {
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(tunes_.size()));
    for (const std::string& path : tunes_) {
        paths.append(FromCoreText(path));
    }
    return paths;
}

void BatchRun::Add(const FileOutcome& outcome) {
    ++done_;
    bool tell = false;
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(outcome);
        tell = !std::exchange(told_, true);
    }
    // Sent after the lock is released: a directly connected slot that calls TakeOutcomes would
    // otherwise deadlock on mutex_.
    if (tell) {
        emit OutcomesReady();
    }
}

std::vector<FileOutcome> BatchRun::TakeOutcomes() {
    std::vector<FileOutcome> taken;
    const std::lock_guard lock(mutex_);
    taken.swap(waiting_);
    // Reset under the same lock as the swap, so the next outcome signals again: three Adds before
    // a take send one signal, a fourth after it another.
    told_ = false;
    return taken;
}

}  // namespace tunewright
