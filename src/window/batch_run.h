// One batch of the window's two commands, run on a thread of its own so that the window repaints
// and answers while it runs. The outcomes wait here, in order, until the window takes them a
// group at a time. A conversion may first split a collection into its tunes, and convert those.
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
#include "batch/split_collection.h"

class QThread;

namespace tunewright {

// What a conversion does beyond converting its paths as they are.
struct BatchOptions {
    // How sources are read: a MIDI file's part and length, and the semitones every source's
    // notes are moved by, as --transpose does.
    MidiOptions midi;
    // When not empty, the batch's one path is a collection: its tunes are written into this
    // folder first, as split does, and they are the files converted.
    QString splitInto;
    // The tunes the collection was found to hold, for the progress until they are written.
    std::size_t tunesExpected = 0;
};

class BatchRun final : public QObject, private BatchLog {
    Q_OBJECT

public:
    // A line of the collection that splitting skipped.
    struct SkippedLine {
        std::size_t line = 0;
        SplitLog::Skipped why = SplitLog::Skipped::kNoTitle;
    };

    // `paths` are turned into the core's text one at a time, on the batch's thread; sources are
    // read with `options.midi`.
    BatchRun(BatchCommand command, QStringList paths, std::string firstIdText,
             BatchOptions options = {}, QObject* parent = nullptr);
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
    [[nodiscard]] bool SplitsFirst() const noexcept { return !options_.splitInto.isEmpty(); }
    // The files the batch converts or renumbers: for a collection split first, the tunes it was
    // found to hold until they are written, then the tunes written.
    [[nodiscard]] std::size_t Total() const noexcept {
        return total_.load(std::memory_order_relaxed);
    }
    [[nodiscard]] bool CancelRequested() const noexcept {
        return cancelled_.load(std::memory_order_relaxed);
    }
    // Once finished: the files done, and the message of the error that ended the batch (empty
    // when none did).
    [[nodiscard]] std::size_t Done() const noexcept { return done_; }
    [[nodiscard]] const QString& Error() const noexcept { return error_; }
    // Once finished, for a collection split first: the paths of its tunes as written, and the
    // lines skipped.
    [[nodiscard]] QStringList TunesWritten() const;
    [[nodiscard]] const std::vector<SkippedLine>& LinesSkipped() const noexcept { return skipped_; }

signals:
    // Outcomes are waiting. Sent once until TakeOutcomes has taken them, so that a fast batch
    // does not queue one call per file.
    void OutcomesReady();
    // The batch's thread has ended.
    void Finished();

private:
    // The batch's side, on its thread.
    void Run();
    // Writes the collection's tunes into their folder, and converts them.
    void SplitAndConvert(std::int32_t& currentId);
    void Clear() override {}
    void Add(const FileOutcome& outcome) override;
    [[nodiscard]] bool StopRequested() const override { return CancelRequested(); }

    const BatchCommand command_;
    const QStringList paths_;
    const std::string firstIdText_;
    const BatchOptions options_;
    std::atomic<std::size_t> total_;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancelled_{false};

    std::mutex mutex_;
    std::vector<FileOutcome> waiting_;
    bool told_ = false;

    // Written by the batch's thread, read once it has ended.
    std::size_t done_ = 0;
    QString error_;
    std::vector<std::string> tunes_;
    std::vector<SkippedLine> skipped_;
};

}  // namespace tunewright
