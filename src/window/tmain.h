// The main window: two command buttons, the First ID field, the log pane, the hidden list of the
// running batch's paths and the two open-file dialogs. RTTL files dropped on it, or named on the
// command line, are converted as if picked in Opend. A batch runs on a thread of its own: the
// window shows how far it is, and Escape or Cancel stops it after the file in progress. The
// dialogs' folders, sizes and filters, and the window's own size and place, are kept in the
// application's QSettings. A batch of a single MIDI file asks first how to take it (midi_dialog.h).
// A failed line's menu starts the batch its reason suggests: a collection split into a folder and
// its tunes converted, or the file converted moved by octaves.
#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "batch/batch_log.h"
#include "window/log_pane.h"

class QElapsedTimer;
class QProgressBar;
class QShortcut;
class QStringListModel;
class QTimer;

namespace tunewright {
class BatchRun;
class Player;
struct BatchOptions;
}  // namespace tunewright

class Tmain : public QWidget {
    Q_OBJECT

public:
    explicit Tmain(QWidget* parent = nullptr);
    ~Tmain() override;

    // The extensions of the sources Opend's filters list: RTTL sources and MIDI files.
    static bool IsRttlPath(const QString& path);

    // Converts `paths` in order, as if they had been picked in Opend.
    void ConvertFiles(const QStringList& paths);

    [[nodiscard]] bool BatchRunning() const noexcept { return batch_ != nullptr; }
    // Stops a running batch after the file in progress and waits for that file: its temporary
    // file is gone and a changed mode set back once this returns.
    void CancelBatchAndWait();
    // Keeps the window's size and place for the next run; closing the window keeps them too.
    void SavePlace();

    tunewright::LogPane* Memo;
    // Hidden; its model holds the paths of the current batch.
    QListView* List;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label1;
    QLineEdit* EID;
    // The open-file dialogs, made afresh for each run of their command and there only while
    // they are open.
    QFileDialog* Opend = nullptr;
    QFileDialog* Openre = nullptr;

public slots:
    void Button1Click();
    void Button2Click();
    // Stops the running batch after the file in progress, if one runs.
    void CancelBatch();

signals:
    // A batch has ended, its lines and notices shown and any error box closed.
    void BatchFinished();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateProgress();
    // Makes the command's dialog afresh, in its remembered folder and size.
    QFileDialog* NewDialog(tunewright::BatchCommand command);
    void PickAndRun(QFileDialog*& dialog, tunewright::BatchCommand command);
    // A single MIDI file asks first how to take it; then runs the batch with those options.
    void RunBatch(const QStringList& paths, tunewright::BatchCommand command);
    // Runs the batch with `options`, asking nothing.
    void RunBatch(const QStringList& paths, tunewright::BatchCommand command,
                  const tunewright::BatchOptions& options);
    // What a failed line's menu asks: asks for the folder the collection's tunes go into, then
    // splits it and converts them; converts one file moved by `transpose` semitones.
    void SplitAndConvert(const QString& collection, std::size_t tunes);
    void ConvertMoved(const QString& source, int transpose);
    // The notices of a collection split: the lines skipped, and where its tunes went.
    void AddSplitNotices(const tunewright::BatchRun& batch);
    // Shows the outcomes that came in, at most every few tens of milliseconds.
    void OutcomesReady();
    void ShowOutcomes();
    // Shows the batch's last lines and what it did in sum, and gives the controls back; with
    // `quietly`, no error box.
    void EndBatch(bool quietly);
    void SetBatchControls(bool running);
    // Whether the First ID field holds an identifier; otherwise an error box says why, and the
    // field takes the focus with its text selected.
    bool FirstIdIsValid();
    void ShowError(const QString& message);

    QStringListModel* listPaths_ = nullptr;
    std::unique_ptr<tunewright::BatchRun> batch_;
    std::size_t shown_ = 0;
    // The last RE file written by the running batch, for the renumbering dialog's folder.
    QString lastOutput_;
    QTimer* showTimer_ = nullptr;
    std::unique_ptr<QElapsedTimer> sinceShown_;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QShortcut* cancelKey_ = nullptr;
    QWidget* focusBeforeBatch_ = nullptr;
    QWidget* focusAfterDisabling_ = nullptr;
    tunewright::Player* player_ = nullptr;
};
