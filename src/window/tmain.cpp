#include "window/tmain.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QResizeEvent>
#include <QSettings>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "batch/batch.h"
#include "window/application.h"
#include "window/core_text.h"
#include "window/player.h"

namespace {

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
const char* const kOutputFolderKey = "Conversion/outputFolder";

QFont WindowFont() {
    const QString family = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

// The paths of List, handed to the batch one at a time. The count
// is taken once, before the first file.
class ListPaths final : public tunewright::PathList {
public:
    explicit ListPaths(const QListWidget& list) : list_(list), count_(list.count()) {}

    bool Next(std::string& path) override {
        if (next_ == count_) {
            return false;
        }
        path = tunewright::ToCoreText(list_.item(next_++)->text());
        return true;
    }

private:
    const QListWidget& list_;
    int count_;
    int next_ = 0;
};

// The wait cursor, for as long as a batch runs, whichever way it ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Shows the log's gathered lines when the batch ends, whichever way it ends, so that they are in
// the pane before an error box opens.
class ShownLog {
public:
    explicit ShownLog(tunewright::LogPane& pane) : pane_(pane) {}
    ~ShownLog() {
        pane_.Flush();
        pane_.ShowFirstFailure();
    }
    ShownLog(const ShownLog&) = delete;
    ShownLog& operator=(const ShownLog&) = delete;

private:
    tunewright::LogPane& pane_;
};

// Passes a conversion batch's lines on to the pane, noting which was the last file converted:
// the batch adds one line per path, in order.
class ConvertedFiles final : public tunewright::BatchLog {
public:
    explicit ConvertedFiles(tunewright::BatchLog& log) : log_(log) {}

    void Clear() override {
        log_.Clear();
        lines_ = 0;
    }
    void AddLine(std::string_view line) override {
        if (line.ends_with(tunewright::kConvertedOk)) {
            lastConverted_ = lines_;
        }
        ++lines_;
        log_.AddLine(line);
    }
    void ConversionFailed(std::string_view fileName,
                          const tunewright::ReadFailure& failure) override {
        log_.ConversionFailed(fileName, failure);
    }
    void Converted(std::string_view path, std::int32_t id) override { log_.Converted(path, id); }

    // The position in the batch of the last file converted, or -1.
    [[nodiscard]] int LastConverted() const { return lastConverted_; }

private:
    tunewright::BatchLog& log_;
    int lines_ = 0;
    int lastConverted_ = -1;
};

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

bool RunModally(QFileDialog& dialog, QStringList& picked) {
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    picked = dialog.selectedFiles();
    return true;
}

// Where a dialog opens before it has a folder of its own: where the program was started (a
// terminal's folder), unless that is the root, as it is for a program a desktop starts.
QString StartFolder() {
    const QString current = QDir::currentPath();
    return QDir(current).isRoot() ? QDir::homePath() : current;
}

}  // namespace

Tmain::Tmain(QWidget* parent) : QWidget(parent), runDialog_(RunModally) {
    setWindowTitle(QStringLiteral("Tunewright " TUNEWRIGHT_VERSION_TEXT));
    move(217, 131);
    resize(kClientSize);
    // Smaller, it would clip the First ID field and the log.
    setMinimumSize(kClientSize);
    setFont(WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    CreateControls();
    new tunewright::Player(*this);  // plays the log's RE files; a child of the window
}

void Tmain::CreateControls() {
    // Created in the tab order; the pane takes no Tab focus and the list is hidden, so Tab moves
    // between the two buttons and the First ID field.
    Memo = new tunewright::LogPane(this);
    Memo->setGeometry(kLogArea);

    List = new QListWidget(this);
    List->setGeometry(288, 8, 33, 25);
    List->setUniformItemSizes(true);
    List->setVisible(false);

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

    Label1 = new QLabel(QStringLiteral("First ID:"), this);
    QFont bold = font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->move(244, 25);
    // 46 x 13 is the caption's own size in the drawn font; a wider fallback font must not clip it.
    Label1->adjustSize();

    setTabOrder(Memo, List);
    setTabOrder(List, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, EID);
}

QFileDialog* Tmain::NewDialog(Command command) {
    const bool convert = command == Command::kConvert;
    auto* dialog = new QFileDialog(this, convert ? QStringLiteral("Select RTTL files to convert")
                                                 : QStringLiteral("Select RE files to corect IDs"));
    // The first entry is the one the dialog shows; "All files" lets a tune under another name
    // be picked too.
    dialog->setNameFilters(
        convert
            ? QStringList{QStringLiteral("RTTL Files (*.txt *.rttl *.rtx)"),
                          QStringLiteral("RTTTL files (*.rtttl)"), QStringLiteral("All files (*)")}
            : QStringList{QStringLiteral("RE Files (*.re)"), QStringLiteral("All files (*)")});
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSizeGripEnabled(true);
    dialog->setObjectName(convert ? QStringLiteral("Opend") : QStringLiteral("Openre"));

    QSettings settings;
    settings.beginGroup(dialog->objectName());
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
    const QString suffix = QFileInfo(path).suffix();
    for (const char* rttl : {"txt", "rttl", "rtx", "rtttl"}) {
        if (suffix.compare(QLatin1String(rttl), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

void Tmain::Button1Click() {
    PickAndRun(Opend, Command::kConvert);
}

void Tmain::Button2Click() {
    PickAndRun(Openre, Command::kStamp);
}

void Tmain::ConvertFiles(const QStringList& paths) {
    RunBatch(paths, Command::kConvert);
}

void Tmain::PickAndRun(QFileDialog*& dialog, Command command) {
    // Each run starts clean: a dialog kept from the last run would still hold that batch's
    // selection, and confirming it would run the batch again. Nor is it kept once answered: it
    // would go on listing the batch's folder, and update that list for every RE file written.
    const std::unique_ptr<QFileDialog> running(NewDialog(command));
    dialog = running.get();
    QStringList picked;
    const bool confirmed = runDialog_(*dialog, picked);

    QSettings settings;
    settings.beginGroup(dialog->objectName());
    settings.setValue(QLatin1String(kSizeKey), dialog->size());
    if (confirmed && !picked.isEmpty()) {
        settings.setValue(QLatin1String(kFolderKey), QFileInfo(picked.first()).absolutePath());
    }
    settings.endGroup();
    dialog = nullptr;
    if (confirmed) {
        RunBatch(picked, command);
    }
}

void Tmain::RunBatch(const QStringList& paths, Command command) {
    // The RE files go beside their sources: the last one converted tells where.
    ConvertedFiles converted(*Memo);
    const auto NoteOutputFolder = [this, &converted] {
        if (converted.LastConverted() < 0) {
            return;
        }
        const QString source = List->item(converted.LastConverted())->text();
        QSettings().setValue(QLatin1String(kOutputFolderKey), QFileInfo(source).absolutePath());
    };
    // Errors stop here: Qt's event loop must not see an exception, and the window goes on.
    try {
        List->clear();
        List->addItems(paths);
        for (int i = 0; i < List->count(); ++i) {
            List->item(i)->setSizeHint(QSize(List->width(), kListItemHeight));
        }
        ListPaths batch(*List);
        const std::string firstId = tunewright::ToCoreText(EID->text());
        const WaitCursor wait;
        const ShownLog shown(*Memo);
        if (command == Command::kConvert) {
            tunewright::RunConvertBatch(batch, firstId, converted, CurrentId);
        } else {
            tunewright::RunStampBatch(batch, firstId, *Memo, CurrentId);
        }
    } catch (const std::exception& error) {
        NoteOutputFolder();
        ShowError(tunewright::FromCoreText(error.what()));
        return;
    } catch (...) {
        NoteOutputFolder();
        ShowError(QStringLiteral("Unknown error"));
        return;
    }
    NoteOutputFolder();
}

void Tmain::ShowError(const QString& message) {
    if (reportError_) {
        reportError_(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, tunewright::MessageTitle(), message, QMessageBox::Ok,
                    this);
    box.exec();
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
    event->acceptProposedAction();
    // The batch runs once the drop is over, so that the file manager is not kept waiting in its
    // drag for the whole batch, nor for an error box.
    QMetaObject::invokeMethod(
        this, [this, rttlPaths] { RunBatch(rttlPaths, Command::kConvert); }, Qt::QueuedConnection);
}
