#include "window/tmain.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <exception>
#include <string>

#include "batch/batch.h"
#include "window/core_text.h"

namespace {

// The window's frame as the layout was drawn: a 4-pixel border around it and a 19-pixel caption
// above the client area. Qt sizes a window by its client area, and the controls sit in it.
constexpr int kFrameBorder = 4;
constexpr int kCaptionHeight = 19;

constexpr int kListItemHeight = 13;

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
    ~ShownLog() { pane_.Flush(); }
    ShownLog(const ShownLog&) = delete;
    ShownLog& operator=(const ShownLog&) = delete;

private:
    tunewright::LogPane& pane_;
};

bool RunModally(QFileDialog& dialog, QStringList& picked) {
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    picked = dialog.selectedFiles();
    return true;
}

}  // namespace

Tmain::Tmain(QWidget* parent) : QWidget(parent), runDialog_(RunModally) {
    setWindowTitle(QStringLiteral("Tunewright " TUNEWRIGHT_VERSION_TEXT));
    move(217, 131);
    resize(357 - 2 * kFrameBorder, 329 - 2 * kFrameBorder - kCaptionHeight);
    setFont(WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    CreateControls();
    SetUpDialogs();
}

void Tmain::CreateControls() {
    // Created in the tab order; the pane takes no Tab focus and the list is hidden, so Tab moves
    // between the two buttons and the First ID field.
    Memo = new tunewright::LogPane(this);
    Memo->setGeometry(16, 96, 313, 193);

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

void Tmain::SetUpDialogs() {
    Opend = new QFileDialog(this, QStringLiteral("Select RTTL files to convert"));
    Opend->setNameFilter(QStringLiteral("RTTL Files (*.txt *.rttl *.rtx)"));
#ifdef Q_OS_WIN
    const QString driveD = QStringLiteral("d:\\");
    Opend->setDirectory(QDir(driveD).exists() ? driveD : QDir::homePath());
#else
    Opend->setDirectory(QDir::homePath());
#endif

    Openre = new QFileDialog(this, QStringLiteral("Select RE files to corect IDs"));
    Openre->setNameFilter(QStringLiteral("RE Files (*.re)"));

    for (QFileDialog* dialog : {Opend, Openre}) {
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setSizeGripEnabled(true);
    }
}

bool Tmain::IsRttlPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    for (const char* rttl : {"txt", "rttl", "rtx"}) {
        if (suffix.compare(QLatin1String(rttl), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

void Tmain::Button1Click() {
    PickAndRun(*Opend, Command::kConvert);
}

void Tmain::Button2Click() {
    PickAndRun(*Openre, Command::kStamp);
}

void Tmain::PickAndRun(QFileDialog& dialog, Command command) {
    QStringList picked;
    if (!runDialog_(dialog, picked)) {
        return;
    }
    RunBatch(picked, command);
}

void Tmain::RunBatch(const QStringList& paths, Command command) {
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
            tunewright::RunConvertBatch(batch, firstId, *Memo, CurrentId);
        } else {
            tunewright::RunStampBatch(batch, firstId, *Memo, CurrentId);
        }
    } catch (const std::exception& error) {
        ShowError(tunewright::FromCoreText(error.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unknown error"));
    }
}

void Tmain::ShowError(const QString& message) {
    if (reportError_) {
        reportError_(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, this);
    box.exec();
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
