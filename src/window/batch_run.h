// One batch of the window's two commands, run on a thread of its own so that the window repaints
// and answers while it runs. The outcomes wait here, in order, until the window takes them a
// group at a time.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/batch_log.h"

class QThread;

namespace tunewright {

class BatchRun final : public QObject, private BatchLog {
    Q_OBJECT

public:
    // `paths` are turned into the core's text one at a time, on the batch's thread; MIDI
    // sources are read with `midi`.
    BatchRun(BatchCommand command, QStringList paths, std::string firstIdText,
             MidiOptions midi = {}, QObject* parent = nullptr);
    // Cancels and waits for the file in progress.
    ~BatchRun() override;
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    void Start();
    // Stops the batch once the file in progress is done; the files after it are not touched.
    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    // Blocks until the batch's thread has ended. Finished still comes, from the event loop.
    void Wait();

    // The outcomes that came in since the last call, in the batch's order.
    [[nodiscard]] std::vector<FileOutcome> TakeOutcomes();

    [[nodiscard]] BatchCommand Kind() const noexcept { return command_; }
    [[nodiscard]] std::size_t Total() const noexcept {
        return static_cast<std::size_t>(paths_.size());
    }
    [[nodiscard]] bool CancelRequested() const noexcept {
        return cancelled_.load(std::memory_order_relaxed);
    }
    // Once finished: the files done, and the message of the error that ended the batch (empty
    // when none did).
    [[nodiscard]] std::size_t Done() const noexcept { return done_; }
    [[nodiscard]] const QString& Error() const noexcept { return error_; }

signals:
    // Outcomes are waiting. Sent once until TakeOutcomes has taken them, so that a fast batch
    // does not queue one call per file.
    void OutcomesReady();
    // The batch's thread has ended.
    void Finished();

private:
    // The batch's side, on its thread.
    void Run();
    void Clear() override {}
    void Add(const FileOutcome& outcome) override;
    [[nodiscard]] bool StopRequested() const override { return CancelRequested(); }

    const BatchCommand command_;
    const QStringList paths_;
    const std::string firstIdText_;
    const MidiOptions midi_;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancelled_{false};

    std::mutex mutex_;
    std::vector<FileOutcome> waiting_;
    bool told_ = false;

    // Written by the batch's thread, read once it has ended.
    std::size_t done_ = 0;
    QString error_;
};

}  // namespace tunewright
