#include "window/tmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSettings>
#include <QShortcut>
#include <QStringListModel>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/tune_file.h"
#include "common/errors.h"
#include "formats/formats.h"
#include "formats/rttl_text.h"
#include "window/application.h"
#include "window/batch_run.h"
#include "window/core_text.h"
#include "window/midi_dialog.h"
#include "window/player.h"
#include "window/split_dialog.h"

namespace {

// The formats that a drop, `tunewright FILE...` and the Convert dialog take: every format the
// table reads but RE, which renumbering overwrites and so stays behind its own button.
std::vector<const tunewright::FormatRow*> ConvertedFormats() {
    std::vector<const tunewright::FormatRow*> rows;
    for (const tunewright::FormatRow& row : tunewright::Formats()) {
        if (row.Reads() && &row != &tunewright::ReFormat()) {
            rows.push_back(&row);
        }
    }
    return rows;
}

// The Convert dialog's entries: RTTL's usual extensions first, as the dialog shows them, then
// every format it converts together, one entry per format with the extensions the first entry
// lacks, then all files.
QStringList ConvertFilters() {
    static constexpr std::array<std::string_view, 3> kFirst{"txt", "rttl", "rtx"};
    QStringList filters{QStringLiteral("RTTL Files (*.txt *.rttl *.rtx)")};
    QStringList everyFormat;
    for (const tunewright::FormatRow* row : ConvertedFormats()) {
        for (const std::string_view extension : row->extensions) {
            everyFormat.append(QStringLiteral("*.") +
                               tunewright::FromCoreText(std::string(extension)));
        }
    }
    filters.append(QStringLiteral("All files Tunewright reads (") +
                   everyFormat.join(QLatin1Char(' ')) + QLatin1Char(')'));
    for (const tunewright::FormatRow* row : ConvertedFormats()) {
        QStringList patterns;
        for (const std::string_view extension : row->extensions) {
            if (std::find(kFirst.begin(), kFirst.end(), extension) == kFirst.end()) {
                patterns.append(QStringLiteral("*.") +
                                tunewright::FromCoreText(std::string(extension)));
            }
        }
        if (!patterns.isEmpty()) {
            // .rtttl is the spelling of RTTTL, as people call the notation by that name.
            const QString name = row == &tunewright::RttlFormat()
                                     ? QStringLiteral("RTTTL")
                                     : tunewright::FromCoreText(std::string(row->description));
            filters.append(name + QStringLiteral(" files (") + patterns.join(QLatin1Char(' ')) +
                           QLatin1Char(')'));
        }
    }
    filters.append(QStringLiteral("All files (*)"));
    return filters;
}

// The window's frame as the layout was drawn: a 4-pixel border around it and a 19-pixel caption
// above the client area. Qt sizes a window by its client area, and the controls sit in it.
constexpr int kFrameBorder = 4;
constexpr int kCaptionHeight = 19;

constexpr int kListItemHeight = 13;

// The laid-out client area and the log pane in it. The pane takes whatever the window grows by.
constexpr QSize kClientSize(357 - 2 * kFrameBorder, 329 - 2 * kFrameBorder - kCaptionHeight);
constexpr QRect kLogArea(16, 96, 313, 193);
constexpr QSize kLogMargins(kClientSize.width() - kLogArea.right() - 1,
                            kClientSize.height() - kLogArea.bottom() - 1);

// Both dialogs open large enough to show their Size and Date columns.
constexpr QSize kDialogSize(700, 450);

// What the window keeps in the application's settings.
const char* const kFolderKey = "folder";
const char* const kSizeKey = "size";
const char* const kFilterKey = "filter";
const char* const kOutputFolderKey = "Conversion/outputFolder";
const char* const kPlaceKey = "main/geometry";

QFont WindowFont() {
    const QString family = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

// How often, at most, the pane takes in the lines of a running batch: each time costs a layout.
constexpr int kShowIntervalMs = 50;

QString Count(std::size_t number) {
    return QLocale().toString(static_cast<qulonglong>(number));
}

QString Files(std::size_t number) {
    return Count(number) + (number == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString Tunes(std::size_t number) {
    return Count(number) + (number == 1 ? QStringLiteral(" tune") : QStringLiteral(" tunes"));
}

// Qt's own dialog (not a platform's) lists files in columns sized for a wider window: "157...tes"
// in Size. The Size, Type and Date columns get the width of their usual texts, and the name the
// rest.
void FitDetailColumns(QFileDialog& dialog) {
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details == nullptr) {
        return;
    }
    const QFontMetrics metrics(details->font());
    const int padding = 3 * metrics.averageCharWidth();
    const QString date =
        QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
    const QString samples[] = {QStringLiteral("1023 bytes"), QStringLiteral("plain text"), date};
    QHeaderView* header = details->header();
    int taken = 0;
    for (int column = 1; column <= 3; ++column) {
        const int width = metrics.horizontalAdvance(samples[column - 1]) + padding;
        header->resizeSection(column, width);
        taken += width;
    }
    // The list's share of the dialog's width, less its places pane.
    constexpr int kPlacesAndMargins = 150;
    header->resizeSection(
        0, std::max(dialog.width() - kPlacesAndMargins - taken, 20 * metrics.averageCharWidth()));
}

// Qt's own dialog selects the folder it lists whenever its file name field is emptied, as it is
// after a folder typed there is entered with Return. The folder stays selected out of sight, files
// picked with Ctrl join it, and Open then enters that folder again instead of taking the files.
// The listed folder is never something to pick: it leaves the selection as soon as it enters it.
void KeepListedFolderUnselected(QFileDialog& dialog) {
    auto* files = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (files == nullptr || files->selectionModel() == nullptr) {
        return;
    }
    QItemSelectionModel* selection = files->selectionModel();
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, &dialog,
                     [files, selection] {
                         const QModelIndex folder = files->rootIndex();
                         if (folder.isValid() && selection->isSelected(folder)) {
                             selection->select(
                                 folder, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
                         }
                     });
}

// Where a dialog opens before it has a folder of its own: where the program was started (a
// terminal's folder), unless that is the root, as it is for a program a desktop starts.
QString StartFolder() {
    const QString current = QDir::currentPath();
    return QDir(current).isRoot() ? QDir::homePath() : current;
}

}  // namespace

Tmain::Tmain(QWidget* parent) : QWidget(parent), sinceShown_(std::make_unique<QElapsedTimer>()) {
    setWindowTitle(QStringLiteral("Tunewright " TUNEWRIGHT_VERSION_TEXT));
    move(217, 131);
    resize(kClientSize);
    // Smaller, it would clip the First ID field and the log.
    setMinimumSize(kClientSize);
    // Where the last run left it, as large as it was then (kept on a screen there is now).
    restoreGeometry(QSettings().value(QLatin1String(kPlaceKey)).toByteArray());
    setFont(WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    CreateControls();
    CreateProgress();
    // The menu's commands of a failed line start once the menu has closed.
    connect(Memo, &tunewright::LogPane::SplitAndConvertAsked, this,
            [this](const QString& collection, std::size_t tunes) {
                QMetaObject::invokeMethod(
                    this, [this, collection, tunes] { SplitAndConvert(collection, tunes); },
                    Qt::QueuedConnection);
            });
    connect(Memo, &tunewright::LogPane::ConvertMovedAsked, this,
            [this](const QString& source, int transpose) {
                QMetaObject::invokeMethod(
                    this, [this, source, transpose] { ConvertMoved(source, transpose); },
                    Qt::QueuedConnection);
            });
    player_ = new tunewright::Player(*Memo);  // plays the log's RE files
    auto* nextFailure = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(nextFailure, &QShortcut::activated, Memo, &tunewright::LogPane::ShowNextFailure);
}

// Cancels a running batch and waits for the file in progress.
Tmain::~Tmain() = default;

void Tmain::CreateProgress() {
    // A strip along the bottom of the log pane, there only while a batch runs: "1,234 of
    // 10,000", a thin bar and Cancel.
    progress_ = new QWidget(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setAutoFillBackground(true);
    QPalette colours = progress_->palette();
    colours.setColor(QPalette::Window, QColor(40, 40, 40));
    colours.setColor(QPalette::WindowText, QColor(220, 220, 220));
    progress_->setPalette(colours);
    auto* layout = new QHBoxLayout(progress_);
    layout->setContentsMargins(4, 1, 1, 1);
    layout->setSpacing(6);
    progressText_ = new QLabel(progress_);
    progressBar_ = new QProgressBar(progress_);
    progressBar_->setAccessibleName(QStringLiteral("Progress of the batch"));
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(4);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), progress_);
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    cancelButton_->setToolTip(QStringLiteral("Stop after the file in progress (Esc)"));
    connect(cancelButton_, &QPushButton::clicked, this, &Tmain::CancelBatch);
    layout->addWidget(progressText_);
    layout->addWidget(progressBar_, 1);
    layout->addWidget(cancelButton_);
    progress_->hide();

    cancelKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancelKey_->setEnabled(false);
    connect(cancelKey_, &QShortcut::activated, this, &Tmain::CancelBatch);

    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    connect(showTimer_, &QTimer::timeout, this, &Tmain::ShowOutcomes);
}

void Tmain::CreateControls() {
    // Tab moves from the two buttons to the First ID field and on to the log; the list is hidden.
    // The first button has the focus first.
    Memo = new tunewright::LogPane(this);
    Memo->setGeometry(kLogArea);

    // The paths go in as one shared list: a batch of 100,000 files starts without copying them.
    listPaths_ = new QStringListModel(this);
    List = new QListView(this);
    List->setModel(listPaths_);
    List->setGeometry(288, 8, 33, 25);
    List->setUniformItemSizes(true);
    List->setGridSize(QSize(List->width(), kListItemHeight));
    List->setVisible(false);
    List->setAccessibleName(QStringLiteral("Files of the batch"));

    Button1 = new QPushButton(QStringLiteral("Convert RTTL to RE"), this);
    Button1->setGeometry(24, 16, 193, 25);
    connect(Button1, &QPushButton::clicked, this, &Tmain::Button1Click);

    Button2 = new QPushButton(QStringLiteral("Corect RE IDs"), this);
    Button2->setGeometry(24, 48, 193, 25);
    connect(Button2, &QPushButton::clicked, this, &Tmain::Button2Click);
    // Return and Enter press the focused button, as Space does.
    for (QPushButton* button : {Button1, Button2}) {
        button->installEventFilter(this);
    }

    EID = new QLineEdit(QStringLiteral("100"), this);
    EID->setGeometry(242, 44, 63, 21);
    // A file dropped on the field is meant for the window, not pasted as text.
    EID->setAcceptDrops(false);
    EID->setAccessibleName(QStringLiteral("First ID"));

    Label1 = new QLabel(QStringLiteral("First ID:"), this);
    QFont bold = font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->move(244, 25);
    // 46 x 13 is the caption's own size in the drawn font; a wider fallback font must not clip it.
    Label1->adjustSize();
    Label1->setBuddy(EID);

    setTabOrder(List, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, EID);
    setTabOrder(EID, Memo);
    // The log comes first among the window's children, so it would take the first focus.
    Button1->setFocus(Qt::OtherFocusReason);
}

QFileDialog* Tmain::NewDialog(tunewright::BatchCommand command) {
    const bool convert = command == tunewright::BatchCommand::kConvert;
    auto* dialog = new QFileDialog(this, convert ? QStringLiteral("Select RTTL files to convert")
                                                 : QStringLiteral("Select RE files to corect IDs"));
    // The first entry is the one the dialog shows; "All files" lets a tune under another name
    // be picked too.
    dialog->setNameFilters(
        convert ? ConvertFilters()
                : QStringList{QStringLiteral("RE Files (*.re)"), QStringLiteral("All files (*)")});
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSizeGripEnabled(true);
    dialog->setObjectName(convert ? QStringLiteral("Opend") : QStringLiteral("Openre"));

    QSettings settings;
    settings.beginGroup(dialog->objectName());
    // The entry last chosen, while the dialog still lists it.
    const QString filter = settings.value(QLatin1String(kFilterKey)).toString();
    if (dialog->nameFilters().contains(filter)) {
        dialog->selectNameFilter(filter);
    }
    dialog->resize(settings.value(QLatin1String(kSizeKey), kDialogSize).toSize());
    FitDetailColumns(*dialog);
    KeepListedFolderUnselected(*dialog);
    const QString remembered = settings.value(QLatin1String(kFolderKey)).toString();
    settings.endGroup();
    if (!remembered.isEmpty() && QDir(remembered).exists()) {
        dialog->setDirectory(remembered);
    } else if (convert) {
#ifdef Q_OS_WIN
        const QString driveD = QStringLiteral("d:\\");
        dialog->setDirectory(QDir(driveD).exists() ? driveD : QDir::homePath());
#else
        dialog->setDirectory(StartFolder());
#endif
    } else {
        // Renumbering usually follows a conversion: start where its RE files went.
        const QString output = settings.value(QLatin1String(kOutputFolderKey)).toString();
        dialog->setDirectory(!output.isEmpty() && QDir(output).exists() ? output : StartFolder());
    }
    return dialog;
}

bool Tmain::IsRttlPath(const QString& path) {
    // By the suffix as Qt tells it, so that a file named ".mid" is a MIDI file too.
    const tunewright::FormatRow* row =
        tunewright::FormatOfExtension("x." + tunewright::ToCoreText(QFileInfo(path).suffix()));
    return row != nullptr && row->Reads() && row != &tunewright::ReFormat();
}

void Tmain::Button1Click() {
    PickAndRun(Opend, tunewright::BatchCommand::kConvert);
}

void Tmain::Button2Click() {
    PickAndRun(Openre, tunewright::BatchCommand::kStamp);
}

void Tmain::ConvertFiles(const QStringList& paths) {
    RunBatch(paths, tunewright::BatchCommand::kConvert);
}

namespace {

// The First ID field's text is an identifier; otherwise `error` says which field is wrong, how,
// and what an identifier may be.
bool CheckFirstId(const QString& text, QString& error) {
    try {
        static_cast<void>(tunewright::ParseFirstId(tunewright::ToCoreText(text)));
    } catch (const tunewright::InvalidIntegerError& invalid) {
        error = QStringLiteral("First ID: ") + tunewright::FromCoreText(invalid.WithRange());
        return false;
    } catch (const std::exception& invalid) {
        error = QStringLiteral("First ID: ") + tunewright::FromCoreText(invalid.what());
        return false;
    }
    return true;
}

}  // namespace

bool Tmain::FirstIdIsValid() {
    QString error;
    if (CheckFirstId(EID->text(), error)) {
        return true;
    }
    // Before any dialog opens or the log is cleared; then the field is ready to be typed over.
    ShowError(error);
    EID->setFocus(Qt::OtherFocusReason);
    EID->selectAll();
    return false;
}

void Tmain::SavePlace() {
    QSettings().setValue(QLatin1String(kPlaceKey), saveGeometry());
}

void Tmain::PickAndRun(QFileDialog*& dialog, tunewright::BatchCommand command) {
    if (BatchRunning() || !FirstIdIsValid()) {
        return;
    }
    // Each run starts clean: a dialog kept from the last run would still hold that batch's
    // selection, and confirming it would run the batch again. Nor is it kept once answered: it
    // would go on listing the batch's folder, and update that list for every RE file written.
    const std::unique_ptr<QFileDialog> running(NewDialog(command));
    dialog = running.get();
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    const QStringList picked = confirmed ? dialog->selectedFiles() : QStringList();

    QSettings settings;
    settings.beginGroup(dialog->objectName());
    settings.setValue(QLatin1String(kSizeKey), dialog->size());
    settings.setValue(QLatin1String(kFilterKey), dialog->selectedNameFilter());
    if (confirmed && !picked.isEmpty()) {
        settings.setValue(QLatin1String(kFolderKey), QFileInfo(picked.first()).absolutePath());
    }
    settings.endGroup();
    dialog = nullptr;
    if (confirmed) {
        RunBatch(picked, command);
    }
}

namespace {

// Whether the probe takes the file at `path` for a MIDI file: its first bytes only are read.
bool IsMidiFile(const QString& path) {
    try {
        return &tunewright::FormatOfFile(tunewright::ToCoreText(path)) == &tunewright::MidiFormat();
    } catch (const tunewright::IoError&) {
        return false;
    }
}

}  // namespace

void Tmain::RunBatch(const QStringList& paths, tunewright::BatchCommand command) {
    if (BatchRunning() || !FirstIdIsValid()) {
        return;
    }
    // A single MIDI file (by its content, as the batch will read it) asks which part, how much
    // of it and how moved; several take the defaults and the length kept from the last dialog.
    // Cancelled, nothing changes. A file that cannot be looked at is the batch's to report.
    tunewright::BatchOptions options;
    if (command == tunewright::BatchCommand::kConvert) {
        if (paths.size() == 1 && IsMidiFile(paths.first())) {
            tunewright::MidiDialog dialog(paths.first(), *player_, this);
            if (dialog.exec() != QDialog::Accepted) {
                return;
            }
            options.midi = dialog.Options();
        } else {
            options.midi = tunewright::MidiDialog::RememberedOptions();
        }
    }
    RunBatch(paths, command, options);
}

void Tmain::RunBatch(const QStringList& paths, tunewright::BatchCommand command,
                     const tunewright::BatchOptions& options) {
    if (BatchRunning() || !FirstIdIsValid()) {
        return;
    }
    listPaths_->setStringList(paths);
    Memo->Clear();
    shown_ = 0;
    lastOutput_.clear();
    sinceShown_->invalidate();
    batch_ = std::make_unique<tunewright::BatchRun>(command, paths,
                                                    tunewright::ToCoreText(EID->text()), options);
    connect(batch_.get(), &tunewright::BatchRun::OutcomesReady, this, &Tmain::OutcomesReady);
    connect(batch_.get(), &tunewright::BatchRun::Finished, this, [this] { EndBatch(false); });
    SetBatchControls(true);
    batch_->Start();
}

void Tmain::SplitAndConvert(const QString& collection, std::size_t tunes) {
    // Before the folder is asked for, as before a file dialog opens.
    if (BatchRunning() || !FirstIdIsValid()) {
        return;
    }
    tunewright::SplitDialog dialog(collection, tunes, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    tunewright::BatchOptions options;
    options.splitInto = dialog.Folder();
    options.tunesExpected = tunes;
    RunBatch({collection}, tunewright::BatchCommand::kConvert, options);
}

void Tmain::ConvertMoved(const QString& source, int transpose) {
    // An RTTL source's notes, moved before its range is checked; no MIDI dialog.
    tunewright::BatchOptions options;
    options.midi.transpose = transpose;
    RunBatch({source}, tunewright::BatchCommand::kConvert, options);
}

void Tmain::AddSplitNotices(const tunewright::BatchRun& batch) {
    const QString collection = QFileInfo(listPaths_->stringList().value(0)).fileName();
    for (const tunewright::BatchRun::SkippedLine& skipped : batch.LinesSkipped()) {
        Memo->AddNotice(QStringLiteral("%1: line %2 %3 and is skipped")
                            .arg(collection, Count(skipped.line),
                                 tunewright::FromCoreText(tunewright::SkipReason(skipped.why))),
                        tunewright::LogPane::NoticeKind::kInfo);
    }
    const QStringList written = batch.TunesWritten();
    if (!written.isEmpty()) {
        Memo->AddNotice(
            QStringLiteral("%1: %2 written into %3")
                .arg(collection, Tunes(written.size()),
                     QDir::toNativeSeparators(QFileInfo(written.first()).absolutePath())),
            tunewright::LogPane::NoticeKind::kInfo);
    }
    // The files of the batch are the tunes now.
    listPaths_->setStringList(written);
}

void Tmain::OutcomesReady() {
    // The first lines show at once; after that, a group at a time.
    if (!sinceShown_->isValid() || sinceShown_->elapsed() >= kShowIntervalMs) {
        ShowOutcomes();
    } else if (!showTimer_->isActive()) {
        showTimer_->start(kShowIntervalMs - static_cast<int>(sinceShown_->elapsed()));
    }
}

void Tmain::ShowOutcomes() {
    if (!batch_) {
        return;
    }
    std::vector<tunewright::FileOutcome> outcomes = batch_->TakeOutcomes();
    sinceShown_->start();
    if (outcomes.empty()) {
        return;
    }
    for (auto outcome = outcomes.rbegin(); outcome != outcomes.rend(); ++outcome) {
        if (outcome->kind == tunewright::OutcomeKind::kConverted) {
            lastOutput_ = tunewright::FromCoreText(outcome->output);
            break;
        }
    }
    shown_ += outcomes.size();
    Memo->AddOutcomes(std::move(outcomes));
    const std::size_t total = batch_->Total();
    progressText_->setText(Count(shown_) + QStringLiteral(" of ") + Count(total));
    // The bar counts in thousandths: a batch may hold more files than an int counts.
    progressBar_->setValue(total == 0 ? 0 : static_cast<int>(shown_ * 1000 / total));
}

void Tmain::EndBatch(bool quietly) {
    if (!batch_) {
        return;
    }
    batch_->Wait();
    ShowOutcomes();
    showTimer_->stop();
    const std::unique_ptr<tunewright::BatchRun> batch = std::move(batch_);
    const QString error = batch->Error();
    const std::size_t notReached = batch->Total() - batch->Done();
    if (batch->SplitsFirst()) {
        AddSplitNotices(*batch);
    }
    if (!error.isEmpty()) {
        Memo->AddNotice(error, tunewright::LogPane::NoticeKind::kProblem);
    } else if (batch->CancelRequested() && notReached != 0) {
        Memo->AddNotice(
            QStringLiteral("Cancelled: ") + Files(notReached) + QStringLiteral(" not reached"),
            tunewright::LogPane::NoticeKind::kInfo);
    }
    if (batch->Kind() == tunewright::BatchCommand::kConvert) {
        Memo->AddNotice(Count(Memo->Count(tunewright::OutcomeKind::kConverted)) +
                            QStringLiteral(" converted, ") +
                            Count(Memo->Count(tunewright::OutcomeKind::kConversionFailed)) +
                            QStringLiteral(" failed"),
                        tunewright::LogPane::NoticeKind::kInfo);
    } else {
        Memo->AddNotice(
            Count(Memo->Count(tunewright::OutcomeKind::kStamped)) + QStringLiteral(" renumbered"),
            tunewright::LogPane::NoticeKind::kInfo);
    }
    // The RE files went where the last one converted went: renumbering starts there.
    if (!lastOutput_.isEmpty()) {
        QSettings().setValue(QLatin1String(kOutputFolderKey),
                             QFileInfo(lastOutput_).absolutePath());
    }
    SetBatchControls(false);
    // A cancelled batch shows what it did and did not reach, where it stopped; F3 still goes to
    // its failures.
    if (batch->CancelRequested() && notReached != 0) {
        Memo->ShowEnd();
    } else {
        Memo->ShowFirstFailure();
    }
    if (!error.isEmpty() && !quietly) {
        ShowError(error);
    }
    emit BatchFinished();
}

void Tmain::CancelBatch() {
    if (batch_) {
        batch_->Cancel();
        cancelButton_->setEnabled(false);
    }
}

void Tmain::CancelBatchAndWait() {
    if (batch_) {
        batch_->Cancel();
        EndBatch(true);
    }
}

void Tmain::SetBatchControls(bool running) {
    if (running) {
        progressText_->setText(Count(0) + QStringLiteral(" of ") + Count(batch_->Total()));
        progressBar_->setRange(0, 1000);
        progressBar_->setValue(0);
        cancelButton_->setEnabled(true);
        Memo->SetFooter(progress_);
        setCursor(Qt::BusyCursor);
    } else {
        Memo->SetFooter(nullptr);
        progress_->setParent(this);
        progress_->hide();
        unsetCursor();
    }
    // The buttons start no other batch meanwhile. The focus they lose comes back to them,
    // unless the user put it elsewhere.
    QWidget* focused = focusWidget();
    if (running && (focused == Button1 || focused == Button2)) {
        focusBeforeBatch_ = focused;
    }
    Button1->setEnabled(!running);
    Button2->setEnabled(!running);
    Memo->SetBatchRunning(running);
    if (running) {
        focusAfterDisabling_ = focusBeforeBatch_ != nullptr ? focusWidget() : nullptr;
    } else if (focusBeforeBatch_ != nullptr) {
        if (focusWidget() == focusAfterDisabling_) {
            focusBeforeBatch_->setFocus(Qt::OtherFocusReason);
        }
        focusBeforeBatch_ = nullptr;
    }
    // Escape cancels the batch while it runs, and otherwise stops a playing tune.
    cancelKey_->setEnabled(running);
    player_->SetStopKeyTaken(running);
}

void Tmain::ShowError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, tunewright::MessageTitle(), message, QMessageBox::Ok,
                    this);
    box.exec();
}

void Tmain::closeEvent(QCloseEvent* event) {
    // Nothing to ask: the files done are done, and the one in progress is finished first.
    CancelBatchAndWait();
    SavePlace();
    QWidget::closeEvent(event);
}

void Tmain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The focused control shows its focus frame whenever the window comes to the front, not
    // only after a Tab: the keyboard works from the start.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        setAttribute(Qt::WA_KeyboardFocusChange);
        if (QWidget* focused = focusWidget()) {
            focused->update();
        }
    }
}

void Tmain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Memo->resize(width() - kLogArea.left() - kLogMargins.width(),
                 height() - kLogArea.top() - kLogMargins.height());
}

bool Tmain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == Button1 || watched == Button2)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A held key starts the command once, not once per repeat.
            if (!key->isAutoRepeat()) {
                static_cast<QPushButton*>(watched)->click();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tmain::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && IsRttlPath(url.toLocalFile())) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

void Tmain::dropEvent(QDropEvent* event) {
    // RE files are left out: renumbering overwrites, so it stays behind its button.
    QStringList rttlPaths;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && IsRttlPath(url.toLocalFile())) {
            rttlPaths.append(url.toLocalFile());
        }
    }
    if (rttlPaths.isEmpty()) {
        event->ignore();
        return;
    }
    if (BatchRunning()) {
        event->ignore();
        QToolTip::showText(mapToGlobal(event->position().toPoint()),
                           QStringLiteral("A batch is running: drop the files again once it ends"),
                           this);
        return;
    }
    event->acceptProposedAction();
    // The batch runs once the drop is over, so that the file manager is not kept waiting in its
    // drag for the whole batch, nor for an error box.
    QMetaObject::invokeMethod(
        this, [this, rttlPaths] { RunBatch(rttlPaths, tunewright::BatchCommand::kConvert); },
        Qt::QueuedConnection);
}
