// The window on the offscreen platform: its initial state, both commands through their buttons
// and keys with the dialogs answered as a user answers them, the dialogs' remembered folders and
// sizes, errors, drops, the failure tooltip, the log's copy menu, resizing, and batches that run
// while the window answers, with their progress, Cancel and notices.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/byte_source.h"
#include "formats/formats.h"
#include "rttl/rttl_reader.h"
#include "support/re_files.h"
#include "support/test_files.h"
#include "window/application.h"
#include "window/modal_answers.h"
#include "window/player.h"
#include "window/split_dialog.h"
#include "window/tmain.h"

using tunewright::testing::Bytes;
using tunewright::testing::ReadFile;
using tunewright::testing::TempDir;
using tunewright::testing::WriteFile;

namespace {

constexpr std::string_view kGoodTune = "Good:d=4,o=5,b=140:8d,8d#,c6,p,2c.6";
constexpr std::string_view kOtherTune = "Other:d=8,o=6,b=100:c,c,d,e";
// Letters instead of notes: this notation is not read.
constexpr std::string_view kBadTune = "Friends Theme #1:DGA+CBAGGDgAAppaaaa \n";
// Three tunes one a line, as RTTL is shared, a blank line and a line that is no tune among them.
constexpr std::string_view kCollection =
    "Good:d=4,o=5,b=140:8d,8d#,c6,p,2c.6\n\nOther:d=8,o=6,b=100:c,c,d,e\nmore tunes below\n"
    "Third:d=4,o=5,b=100:c,e,g\n";

std::int32_t IdOf(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    if (bytes.size() < 4) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                     std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

bool Exists(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path));
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The lines as the log pane shows them, notices left out; a fresh pane holds one empty line.
QStringList LinesOf(const tunewright::LogPane& pane) {
    QStringList lines;
    for (int line = 0; line < pane.document()->blockCount(); ++line) {
        if (!pane.NoticeAt(line)) {
            lines.append(pane.document()->findBlockByNumber(line).text());
        }
    }
    return lines;
}

// The notices after the lines.
QStringList NoticesOf(const tunewright::LogPane& pane) {
    QStringList notices;
    for (int line = 0; line < pane.document()->blockCount(); ++line) {
        if (pane.NoticeAt(line)) {
            notices.append(pane.document()->findBlockByNumber(line).text());
        }
    }
    return notices;
}

// How a line of the log is drawn: italic or not, and in which colour; the same all along it.
struct LineLook {
    bool italic = false;
    QBrush colour;
    bool uniform = true;

    bool operator==(const LineLook&) const = default;
};

LineLook LookOf(const tunewright::LogPane& pane, int line) {
    const QTextBlock block = pane.document()->findBlockByNumber(line);
    LineLook look;
    bool first = true;
    for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
        const QTextCharFormat format = piece.fragment().charFormat();
        const LineLook here{format.fontItalic(), format.foreground()};
        if (first) {
            look = here;
            first = false;
        } else if (!(here == look)) {
            look.uniform = false;
        }
    }
    return look;
}

// The contrast of a colour against black, as WCAG measures it: 7 or more reads well.
double ContrastOnBlack(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
                             0.0722 * linear(colour.blueF());
    return (luminance + 0.05) / 0.05;
}

// Whether two colours are alike, as anti-aliased text is to its colour.
bool Near(QRgb pixel, QRgb colour, int within = 40) {
    return std::abs(qRed(pixel) - qRed(colour)) <= within &&
           std::abs(qGreen(pixel) - qGreen(colour)) <= within &&
           std::abs(qBlue(pixel) - qBlue(colour)) <= within;
}

// What the reader says about a source, as the tooltip should show it.
QString ReasonFor(std::string_view source) {
    const Bytes bytes = tunewright::testing::ToBytes(source);
    tunewright::MemorySource input(bytes);
    tunewright::Tune tune;
    tunewright::ReadFailure failure;
    if (tunewright::ReadRttl(input, tune, failure)) {
        return {};
    }
    return QString::fromStdString(tunewright::Describe(failure));
}

// An RE-sized file with recognisable bytes after the identifier.
Bytes SomeReFile() {
    return tunewright::testing::ReFileOf("Some:d=8,o=6,b=180:c,e,g,c7,p,2g", 1);
}

}  // namespace

class TmainTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tmain> window_;
    std::unique_ptr<TempDir> dir_;
    // Where the window's settings go during one test; never the user's own settings file.
    std::unique_ptr<TempDir> settingsDir_;
    std::unique_ptr<tunewright::testing::ModalAnswers> modals_;
    // The next answer of the dialog: nullopt stands for Cancel.
    std::optional<QStringList> answer_;
    int dialogRuns_ = 0;
    // The dialog that opened last, as the window names it, and its title.
    QString shownDialog_;
    QString titleAtOpen_;
    // Looks at the dialog while it is open.
    std::function<void(QFileDialog&)> inspect_;
    // What the dialog held when it opened last: its selection, its file name field, its folder
    // and its size.
    QStringList selectedAtOpen_;
    QString nameFieldAtOpen_;
    QString folderAtOpen_;
    QSize sizeAtOpen_;
    // A size the user gives the dialog before answering, if any.
    std::optional<QSize> resizeTo_;
    QStringList errors_;
    // What the log pane showed when the last error was reported.
    QString paneAtError_;

    void Answer(std::initializer_list<std::string> names) {
        QStringList paths;
        for (const std::string& name : names) {
            paths.append(Q(*dir_ / name));
        }
        answer_ = paths;
    }

    // Clicks the button, answers its dialog with `answer_`, and waits for the batch to end.
    void Click(QPushButton* button) {
        modals_->picks = {answer_};
        QTest::mouseClick(button, Qt::LeftButton);
        WaitForBatch();
    }

    void WaitForBatch() {
        QVERIFY(QTest::qWaitFor([this] { return !window_->BatchRunning(); }, 60000));
        errors_ = modals_->BoxTexts();
    }

    // Converts the named files of the folder as `tunewright FILE...` does.
    void Convert(std::initializer_list<std::string> names) {
        QStringList paths;
        for (const std::string& name : names) {
            paths.append(Q(*dir_ / name));
        }
        window_->ConvertFiles(paths);
        WaitForBatch();
    }

    static QLineEdit* NameField(QFileDialog& dialog) {
        return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }

    // Notes what the dialog shows as it opens, and gives it the size the user gives it.
    void LookAtDialog(QFileDialog& dialog) {
        ++dialogRuns_;
        shownDialog_ = dialog.objectName();
        titleAtOpen_ = dialog.windowTitle();
        if (inspect_) {
            inspect_(dialog);
        }
        selectedAtOpen_ = dialog.selectedFiles();
        QLineEdit* nameField = NameField(dialog);
        nameFieldAtOpen_ = nameField != nullptr ? nameField->text() : QStringLiteral("(none)");
        folderAtOpen_ = dialog.directory().absolutePath();
        sizeAtOpen_ = dialog.size();
        if (resizeTo_) {
            dialog.resize(*resizeTo_);
        }
    }

    // Starts converting a.txt `count` times over one RE file, a batch long enough to act on while
    // it runs, and waits for its first lines.
    void StartLongBatch(int count) {
        WriteFile(*dir_ / "a.txt", kGoodTune);
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths.append(Q(*dir_ / "a.txt"));
        }
        window_->ConvertFiles(paths);
        QVERIFY(window_->BatchRunning());
        QTRY_VERIFY(window_->Memo->OutcomeAt(0) != nullptr);
    }

    QWidget* Progress() { return window_->findChild<QWidget*>(QStringLiteral("progress")); }

    void ShowActive() {
        window_->show();
        QApplication::setActiveWindow(window_.get());
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    // Triggers the entry `caption` of the log's right-click menu at `at`; answers whether it was
    // enabled.
    bool TriggerLogMenu(QPoint at, const QString& caption) {
        const std::unique_ptr<QMenu> menu = window_->Memo->CreateContextMenu(at);
        for (QAction* action : menu->actions()) {
            if (action->text() == caption) {
                if (!action->isEnabled()) {
                    return false;
                }
                action->trigger();
                return true;
            }
        }
        return false;
    }

    // Opens the log's menu for the current line from the keyboard, as Shift+F10 does, or with
    // `menuKey` as the Menu key does (the platform turns that key into a keyboard's context menu
    // event), and triggers its entry `caption`; answers whether it was there and enabled.
    bool TriggerCurrentLineMenu(const QString& caption, bool menuKey = false) {
        bool triggered = false;
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            opened = menu != nullptr;
            if (menu == nullptr) {
                return;
            }
            for (QAction* action : menu->actions()) {
                if (action->text() == caption && action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    triggered = true;
                    return;
                }
            }
            menu->close();
        });
        if (menuKey) {
            const QRect caret = window_->Memo->cursorRect();
            QContextMenuEvent key(QContextMenuEvent::Keyboard, caret.center(),
                                  window_->Memo->viewport()->mapToGlobal(caret.center()));
            // To the focused widget, as the window delivers the key's menu.
            QApplication::sendEvent(window_->Memo, &key);
        } else {
            QTest::keyClick(window_->Memo, Qt::Key_F10, Qt::ShiftModifier);
        }
        return opened && triggered;
    }

    QPushButton* ButtonNamed(const QByteArray& name) {
        return name == "convert" ? window_->Button1 : window_->Button2;
    }

    QString NativePath(const std::string& name) {
        return QDir::toNativeSeparators(Q(*dir_ / name));
    }

    // What hovering the line of a source converted into `name` with identifier `id` shows.
    QString ConvertedText(const std::string& name, std::int32_t id, std::string_view source) {
        const Bytes bytes = tunewright::testing::ToBytes(source);
        tunewright::MemorySource input(bytes);
        auto tune = std::make_unique<tunewright::Tune>();
        tunewright::ReadFailure failure;
        if (!tunewright::ReadRttl(input, *tune, failure)) {
            return {};
        }
        auto entries = tune->notes.Entries();
        if (!entries.empty() && entries.back().pitch == tunewright::kPausePitch) {
            entries = entries.first(entries.size() - 1);  // the writer leaves it out
        }
        int units = 0;
        int pauses = 0;
        for (const tunewright::NoteEntry& entry : entries) {
            units += entry.duration;
            pauses += entry.pitch == tunewright::kPausePitch ? 1 : 0;
        }
        const int notes = static_cast<int>(entries.size()) - pauses;
        const int tenths = (units * 8 + 50) / 100;
        return NativePath(name) + QStringLiteral("\nid %1, %2 note%3, %4 pause%5, %6.%7 s")
                                      .arg(id)
                                      .arg(notes)
                                      .arg(notes == 1 ? QString() : QStringLiteral("s"))
                                      .arg(pauses)
                                      .arg(pauses == 1 ? QString() : QStringLiteral("s"))
                                      .arg(tenths / 10)
                                      .arg(tenths % 10);
    }

    QPoint PointOnLine(int line) {
        const QTextBlock block = window_->Memo->document()->findBlockByNumber(line);
        const QRect area = window_->Memo->cursorRect(QTextCursor(block));
        return {area.left() + 10, area.center().y()};
    }

    void HoverLog(QPoint at) {
        QWidget* viewport = window_->Memo->viewport();
        QHelpEvent hover(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &hover);
    }

    std::unique_ptr<QMimeData> DroppedFiles(std::initializer_list<std::string> names) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& name : names) {
            urls.append(QUrl::fromLocalFile(Q(*dir_ / name)));
        }
        urls.append(QUrl(QStringLiteral("https://example.org/song.txt")));
        data->setUrls(urls);
        return data;
    }

    // Drags `data` over the log pane and drops it there, as a file manager does; answers whether
    // the window took the drag.
    bool DropOnLog(const QMimeData& data) {
        QWidget* target = window_->Memo->viewport();
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        const bool taken = enter.isAccepted();
        if (taken) {
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
        }
        QCoreApplication::processEvents();
        return taken;
    }

private slots:
    void initTestCase() { tunewright::SetUpApplication(); }

    void init() {
        dir_ = std::make_unique<TempDir>();
        settingsDir_ = std::make_unique<TempDir>();
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope,
                               QString::fromStdString(settingsDir_->Path().string()));
        }
        QVERIFY(QSettings().fileName().startsWith(
            QString::fromStdString(settingsDir_->Path().string())));
        NewWindow();
    }

    // A window as the program makes it at its start, with the dialogs and errors answered here.
    void NewWindow() {
        window_ = std::make_unique<Tmain>();
        modals_ = std::make_unique<tunewright::testing::ModalAnswers>();
        modals_->onFileDialog = [this](QFileDialog& dialog) { LookAtDialog(dialog); };
        modals_->onBox = [this](QMessageBox&) { paneAtError_ = window_->Memo->toPlainText(); };
        answer_.reset();
        resizeTo_.reset();
        shownDialog_.clear();
        inspect_ = nullptr;
        dialogRuns_ = 0;
        errors_.clear();
    }

    void cleanup() {
        QToolTip::hideText();
        window_.reset();
        modals_.reset();
        dir_.reset();
        settingsDir_.reset();
    }

    // Each caption is on the control a user expects behind it: the button reading "Convert RTTL
    // to RE" asks for RTTL files, the one reading "Corect RE IDs" for RE files, and "First ID:"
    // stands right above the field that numbering starts from. The title carries the build's
    // version.
    void captionsLeadToTheirCommands() {
        Tmain& w = *window_;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tunewright " TUNEWRIGHT_VERSION_TEXT));
        const struct {
            QString caption;
            QString dialog;
        } buttons[] = {{QStringLiteral("Convert RTTL to RE"), QStringLiteral("Opend")},
                       {QStringLiteral("Corect RE IDs"), QStringLiteral("Openre")}};
        for (const auto& [caption, dialog] : buttons) {
            QList<QPushButton*> found;
            for (QPushButton* button : w.findChildren<QPushButton*>()) {
                if (button->text() == caption && button->isVisibleTo(&w)) {
                    found.append(button);
                }
            }
            QVERIFY2(found.size() == 1, qPrintable(caption));
            shownDialog_.clear();
            Click(found.front());
            QVERIFY2(shownDialog_ == dialog, qPrintable(caption));
        }
        QLabel* label = nullptr;
        for (QLabel* candidate : w.findChildren<QLabel*>()) {
            if (candidate->text() == QStringLiteral("First ID:")) {
                label = candidate;
            }
        }
        QVERIFY(label != nullptr);
        const QRect caption = label->geometry();
        const QRect field = w.EID->geometry();
        QVERIFY(caption.bottom() < field.top());
        QVERIFY(caption.left() < field.right() && field.left() < caption.right());
    }

    void opensWithAnEmptyLog() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.EID->text(), QStringLiteral("100"));
        QCOMPARE(LinesOf(*w.Memo), QStringList{QString()});
        QVERIFY(w.Memo->isReadOnly());
        QVERIFY(w.Memo->verticalScrollBar()->isVisibleTo(&w));
        QVERIFY(w.List->isHidden());
        QCOMPARE(w.List->model()->rowCount(), 0);
    }

    // As drawn on screen: the log is white text on black, the First ID caption is bold (its
    // strokes darker and wider than the same text drawn regular), and the window's text is
    // small, about 8 points: capitals of at most 11 pixels at 96 pixels per inch.
    void looksAsDrawn() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Convert({"a.txt"});
        const QImage log = w.Memo->viewport()->grab().toImage();
        const QRect firstLine =
            w.Memo->cursorRect(QTextCursor(w.Memo->document()->findBlockByNumber(0)));
        int light = 0;
        for (int x = 0; x < log.width(); ++x) {
            for (int y = firstLine.top(); y <= firstLine.bottom(); ++y) {
                light += qGray(log.pixel(x, y)) > 160 ? 1 : 0;
            }
        }
        QVERIFY2(light > 20, "no light text on the log's first line");
        QCOMPARE(QColor(log.pixel(log.width() - 5, log.height() - 5)), QColor(Qt::black));

        // The rows and the amount of ink of a caption drawn on the window's background.
        const auto ink = [](QWidget& widget, int& rows) {
            const QImage image = widget.grab().toImage();
            const int background = qGray(image.pixel(0, 0));
            int total = 0;
            rows = 0;
            for (int y = 0; y < image.height(); ++y) {
                int inRow = 0;
                for (int x = 0; x < image.width(); ++x) {
                    inRow += std::max(0, background - qGray(image.pixel(x, y)));
                }
                rows += inRow > 0 ? 1 : 0;
                total += inRow;
            }
            return total;
        };
        QLabel regular(w.Label1->text(), &w);
        regular.setFont(w.font());
        regular.adjustSize();
        int boldRows = 0;
        int regularRows = 0;
        const int boldInk = ink(*w.Label1, boldRows);
        const int regularInk = ink(regular, regularRows);
        QVERIFY2(boldInk > regularInk * 6 / 5, "the First ID caption is not drawn bold");
        QVERIFY2(boldRows <= 11, qPrintable(QStringLiteral("caption %1 px high").arg(boldRows)));
        QVERIFY(boldRows >= 6);
    }

    // The layout as a user sees it: the two buttons stacked on the left, one as wide as the
    // other; the First ID caption over its field to their right; the log below them all, the
    // widest control; nothing overlapping, nothing clipped, everything inside the window.
    void placesTheControlsWithNothingClipped() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect button1 = w.Button1->geometry();
        const QRect button2 = w.Button2->geometry();
        const QRect field = w.EID->geometry();
        const QRect caption = w.Label1->geometry();
        const QRect log = w.Memo->geometry();
        QCOMPARE(button1.left(), button2.left());
        QCOMPARE(button1.width(), button2.width());
        QVERIFY(button1.bottom() < button2.top());
        QVERIFY(button1.right() < field.left() && button1.right() < caption.left());
        QVERIFY(caption.bottom() < field.top());
        for (const QRect& above : {button1, button2, field, caption}) {
            QVERIFY(above.bottom() < log.top());
            QVERIFY(log.left() <= above.left() && above.right() <= log.right());
        }
        const QRect controls[] = {button1, button2, field, caption, log};
        for (const QRect& control : controls) {
            QVERIFY(w.rect().contains(control));
            for (const QRect& other : controls) {
                QVERIFY(&control == &other || !control.intersects(other));
            }
        }
        const QSize captionText = w.Label1->fontMetrics().size(0, w.Label1->text());
        QVERIFY2(caption.width() >= captionText.width() && caption.height() >= captionText.height(),
                 "the First ID caption is clipped");
        for (QPushButton* button : {w.Button1, w.Button2}) {
            const QSize needed = button->sizeHint();
            QVERIFY2(button->width() >= needed.width() && button->height() >= needed.height(),
                     qPrintable(button->text() + QStringLiteral(" is clipped")));
        }
        QVERIFY(field.height() >= w.EID->fontMetrics().height());
        // The log shows several lines at the window's first size.
        QVERIFY(w.Memo->viewport()->height() > 8 * w.Memo->fontMetrics().height());
    }

    // The first button has the focus first; Tab goes on to the second, the First ID field and
    // the log, and round again; Shift+Tab goes back.
    void tabMovesBetweenTheButtonsTheFieldAndTheLog() {
        Tmain& w = *window_;
        ShowActive();
        QCOMPARE(QApplication::focusWidget(), w.Button1);
        const QList<QWidget*> order{w.Button2, w.EID, w.Memo, w.Button1};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        for (auto back = order.rbegin() + 1; back != order.rend(); ++back) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), *back);
        }
        // In the log too, after a batch.
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Convert({"a.txt"});
        w.EID->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.EID, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.Memo);
        QTest::keyClick(w.Memo, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.Button1);
    }

    void dialogsPickSeveralFilesOfTheirKind() {
        Tmain& w = *window_;
        QCOMPARE(w.Opend, nullptr);
        QCOMPARE(w.Openre, nullptr);
        QStringList filters;
        QString folder;
        inspect_ = [&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            folder = dialog.directory().absolutePath();
            QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
            QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
            QVERIFY(dialog.isSizeGripEnabled());
        };
        Click(w.Button1);
        QCOMPARE(shownDialog_, QStringLiteral("Opend"));
        QCOMPARE(titleAtOpen_, QStringLiteral("Select RTTL files to convert"));
        QCOMPARE(filters, (QStringList{QStringLiteral("RTTL Files (*.txt *.rttl *.rtx)"),
                                       QStringLiteral("All files Tunewright reads (*.rtttl *.txt "
                                                      "*.rttl *.rtx *.mid *.midi *.imy *.ott)"),
                                       QStringLiteral("RTTTL files (*.rtttl)"),
                                       QStringLiteral("MIDI files (*.mid *.midi)"),
                                       QStringLiteral("iMelody files (*.imy)"),
                                       QStringLiteral("OTT files (*.ott)"),
                                       QStringLiteral("All files (*)")}));
        // "All files Tunewright reads" shows a file of every format the table reads, by any of
        // its extensions, but RE, which the other button renumbers; and no other file.
        const QString reads = filters.value(1);
        const QStringList patterns =
            reads.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '));
        for (const tunewright::FormatRow& row : tunewright::Formats()) {
            for (const std::string_view extension : row.extensions) {
                const QString name = QStringLiteral("tune.") + Q(std::string(extension));
                QVERIFY2(
                    QDir::match(patterns, name) == (row.Reads() && &row != &tunewright::ReFormat()),
                    qPrintable(name));
            }
        }
        QVERIFY(!QDir::match(patterns, QStringLiteral("notes.doc")));
        Click(w.Button2);
        QCOMPARE(shownDialog_, QStringLiteral("Openre"));
        QCOMPARE(titleAtOpen_, QStringLiteral("Select RE files to corect IDs"));
        QCOMPARE(filters,
                 (QStringList{QStringLiteral("RE Files (*.re)"), QStringLiteral("All files (*)")}));
        QCOMPARE(dialogRuns_, 2);
        // Once answered, a dialog is gone: it keeps no list of the batch's folder up to date
        // while the batch writes there.
        QCOMPARE(w.Opend, nullptr);
        QCOMPARE(w.Openre, nullptr);
        QCOMPARE(w.findChildren<QFileDialog*>().size(), 0);
    }

    void convertNumbersFromTheFieldOnEveryRun() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        WriteFile(*dir_ / "c.rttl", kOtherTune);
        Answer({"a.txt", "b.txt", "c.rttl"});
        const QStringList expectedLines{QStringLiteral("a.txt -> Converted OK"),
                                        QStringLiteral("b.txt -> Convertion FAILED"),
                                        QStringLiteral("c.rttl -> Converted OK")};

        Click(w.Button1);
        QCOMPARE(LinesOf(*w.Memo), expectedLines);
        QCOMPARE(w.List->model()->rowCount(), 3);
        QCOMPARE(w.List->model()->index(2, 0).data().toString(), Q(*dir_ / "c.rttl"));
        QCOMPARE(IdOf(*dir_ / "a.re"), 100);
        QCOMPARE(IdOf(*dir_ / "c.re"), 101);
        QVERIFY(!Exists(*dir_ / "b.re"));
        QCOMPARE(w.EID->text(), QStringLiteral("100"));
        QCOMPARE(NoticesOf(*w.Memo), QStringList{QStringLiteral("2 converted, 1 failed")});

        // The same field again gives the same identifiers; a new value renumbers.
        Click(w.Button1);
        QCOMPARE(LinesOf(*w.Memo), expectedLines);
        QCOMPARE(IdOf(*dir_ / "c.re"), 101);
        w.EID->setText(QStringLiteral("-1"));
        Click(w.Button1);
        QCOMPARE(IdOf(*dir_ / "a.re"), -1);
        QCOMPARE(IdOf(*dir_ / "c.re"), 0);
        QCOMPARE(w.EID->text(), QStringLiteral("-1"));
        QVERIFY(errors_.isEmpty());
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("convert") << QByteArray("convert");
        QTest::newRow("stamp") << QByteArray("stamp");
    }

    void cancelChangesNothing() {
        QFETCH(QByteArray, button);
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Answer({"a.txt"});
        Click(w.Button1);
        const Bytes written = ReadFile(*dir_ / "a.re");

        answer_.reset();
        w.EID->setText(QStringLiteral("7"));
        Click(ButtonNamed(button));
        QCOMPARE(dialogRuns_, 2);
        QCOMPARE(LinesOf(*w.Memo), QStringList{QStringLiteral("a.txt -> Converted OK")});
        QCOMPARE(w.List->model()->rowCount(), 1);
        QVERIFY(ReadFile(*dir_ / "a.re") == written);
        QVERIFY(errors_.isEmpty());
    }

    void stampRenumbersInPickedOrder() {
        Tmain& w = *window_;
        for (const char* name : {"x.re", "y.re", "z.re"}) {
            WriteFile(*dir_ / name, SomeReFile());
        }
        Answer({"z.re", "x.re", "y.re"});
        w.EID->setText(QStringLiteral("5"));
        Click(w.Button2);
        QCOMPARE(LinesOf(*w.Memo),
                 (QStringList{QStringLiteral("z.re -> OK"), QStringLiteral("x.re -> OK"),
                              QStringLiteral("y.re -> OK")}));
        QCOMPARE(IdOf(*dir_ / "z.re"), 5);
        QCOMPARE(IdOf(*dir_ / "x.re"), 6);
        QCOMPARE(IdOf(*dir_ / "y.re"), 7);
        QCOMPARE(NoticesOf(*w.Memo), QStringList{QStringLiteral("3 renumbered")});

        w.EID->setText(QStringLiteral("-3"));
        Answer({"x.re"});
        Click(w.Button2);
        Bytes expected = SomeReFile();
        expected[0] = expected[1] = expected[2] = 0xFF;
        expected[3] = 0xFD;
        QVERIFY(ReadFile(*dir_ / "x.re") == expected);
        QCOMPARE(w.List->model()->rowCount(), 1);
        QVERIFY(errors_.isEmpty());
    }

    // A file picked by mistake in the "Corect RE IDs" dialog is refused, whole, in the error box.
    void stampShowsAFileThatIsNotAnReFileInTheErrorBox() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.re", SomeReFile());
        WriteFile(*dir_ / "copy.txt", kGoodTune);
        WriteFile(*dir_ / "c.re", SomeReFile());
        Answer({"a.re", "copy.txt", "c.re"});
        w.EID->setText(QStringLiteral("5"));
        Click(w.Button2);
        QCOMPARE(errors_,
                 QStringList{Q(*dir_ / "copy.txt") +
                             QStringLiteral(": not an RE file: its length field says 979647796 "
                                            "but it holds 35 bytes")});
        QCOMPARE(LinesOf(*w.Memo), QStringList{QStringLiteral("a.re -> OK")});
        // After the last line, the pane says which file stopped the batch, and why.
        QCOMPARE(NoticesOf(*w.Memo),
                 (QStringList{errors_.value(0), QStringLiteral("1 renumbered")}));
        QCOMPARE(w.Memo->NoticeAt(1), tunewright::LogPane::NoticeKind::kProblem);
        QCOMPARE(w.Memo->NoticeAt(2), tunewright::LogPane::NoticeKind::kInfo);
        QCOMPARE(IdOf(*dir_ / "a.re"), 5);
        QVERIFY(ReadFile(*dir_ / "copy.txt") == tunewright::testing::ToBytes(kGoodTune));
        QVERIFY(ReadFile(*dir_ / "c.re") == SomeReFile());
    }

    void invalidFirstIdShowsTheErrorBeforeTheDialog_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("firstId");
        QTest::newRow("convert, letters") << QByteArray("convert") << QStringLiteral("abc");
        QTest::newRow("convert, too large")
            << QByteArray("convert") << QStringLiteral("2147483648");
        QTest::newRow("stamp, empty") << QByteArray("stamp") << QString();
        QTest::newRow("stamp, trailing space") << QByteArray("stamp") << QStringLiteral("5 ");
        QTest::newRow("drop") << QByteArray("drop") << QStringLiteral("x");
        QTest::newRow("command line") << QByteArray("command line") << QStringLiteral("1.5");
    }

    // An invalid First ID is told at once, before any dialog opens, naming the field and what an
    // identifier may be, and the last batch's log stays. The field then has the focus, its text
    // selected to be typed over.
    void invalidFirstIdShowsTheErrorBeforeTheDialog() {
        QFETCH(QByteArray, button);
        QFETCH(QString, firstId);
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        WriteFile(*dir_ / "x.re", SomeReFile());
        Convert({"a.txt", "b.txt"});
        const QString log = w.Memo->toPlainText();
        const Bytes written = ReadFile(*dir_ / "a.re");

        Answer({button == "stamp" ? "x.re" : "a.txt"});
        w.EID->setText(firstId);
        if (button == "drop") {
            const auto data = DroppedFiles({"a.txt"});
            QVERIFY(DropOnLog(*data));
            WaitForBatch();
        } else if (button == "command line") {
            Convert({"a.txt"});
        } else {
            Click(ButtonNamed(button));
        }
        QCOMPARE(errors_, QStringList{QStringLiteral("First ID: '") + firstId +
                                      QStringLiteral("' is not a valid integer value (an "
                                                     "identifier is a whole number from "
                                                     "-2147483648 to 2147483647)")});
        QCOMPARE(dialogRuns_, 0);
        ShowActive();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.EID));
        QCOMPARE(w.EID->selectedText(), firstId);
        QCOMPARE(w.EID->cursorPosition(), firstId.size());
        QCOMPARE(w.Memo->toPlainText(), log);
        QVERIFY(ReadFile(*dir_ / "a.re") == written);
        QVERIFY(ReadFile(*dir_ / "x.re") == SomeReFile());

        // The window goes on: both commands run again.
        w.EID->setText(QStringLiteral("40"));
        Answer({"a.txt"});
        Click(w.Button1);
        QCOMPARE(IdOf(*dir_ / "a.re"), 40);
        Answer({"x.re"});
        Click(w.Button2);
        QCOMPARE(IdOf(*dir_ / "x.re"), 40);
        QCOMPARE(errors_.size(), 1);
    }

    void fileErrorStopsTheBatchAndShowsTheError_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::newRow("convert") << QByteArray("convert") << QStringLiteral("a.txt")
                                 << QStringLiteral("c.txt");
        QTest::newRow("stamp") << QByteArray("stamp") << QStringLiteral("a.re")
                               << QStringLiteral("c.re");
    }

    void fileErrorStopsTheBatchAndShowsTheError() {
        QFETCH(QByteArray, button);
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        Tmain& w = *window_;
        const bool convert = button == "convert";
        const std::string first = firstName.toStdString();
        const std::string last = lastName.toStdString();
        const std::string missing = convert ? "missing.txt" : "missing.re";
        for (const std::string& name : {first, last}) {
            if (convert) {
                WriteFile(*dir_ / name, kGoodTune);
            } else {
                WriteFile(*dir_ / name, SomeReFile());
            }
        }
        if (convert) {
            Convert({first, missing, last});
        } else {
            // Picked, then taken away by another program before the batch reaches it.
            WriteFile(*dir_ / missing, SomeReFile());
            modals_->afterPick = [this, missing] { std::filesystem::remove(*dir_ / missing); };
            Answer({first, missing, last});
            Click(w.Button2);
            modals_->afterPick = nullptr;
        }

        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_[0].contains(Q(*dir_ / missing)), qPrintable(errors_[0]));
        QCOMPARE(LinesOf(*w.Memo),
                 QStringList{firstName + (convert ? QStringLiteral(" -> Converted OK")
                                                  : QStringLiteral(" -> OK"))});
        QCOMPARE(NoticesOf(*w.Memo),
                 (QStringList{errors_[0], convert ? QStringLiteral("1 converted, 0 failed")
                                                  : QStringLiteral("1 renumbered")}));
        // The lines before the fault are on screen by the time the error box opens.
        QCOMPARE(paneAtError_, w.Memo->toPlainText());
        if (convert) {
            QCOMPARE(IdOf(*dir_ / "a.re"), 100);
            QVERIFY(!Exists(*dir_ / "c.re"));
        } else {
            QCOMPARE(IdOf(*dir_ / "a.re"), 100);
            QVERIFY(ReadFile(*dir_ / "c.re") == SomeReFile());
        }
        QVERIFY(!Exists(*dir_ / missing));

        // The window goes on with the next batch.
        Answer({last});
        Click(ButtonNamed(button));
        QCOMPARE(IdOf(*dir_ / "c.re"), 100);
        QCOMPARE(errors_.size(), 1);
    }

    void errorsShowInACriticalMessageBox() {
        Tmain& w = *window_;
        w.EID->setText(QStringLiteral("abc"));
        Click(w.Button1);
        QCOMPARE(modals_->boxes.size(), 1);
        const auto& box = modals_->boxes.first();
        QCOMPARE(box.text, QStringLiteral("First ID: 'abc' is not a valid integer value (an "
                                          "identifier is a whole number from -2147483648 to "
                                          "2147483647)"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Tunewright"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void droppedRttlFilesAreConvertedInOrder() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "b.rttl", kGoodTune);
        WriteFile(*dir_ / "a.TXT", kOtherTune);
        WriteFile(*dir_ / "x.re", SomeReFile());
        // A MIDI file of one note, type 0 at 96 ticks a quarter.
        WriteFile(*dir_ / "c.MID",
                  Bytes{'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,   0, 1,
                        0,    96,   'M',  'T',  'r',  'k',  0,    0,    0,    12,  0, 0x90,
                        0x48, 0x40, 0x60, 0x80, 0x48, 0x40, 0x00, 0xFF, 0x2F, 0x00});
        const auto data = DroppedFiles({"b.rttl", "x.re", "a.TXT", "c.MID"});
        QVERIFY(DropOnLog(*data));
        WaitForBatch();
        QCOMPARE(LinesOf(*w.Memo), (QStringList{QStringLiteral("b.rttl -> Converted OK"),
                                                QStringLiteral("a.TXT -> Converted OK"),
                                                QStringLiteral("c.MID -> Converted OK")}));
        QCOMPARE(IdOf(*dir_ / "b.re"), 100);
        QCOMPARE(IdOf(*dir_ / "a.re"), 101);
        QCOMPARE(IdOf(*dir_ / "c.re"), 102);
        QVERIFY(ReadFile(*dir_ / "x.re") == SomeReFile());
        QCOMPARE(w.List->model()->rowCount(), 3);
        QCOMPARE(dialogRuns_, 0);
    }

    void dropWithoutRttlFilesDoesNothing() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "x.re", SomeReFile());
        WriteFile(*dir_ / "notes.md", kGoodTune);
        const auto data = DroppedFiles({"x.re", "notes.md"});
        QVERIFY(!DropOnLog(*data));
        // A drop that arrives anyway is turned down.
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        QCoreApplication::processEvents();
        QVERIFY(!drop.isAccepted());
        QCOMPARE(LinesOf(*w.Memo), QStringList{QString()});
        QCOMPARE(w.List->model()->rowCount(), 0);
        QVERIFY(ReadFile(*dir_ / "x.re") == SomeReFile());
        QCOMPARE(dir_->Names(), (std::vector<std::string>{"notes.md", "x.re"}));
    }

    void failedLineTellsWhyOnHover() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        Answer({"a.txt", "b.txt"});
        Click(w.Button1);
        QCOMPARE(LinesOf(*w.Memo).value(1), QStringLiteral("b.txt -> Convertion FAILED"));
        const QString reason = ReasonFor(kBadTune);
        QVERIFY(reason.contains(QStringLiteral(" at byte ")));

        // The converted line above tells what it wrote instead.
        HoverLog(PointOnLine(1));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), reason);
        HoverLog(PointOnLine(0));
        QTRY_COMPARE(QToolTip::text(), ConvertedText("a.re", 100, kGoodTune));
        // Below the last line there is no line to explain.
        HoverLog(PointOnLine(1));
        QVERIFY(QToolTip::isVisible());
        HoverLog(PointOnLine(1) + QPoint(0, 3 * w.Memo->fontMetrics().height()));
        QTRY_VERIFY(!QToolTip::isVisible());

        // A new batch forgets the old reasons: the line now tells what was written.
        Convert({"a.txt", "a.txt"});
        QCOMPARE(w.Memo->ToolTipAt(PointOnLine(1)), ConvertedText("a.re", 101, kGoodTune));
    }

    // Hovering a converted file's line shows the RE file written, read when hovered; hovering a
    // renumbered file's line shows its identifier before and after. The lines stay as they were.
    void convertedAndRenumberedLinesTellWhatTheyDidOnHover() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        WriteFile(*dir_ / "c.txt", kOtherTune);
        w.EID->setText(QStringLiteral("57"));
        Answer({"a.txt", "b.txt", "c.txt"});
        Click(w.Button1);
        QCOMPARE(LinesOf(*w.Memo), (QStringList{QStringLiteral("a.txt -> Converted OK"),
                                                QStringLiteral("b.txt -> Convertion FAILED"),
                                                QStringLiteral("c.txt -> Converted OK")}));
        HoverLog(PointOnLine(2));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), ConvertedText("c.re", 58, kOtherTune));
        QCOMPARE(w.Memo->ToolTipAt(PointOnLine(0)), ConvertedText("a.re", 57, kGoodTune));
        QCOMPARE(w.Memo->ToolTipAt(PointOnLine(1)), ReasonFor(kBadTune));

        // Read when hovered: a file changed since says so.
        WriteFile(*dir_ / "a.re", "not an RE file");
        QVERIFY(w.Memo->ToolTipAt(PointOnLine(0))
                    .startsWith(NativePath("a.re") +
                                QStringLiteral("\nid 57; it no longer reads as an RE file: ")));

        w.EID->setText(QStringLiteral("7"));
        Answer({"c.re"});
        Click(w.Button2);
        QCOMPARE(LinesOf(*w.Memo), QStringList{QStringLiteral("c.re -> OK")});
        HoverLog(PointOnLine(0));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("was 58, now 7"));
        w.EID->setText(QStringLiteral("-9"));
        Answer({"c.re"});
        Click(w.Button2);
        QCOMPARE(w.Memo->ToolTipAt(PointOnLine(0)), QStringLiteral("was 7, now -9"));
    }

    void eachDialogRunStartsClean_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("convert") << QByteArray("convert");
        QTest::newRow("stamp") << QByteArray("stamp");
    }

    void eachDialogRunStartsClean() {
        QFETCH(QByteArray, button);
        const bool convert = button == "convert";
        for (const char* name : {"a.txt", "b.txt"}) {
            WriteFile(*dir_ / name, kGoodTune);
        }
        WriteFile(*dir_ / "a.re", SomeReFile());
        WriteFile(*dir_ / "b.re", SomeReFile());
        if (convert) {
            Answer({"a.txt", "b.txt"});
        } else {
            Answer({"a.re", "b.re"});
        }
        Click(ButtonNamed(button));
        QCOMPARE(window_->List->model()->rowCount(), 2);

        answer_.reset();
        Click(ButtonNamed(button));
        QCOMPARE(dialogRuns_, 2);
        QCOMPARE(selectedAtOpen_, QStringList());
        QCOMPARE(nameFieldAtOpen_, QString());
        QCOMPARE(shownDialog_, convert ? QStringLiteral("Opend") : QStringLiteral("Openre"));
        QCOMPARE(titleAtOpen_, convert ? QStringLiteral("Select RTTL files to convert")
                                       : QStringLiteral("Select RE files to corect IDs"));
        // The picked files' folder, even though nothing in it is picked now.
        QCOMPARE(folderAtOpen_, Q(dir_->Path().string()));
    }

    void dialogsShowTheirColumnsUnclipped() {
        int inspected = 0;
        inspect_ = [&](QFileDialog& dialog) {
            ++inspected;
            auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(details != nullptr);
            const QHeaderView* header = details->header();
            const QFontMetrics metrics(details->font());
            QVERIFY2(
                header->sectionSize(1) > metrics.horizontalAdvance(QStringLiteral("1023 bytes")),
                "the Size column clips its numbers");
            const QString date = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)),
                                                    QLocale::ShortFormat);
            QVERIFY2(header->sectionSize(3) > metrics.horizontalAdvance(date),
                     "the Date column clips its dates");
            QVERIFY(header->length() < dialog.width());
        };
        Click(window_->Button1);
        Click(window_->Button2);
        QCOMPARE(inspected, 2);
    }

    // Qt's own dialog driven as a user drives it: a folder typed into the file name field and
    // entered with Return, then its tunes picked one by one with Ctrl held. Open takes exactly
    // those tunes, and the batch converts them.
    void openTakesTheFilesPickedAfterATypedFolder() {
        const QString folder = Q(*dir_ / "tunes");
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                QStringLiteral("c.txt")};
        const int count = static_cast<int>(names.size());
        for (const QString& name : names) {
            WriteFile((folder + QLatin1Char('/') + name).toStdString(), kGoodTune);
        }
        bool listed = false;
        QString nameFieldAtOpen;
        bool openEnabled = false;
        bool leftOpen = false;
        // Driven here, not answered by the test's usual pick.
        modals_->answerFileDialogs = false;
        bool driven = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, [&] {
            auto* opened = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (opened == nullptr || std::exchange(driven, true)) {
                return;
            }
            QFileDialog& dialog = *opened;
            {
                QApplication::setActiveWindow(&dialog);
                if (QTest::qWaitForWindowActive(&dialog)) {
                    QLineEdit* nameField = NameField(dialog);
                    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
                    nameField->setFocus(Qt::OtherFocusReason);
                    QTest::keyClicks(nameField, folder);
                    QTest::keyClick(nameField, Qt::Key_Return);
                    const auto rowAt = [details](int row) {
                        return details->model()->index(row, 0, details->rootIndex());
                    };
                    listed = QTest::qWaitFor([&] {
                        return dialog.directory().absolutePath() == folder &&
                               details->model()->rowCount(details->rootIndex()) == count &&
                               !details->visualRect(rowAt(count - 1)).isEmpty();
                    });
                    for (int i = 0; listed && i < count; ++i) {
                        QTest::mouseClick(details->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                          details->visualRect(rowAt(i)).center());
                    }
                    nameFieldAtOpen = nameField->text();
                    QPushButton* open =
                        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
                    openEnabled = open->isEnabled();
                    QTest::mouseClick(open, Qt::LeftButton);
                }
                if (dialog.isVisible()) {
                    leftOpen = true;
                    dialog.reject();
                }
            }
        });
        driver.start(5);
        QTest::mouseClick(window_->Button1, Qt::LeftButton);
        WaitForBatch();
        QVERIFY2(listed, "the typed folder's tunes were not listed");
        // The field names every tune picked, each in quotes, in the selection's order.
        QCOMPARE(nameFieldAtOpen.count(QLatin1Char('"')), 2 * count);
        for (const QString& name : names) {
            QVERIFY2(nameFieldAtOpen.contains(QLatin1Char('"') + name + QLatin1Char('"')),
                     qPrintable(nameFieldAtOpen));
        }
        QVERIFY(openEnabled);
        QVERIFY2(!leftOpen, "Open did not take the picked tunes");
        // The batch runs in the selection's order.
        QStringList lines = LinesOf(*window_->Memo);
        lines.sort();
        QCOMPARE(lines, (QStringList{QStringLiteral("a.txt -> Converted OK"),
                                     QStringLiteral("b.txt -> Converted OK"),
                                     QStringLiteral("c.txt -> Converted OK")}));
    }

    void keysStartTheFocusedCommandOnce_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("button");
        for (const auto& [key, keyName] :
             {std::pair{Qt::Key_Return, "Return"}, std::pair{Qt::Key_Enter, "Enter"},
              std::pair{Qt::Key_Space, "Space"}}) {
            for (const char* button : {"convert", "stamp"}) {
                QTest::addRow("%s on %s", keyName, button) << int(key) << QByteArray(button);
            }
        }
    }

    void keysStartTheFocusedCommandOnce() {
        QFETCH(int, key);
        QFETCH(QByteArray, button);
        Tmain& w = *window_;
        ShowActive();
        QPushButton* focused = ButtonNamed(button);
        focused->setFocus(Qt::TabFocusReason);
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        QCOMPARE(dialogRuns_, 1);
        QCOMPARE(shownDialog_,
                 focused == w.Button1 ? QStringLiteral("Opend") : QStringLiteral("Openre"));

        // Once the dialog is gone and the window active again, as a window manager makes it, the
        // button has the focus again. A held key repeats its press: the command still runs once.
        QApplication::setActiveWindow(&w);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(focused));
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(focused, &repeat);
        QCOMPARE(dialogRuns_, 1);
    }

    void returnInTheFirstIdFieldStartsNothing() {
        Tmain& w = *window_;
        ShowActive();
        w.EID->setFocus(Qt::TabFocusReason);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(w.EID, key);
        }
        QCOMPARE(dialogRuns_, 0);
        QCOMPARE(LinesOf(*w.Memo), QStringList{QString()});
    }

    // Files named on the command line are converted as the window opens: the first button still
    // has the focus once the window is active.
    void aBatchBeforeTheWindowIsActiveLeavesTheFocusOnTheFirstButton() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Convert({"a.txt"});
        ShowActive();
        QCOMPARE(QApplication::focusWidget(), w.Button1);
    }

    void focusedButtonShowsItsFrameFromTheStart() {
        Tmain& w = *window_;
        ShowActive();
        QCOMPARE(QApplication::focusWidget(), w.Button1);
        const QImage focused = w.Button1->grab().toImage();
        w.EID->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = w.Button1->grab().toImage();
        QVERIFY2(focused != unfocused, "the focused button looks like any other");
    }

    void dialogsRememberTheirFolderAndSize() {
        QTemporaryDir tunes;
        QTemporaryDir renumbered;
        const QString tune = tunes.filePath(QStringLiteral("a.txt"));
        const QString reFile = renumbered.filePath(QStringLiteral("x.re"));
        WriteFile(tune.toStdString(), kGoodTune);
        WriteFile(reFile.toStdString(), SomeReFile());

        // Nothing remembered yet: both dialogs open where the program was started, or at home
        // when that is the root (a program that a desktop starts), and at a sensible size.
#ifndef Q_OS_WIN
        const QString started = QDir::currentPath();
        for (const auto& [workingFolder, expected] :
             {std::pair{tunes.path(), tunes.path()}, std::pair {
                  QStringLiteral("/"),
                  QDir::homePath()
              }}) {
            QVERIFY(QDir::setCurrent(workingFolder));
            for (QPushButton* button : {window_->Button1, window_->Button2}) {
                Click(button);
                QCOMPARE(folderAtOpen_, expected);
            }
        }
        QVERIFY(QDir::setCurrent(started));
#endif
        Click(window_->Button1);
        QCOMPARE(sizeAtOpen_, QSize(700, 450));
        answer_ = QStringList{tune};
        resizeTo_ = QSize(820, 530);
        Click(window_->Button1);
        QCOMPARE(QSettings().value(QStringLiteral("Opend/folder")).toString(), tunes.path());

        // The next start opens both dialogs where the last conversion was, at the size left.
        NewWindow();
        Click(window_->Button1);
        QCOMPARE(folderAtOpen_, tunes.path());
        QCOMPARE(sizeAtOpen_, QSize(820, 530));
        Click(window_->Button2);
        QCOMPARE(folderAtOpen_, tunes.path());
        QCOMPARE(sizeAtOpen_, QSize(700, 450));

        // Once it has picked files of its own, the RE dialog keeps its own folder.
        answer_ = QStringList{reFile};
        Click(window_->Button2);
        NewWindow();
        Click(window_->Button2);
        QCOMPARE(folderAtOpen_, renumbered.path());
        Click(window_->Button1);
        QCOMPARE(folderAtOpen_, tunes.path());
    }

    // The window opens where it was closed, as large as it was; at its first start, where it was
    // laid out.
    void windowRemembersItsSizeAndPlace() {
        ShowActive();
        QCOMPARE(window_->pos(), QPoint(217, 131));
        QCOMPARE(window_->size(), window_->minimumSize());
        const QPoint place(300, 170);
        const QSize size = window_->minimumSize() + QSize(120, 80);
        window_->move(place);
        window_->resize(size);
        QTRY_COMPARE(window_->pos(), place);
        QTRY_COMPARE(window_->size(), size);
        QVERIFY(window_->close());
        NewWindow();
        ShowActive();
        QCOMPARE(window_->pos(), place);
        QCOMPARE(window_->size(), size);
        QCOMPARE(window_->Memo->size(), QSize(313 + 120, 193 + 80));
    }

    void dialogsRememberTheFilterLastChosen_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("convert") << QByteArray("convert");
        QTest::newRow("stamp") << QByteArray("stamp");
    }

    // The entry chosen in a dialog's list of file types, with the keys as a user chooses it, is
    // the one it shows next time, in the next run too; the other dialog keeps its own.
    void dialogsRememberTheFilterLastChosen() {
        QFETCH(QByteArray, button);
        QPushButton* chosen = ButtonNamed(button);
        QPushButton* other = chosen == window_->Button1 ? window_->Button2 : window_->Button1;
        QString shownFilter;
        QStringList filters;
        bool choose = true;
        inspect_ = [&](QFileDialog& dialog) {
            shownFilter = dialog.selectedNameFilter();
            filters = dialog.nameFilters();
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types != nullptr);
            if (choose) {
                QTest::keyClick(types, Qt::Key_End);
            }
        };
        Click(chosen);
        QCOMPARE(shownFilter, filters.constFirst());
        choose = false;
        Click(chosen);
        QCOMPARE(shownFilter, filters.constLast());
        Click(other);
        QCOMPARE(shownFilter, filters.constFirst());
        NewWindow();
        inspect_ = [&](QFileDialog& dialog) { shownFilter = dialog.selectedNameFilter(); };
        Click(ButtonNamed(button));
        QCOMPARE(shownFilter, QStringLiteral("All files (*)"));
    }

    // On a German desktop (the window_german test runs this with LANG=de_DE.UTF-8) the standard
    // dialogs speak German throughout: their labels and buttons as well as their columns and
    // dates. The program's own texts stay as they are.
    void germanDesktopGetsWhollyGermanDialogs() {
        if (QLocale().language() != QLocale::German) {
            QSKIP("for a German desktop: the window_german test");
        }
        QStringList texts;
        inspect_ = [&texts](QFileDialog& dialog) {
            for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
                auto* found = dialog.findChild<QLabel*>(QLatin1String(label));
                texts.append(found != nullptr ? found->text() : QString());
            }
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            for (const auto which : {QDialogButtonBox::Open, QDialogButtonBox::Cancel}) {
                texts.append(buttons != nullptr && buttons->button(which) != nullptr
                                 ? buttons->button(which)->text()
                                 : QString());
            }
            auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            for (int column = 0; details != nullptr && column < 4; ++column) {
                texts.append(details->model()->headerData(column, Qt::Horizontal).toString());
            }
        };
        Click(window_->Button1);
        QCOMPARE(texts, (QStringList{QStringLiteral("Suchen in:"), QStringLiteral("Datei&name:"),
                                     QStringLiteral("Dateien des Typs:"), QStringLiteral("&Öffnen"),
                                     QStringLiteral("Abbrechen"), QStringLiteral("Name"),
                                     QStringLiteral("Größe"), QStringLiteral("Typ"),
                                     QStringLiteral("Änderungsdatum")}));
        QCOMPARE(titleAtOpen_, QStringLiteral("Select RTTL files to convert"));
        QCOMPARE(window_->Button1->text(), QStringLiteral("Convert RTTL to RE"));
    }

    void failedConversionsDoNotMoveTheRenumberingFolder() {
        QTemporaryDir good;
        QTemporaryDir bad;
        WriteFile(good.filePath(QStringLiteral("a.txt")).toStdString(), kGoodTune);
        WriteFile(bad.filePath(QStringLiteral("b.txt")).toStdString(), kBadTune);
        window_->ConvertFiles(
            {good.filePath(QStringLiteral("a.txt")), bad.filePath(QStringLiteral("b.txt"))});
        WaitForBatch();
        Click(window_->Button2);
        QCOMPARE(folderAtOpen_, good.path());
    }

    void commandLineFilesAreConverted() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "b.rttl", kGoodTune);
        WriteFile(*dir_ / "a.txt", kBadTune);
        w.ConvertFiles({Q(*dir_ / "b.rttl"), Q(*dir_ / "a.txt")});
        WaitForBatch();
        QCOMPARE(LinesOf(*w.Memo), (QStringList{QStringLiteral("b.rttl -> Converted OK"),
                                                QStringLiteral("a.txt -> Convertion FAILED")}));
        QCOMPARE(IdOf(*dir_ / "b.re"), 100);
        QCOMPARE(dialogRuns_, 0);
    }

    // A name with a newline, a C1 control (CSI) or a right-to-left override keeps one line of
    // the log, shown escaped as on a terminal, and its tooltip names the RE file the same way;
    // no control character reaches the pane.
    void logLinesShowControlCharactersEscaped() {
        Tmain& w = *window_;
        const std::string csi =
            "csi\xC2\x9B"
            "2J";
        const std::string override = "rlo\xE2\x80\xAEtxt.exe";
        const std::string newline = "new\nline";
        for (const std::string& name : {csi, override, newline}) {
            WriteFile(*dir_ / (name + ".txt"), kGoodTune);
        }
        Convert({csi + ".txt", override + ".txt", newline + ".txt"});
        QCOMPARE(LinesOf(*w.Memo),
                 (QStringList{QStringLiteral("csi\\xc2\\x9b2J.txt -> Converted OK"),
                              QStringLiteral("rlo\\xe2\\x80\\xaetxt.exe.txt -> Converted OK"),
                              QStringLiteral("new\\nline.txt -> Converted OK")}));
        QVERIFY(w.Memo->OutcomeAt(2)->source == *dir_ / (newline + ".txt"));
        QVERIFY(w.Memo->ToolTipAt(PointOnLine(0))
                    .contains(QStringLiteral("csi\\xc2\\x9b2J.re\nid 100")));
        QVERIFY(w.Memo->ToolTipAt(PointOnLine(1))
                    .contains(QStringLiteral("rlo\\xe2\\x80\\xaetxt.exe.re\nid 101")));
        const QString all = w.Memo->toPlainText();
        // Between lines, a newline.
        QVERIFY(std::none_of(all.begin(), all.end(), [](QChar c) {
            return c != QLatin1Char('\n') &&
                   (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format);
        }));
    }

    void logMenuCopiesLinesWithTheirReasons() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        Convert({"a.txt", "b.txt", "a.txt"});
        const QString ok = QStringLiteral("a.txt -> Converted OK");
        const QString sum = QStringLiteral("2 converted, 1 failed");
        const QString failed = QStringLiteral("b.txt -> Convertion FAILED\t") + ReasonFor(kBadTune);
        QClipboard* clipboard = QGuiApplication::clipboard();

        QVERIFY(TriggerLogMenu(PointOnLine(1), QStringLiteral("Copy")));
        QCOMPARE(clipboard->text(), failed);
        QVERIFY(TriggerLogMenu(PointOnLine(2), QStringLiteral("Copy")));
        QCOMPARE(clipboard->text(), ok);
        QVERIFY(TriggerLogMenu(PointOnLine(0), QStringLiteral("Copy all")));
        QCOMPARE(clipboard->text(), QStringList({ok, failed, ok, sum}).join(QLatin1Char('\n')));
        // The notice is no file's line: Copy leaves it, and Copy all takes it. Below the last
        // line there is no line to copy, but still all of them.
        clipboard->clear();
        QVERIFY(!TriggerLogMenu(PointOnLine(3), QStringLiteral("Copy")));
        QCOMPARE(w.Memo->ToolTipAt(PointOnLine(3)), QString());
        const QPoint below = PointOnLine(3) + QPoint(0, 3 * w.Memo->fontMetrics().height());
        QVERIFY(!TriggerLogMenu(below, QStringLiteral("Copy")));
        QVERIFY(TriggerLogMenu(below, QStringLiteral("Copy all")));
        QCOMPARE(clipboard->text(), QStringList({ok, failed, ok, sum}).join(QLatin1Char('\n')));

        // A selection copies the lines it touches, wherever the pointer is.
        QTextCursor selection(w.Memo->document()->findBlockByNumber(0));
        selection.setPosition(3);
        selection.setPosition(w.Memo->document()->findBlockByNumber(1).position() + 2,
                              QTextCursor::KeepAnchor);
        w.Memo->setTextCursor(selection);
        QVERIFY(TriggerLogMenu(PointOnLine(2), QStringLiteral("Copy")));
        QCOMPARE(clipboard->text(), ok + QLatin1Char('\n') + failed);
        // A selection reaching into the notice copies the files' lines only.
        selection.setPosition(w.Memo->document()->findBlockByNumber(3).position() + 2,
                              QTextCursor::KeepAnchor);
        w.Memo->setTextCursor(selection);
        QVERIFY(TriggerLogMenu(PointOnLine(0), QStringLiteral("Copy")));
        QCOMPARE(clipboard->text(), QStringList({ok, failed, ok}).join(QLatin1Char('\n')));

        // A fresh pane has nothing to copy.
        NewWindow();
        QVERIFY(!TriggerLogMenu(QPoint(5, 5), QStringLiteral("Copy")));
        QVERIFY(!TriggerLogMenu(QPoint(5, 5), QStringLiteral("Copy all")));
    }

    // A collection's failed line offers, in its hover and its menu, to split it and convert its
    // tunes. The folder is asked for, a new one beside the collection and named after it
    // proposed; Escape leaves everything as it was. Confirmed, the tunes are written there as
    // split writes them (a line that is no tune skipped, and said so) and converted as one batch
    // from the First ID; a folder typed instead is made with its parents.
    void collectionLineSplitsAndConvertsItsTunes() {
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "songs.txt", kCollection);
        w.EID->setText(QStringLiteral("7"));
        Convert({"songs.txt"});
        const QString caption = QStringLiteral("Split into 3 tunes and convert…");
        const QString reason = ReasonFor(kCollection);
        QVERIFY2(reason.contains(QStringLiteral("it holds 3 tunes")), qPrintable(reason));
        const QString hover =
            reason + QStringLiteral("\nIn this line's menu (right-click, or Shift+F10): ") +
            caption;
        QCOMPARE(w.Memo->ToolTipAt(PointOnLine(0)), hover);
        QCOMPARE(w.Memo->CurrentLineText(), hover);
        QCOMPARE(QAccessible::queryAccessibleInterface(w.Memo)->text(QAccessible::Description),
                 hover);

        // Answers the folder's question with `answer` once it is asked.
        int asked = 0;
        QString proposed;
        std::function<void(tunewright::SplitDialog&)> answer;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            auto* dialog =
                qobject_cast<tunewright::SplitDialog*>(QApplication::activeModalWidget());
            // Once it is the active window, as the user sees it, its field focused.
            if (dialog == nullptr || !dialog->isActiveWindow()) {
                return;
            }
            ++asked;
            proposed = dialog->FolderField->text();
            QCOMPARE(QApplication::focusWidget(), dialog->FolderField);
            for (QWidget* control : std::initializer_list<QWidget*>{
                     dialog->FolderField, dialog->BrowseButton,
                     dialog->Buttons->button(QDialogButtonBox::Ok),
                     dialog->Buttons->button(QDialogButtonBox::Cancel)}) {
                QVERIFY(!QAccessible::queryAccessibleInterface(control)
                             ->text(QAccessible::Name)
                             .isEmpty());
            }
            answer(*dialog);
        });
        look.start(5);

        answer = [](tunewright::SplitDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
        // An invalid First ID is refused before the folder is asked for.
        w.EID->setText(QStringLiteral("12x"));
        QVERIFY(TriggerLogMenu(PointOnLine(0), caption));
        QTRY_COMPARE(modals_->boxes.size(), 1);
        QVERIFY(modals_->boxes.front().text.startsWith(QStringLiteral("First ID: '12x'")));
        QCOMPARE(asked, 0);
        ShowActive();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.EID));
        w.EID->setText(QStringLiteral("7"));
        w.Memo->setFocus(Qt::TabFocusReason);
        QVERIFY(TriggerCurrentLineMenu(caption));
        QTRY_COMPARE(asked, 1);
        QCOMPARE(proposed, NativePath("songs"));
        QTest::qWait(20);
        QVERIFY(!w.BatchRunning());
        QVERIFY(!Exists(*dir_ / "songs"));
        QCOMPARE(LinesOf(*w.Memo), QStringList{QStringLiteral("songs.txt -> Convertion FAILED")});

        // The Menu key, and Return confirms the folder proposed.
        answer = [](tunewright::SplitDialog& dialog) {
            QTest::keyClick(dialog.FolderField, Qt::Key_Return);
        };
        QSignalSpy finished(&w, &Tmain::BatchFinished);
        QVERIFY(TriggerCurrentLineMenu(caption, true));
        QVERIFY(finished.wait(60000));
        QCOMPARE(asked, 2);
        QCOMPARE(LinesOf(*w.Memo), (QStringList{QStringLiteral("Good.txt -> Converted OK"),
                                                QStringLiteral("Other.txt -> Converted OK"),
                                                QStringLiteral("Third.txt -> Converted OK")}));
        QCOMPARE(
            NoticesOf(*w.Memo),
            (QStringList{QStringLiteral("songs.txt: line 4 has no ':' after a title and is "
                                        "skipped"),
                         QStringLiteral("songs.txt: 3 tunes written into ") + NativePath("songs"),
                         QStringLiteral("3 converted, 0 failed")}));
        const std::string songs = *dir_ / "songs/";
        QCOMPARE(ReadFile(songs + "Other.txt"),
                 tunewright::testing::ToBytes("Other:d=8,o=6,b=100:c,c,d,e\n"));
        QCOMPARE(IdOf(songs + "Good.re"), 7);
        QCOMPARE(IdOf(songs + "Other.re"), 8);
        QCOMPARE(IdOf(songs + "Third.re"), 9);
        QCOMPARE(ReadFile(songs + "Third.re"),
                 tunewright::testing::ReFileOf("Third:d=4,o=5,b=100:c,e,g", 9));
        QCOMPARE(ReadFile(*dir_ / "songs.txt"), tunewright::testing::ToBytes(kCollection));
        QVERIFY(!Exists(*dir_ / "songs.re"));
        QCOMPARE(w.List->model()->rowCount(), 3);
        QCOMPARE(w.List->model()->index(0, 0).data().toString(), Q(songs + "Good.txt"));

        // A collection named relative to the folder the program started in is proposed a whole
        // folder; a folder typed relative is taken from the collection's, made with its
        // parents. Confirmed with the mouse.
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Q(dir_->Path().string())));
        QVERIFY(QDir().mkdir(QStringLiteral("sub")));
        WriteFile(*dir_ / "sub/songs.txt", kCollection);
        w.ConvertFiles({QStringLiteral("sub/songs.txt")});
        WaitForBatch();
        answer = [](tunewright::SplitDialog& dialog) {
            dialog.FolderField->setText(
                QDir::toNativeSeparators(QStringLiteral("elsewhere/deeper")));
            QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        };
        QVERIFY(TriggerLogMenu(PointOnLine(0), caption));
        QVERIFY(finished.wait(60000));
        QVERIFY(QDir::setCurrent(started));
        QCOMPARE(proposed, NativePath("sub/songs"));
        QCOMPARE(IdOf(*dir_ / "sub/elsewhere/deeper/Third.re"), 9);
        QCOMPARE(NoticesOf(*w.Memo).value(1), QStringLiteral("songs.txt: 3 tunes written into ") +
                                                  NativePath("sub/elsewhere/deeper"));
    }

    void outOfRangeLineConvertsMovedByOctaves_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("caption");
        // The same tune written where it fits.
        QTest::addColumn<QByteArray>("moved");
        QTest::newRow("a note below f4") << QByteArray("Low:d=4,o=5,b=120:c4,d4,8e4,p,g")
                                         << QStringLiteral("Convert moved up an octave")
                                         << QByteArray("Low:d=4,o=5,b=120:c,d,8e,p,g6");
        QTest::newRow("a default octave of 3") << QByteArray("Lowest:d=4,o=3,b=120:c,d,e,g")
                                               << QStringLiteral("Convert moved up two octaves")
                                               << QByteArray("Lowest:d=4,o=5,b=120:c,d,e,g");
    }

    // A tune that fits once moved by octaves offers, in its failed line's hover and menu, to be
    // converted so moved, as --transpose does: a batch of one, from the First ID. While a batch
    // runs, the menu shows the entry disabled.
    void outOfRangeLineConvertsMovedByOctaves() {
        QFETCH(QByteArray, source);
        QFETCH(QString, caption);
        QFETCH(QByteArray, moved);
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "low.txt", source.toStdString());
        Convert({"a.txt", "low.txt"});
        QCOMPARE(w.Memo->textCursor().blockNumber(), 1);
        QCOMPARE(w.Memo->CurrentLineText(),
                 ReasonFor(source.toStdString()) +
                     QStringLiteral("\nIn this line's menu (right-click, or Shift+F10): ") +
                     caption);
        // A line that converted offers nothing of the kind.
        QVERIFY(!TriggerLogMenu(PointOnLine(0), caption));

        QSignalSpy finished(&w, &Tmain::BatchFinished);
        w.Memo->setFocus(Qt::TabFocusReason);
        QVERIFY(TriggerCurrentLineMenu(caption));
        QVERIFY(finished.wait(60000));
        QCOMPARE(LinesOf(*w.Memo), QStringList{QStringLiteral("low.txt -> Converted OK")});
        QCOMPARE(NoticesOf(*w.Memo), QStringList{QStringLiteral("1 converted, 0 failed")});
        QCOMPARE(ReadFile(*dir_ / "low.re"),
                 tunewright::testing::ReFileOf(moved.toStdString(), 100));
        QCOMPARE(ReadFile(*dir_ / "low.txt"), tunewright::testing::ToBytes(source.toStdString()));

        // The next batch is not moved; while it runs, the failure's entry starts nothing.
        QStringList paths{Q(*dir_ / "low.txt")};
        for (int i = 0; i < 3000; ++i) {
            paths.append(Q(*dir_ / "a.txt"));
        }
        w.ConvertFiles(paths);
        QVERIFY(w.BatchRunning());
        QTRY_VERIFY(w.Memo->OutcomeAt(0) != nullptr);
        QCOMPARE(w.Memo->OutcomeAt(0)->kind, tunewright::OutcomeKind::kConversionFailed);
        const auto entryEnabled = [&]() -> std::optional<bool> {
            const std::unique_ptr<QMenu> menu = w.Memo->CreateContextMenu(PointOnLine(0));
            for (QAction* action : menu->actions()) {
                if (action->text() == caption) {
                    return action->isEnabled();
                }
            }
            return std::nullopt;
        };
        QCOMPARE(entryEnabled(), std::optional<bool>(false));
        w.CancelBatchAndWait();
        // The cancelled batch shows its end; the failure is far above.
        w.Memo->verticalScrollBar()->setValue(0);
        QCOMPARE(entryEnabled(), std::optional<bool>(true));
    }

    void logSelectsWholeLinesWithTheKeyboardOnceClicked() {
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        Convert({"a.txt", "b.txt", "a.txt"});
        const QString ok = QStringLiteral("a.txt -> Converted OK");
        const QString failed = QStringLiteral("b.txt -> Convertion FAILED");
        const QString reason = QStringLiteral("\t") + ReasonFor(kBadTune);
        const QString sum = QStringLiteral("2 converted, 1 failed");
        const QLatin1Char nl('\n');
        struct Keys {
            int clicked;  // the line clicked, within its text
            std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
            QStringList selected;  // whole lines, highlighted
            QString copied;        // what Ctrl+C copies, as the menu's Copy
        };
        const std::vector<Keys> cases = {
            {0, {{Qt::Key_Down, Qt::ShiftModifier}}, {ok, failed}, ok + nl + failed + reason},
            {2, {{Qt::Key_Up, Qt::ShiftModifier}}, {failed, ok}, failed + reason + nl + ok},
            // Back to where it started, the selection is that one whole line.
            {1,
             {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Up, Qt::ShiftModifier}},
             {failed},
             failed + reason},
            // Home and End reach the first and the last line; the notice is selected, not copied.
            {1, {{Qt::Key_End, Qt::ShiftModifier}}, {failed, ok, sum}, failed + reason + nl + ok},
            {2,
             {{Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier}},
             {ok, failed, ok},
             QStringList({ok, failed + reason, ok}).join(nl)},
            {0,
             {{Qt::Key_PageDown, Qt::ShiftModifier}},
             {ok, failed, ok, sum},
             QStringList({ok, failed + reason, ok}).join(nl)},
            {3,
             {{Qt::Key_PageUp, Qt::ShiftModifier}},
             {ok, failed, ok, sum},
             QStringList({ok, failed + reason, ok}).join(nl)},
            // Left and right keep the lines as they are: they never select part of one.
            {1,
             {{Qt::Key_Down, Qt::ShiftModifier},
              {Qt::Key_Left, Qt::ShiftModifier},
              {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier}},
             {failed, ok},
             failed + reason + nl + ok},
            {1, {{Qt::Key_Right, Qt::ShiftModifier}}, {}, failed + reason},
            {2,
             {{Qt::Key_A, Qt::ControlModifier}},
             {ok, failed, ok, sum},
             QStringList({ok, failed + reason, ok}).join(nl)},
            // With nothing selected, the caret's line is copied, as the menu's Copy does there.
            {1, {}, {}, failed + reason},
            {1, {{Qt::Key_Down, Qt::NoModifier}}, {}, ok},
        };
        QClipboard* clipboard = QGuiApplication::clipboard();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Keys& c = cases[i];
            const QByteArray label = "case " + QByteArray::number(static_cast<int>(i));
            QTest::mouseClick(w.Memo->viewport(), Qt::LeftButton, Qt::NoModifier,
                              PointOnLine(c.clicked));
            QCOMPARE(QApplication::focusWidget(), w.Memo);
            for (const auto& [key, modifiers] : c.keys) {
                QTest::keyClick(w.Memo, key, modifiers);
            }
            QVERIFY2(w.Memo->textCursor().selectedText() == c.selected.join(QChar(0x2029)),
                     label + ": " + w.Memo->textCursor().selectedText().toUtf8());
            clipboard->clear();
            QTest::keyClick(w.Memo, Qt::Key_C, Qt::ControlModifier);
            QVERIFY2(clipboard->text() == c.copied, label + ": " + clipboard->text().toUtf8());
        }
    }

    void linesTakeTheirOwnLookWhereverTheCaretIs_data() {
        QTest::addColumn<QByteArray>("caret");
        QTest::newRow("click on the grey notice") << QByteArray("grey");
        QTest::newRow("click on the red notice") << QByteArray("red");
        QTest::newRow("click below the lines") << QByteArray("below");
        QTest::newRow("Ctrl+End") << QByteArray("ctrl+end");
    }

    // The caret put in a notice, by a click or a key, changes the look of no later line: each
    // file's line and each notice is drawn as in a window where the caret never moved.
    void linesTakeTheirOwnLookWhereverTheCaretIs() {
        QFETCH(QByteArray, caret);
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        // a.txt, b.txt, the red notice of missing.txt, the grey counts.
        Convert({"a.txt", "b.txt", "missing.txt"});
        QCOMPARE(NoticesOf(*w.Memo).size(), 2);
        const LineLook converted = LookOf(*w.Memo, 0);
        const LineLook failed = LookOf(*w.Memo, 1);
        const LineLook red = LookOf(*w.Memo, 2);
        const LineLook grey = LookOf(*w.Memo, 3);
        QVERIFY(!converted.italic && red.italic && grey.italic);
        QVERIFY(!(red == grey));

        const int lineHeight = w.Memo->fontMetrics().height();
        if (caret == "grey") {
            QTest::mouseClick(w.Memo->viewport(), Qt::LeftButton, {}, PointOnLine(3));
        } else if (caret == "red") {
            QTest::mouseClick(w.Memo->viewport(), Qt::LeftButton, {}, PointOnLine(2));
        } else if (caret == "below") {
            QTest::mouseClick(w.Memo->viewport(), Qt::LeftButton, {},
                              PointOnLine(3) + QPoint(0, 3 * lineHeight));
        } else {
            QTest::mouseClick(w.Memo->viewport(), Qt::LeftButton, {}, PointOnLine(0));
            QTest::keyClick(w.Memo, Qt::Key_End, Qt::ControlModifier);
        }
        QVERIFY(w.Memo->NoticeAt(w.Memo->textCursor().blockNumber()));

        // Twice: once every line of a batch took a notice's look, every later batch did too.
        for (int batch = 0; batch < 2; ++batch) {
            Convert({"a.txt", "b.txt", "a.txt"});
            QCOMPARE(LinesOf(*w.Memo).size(), 3);
            QVERIFY(LookOf(*w.Memo, 0) == converted);
            QVERIFY(LookOf(*w.Memo, 1) == failed);
            QVERIFY(LookOf(*w.Memo, 2) == converted);
            QVERIFY(LookOf(*w.Memo, 3) == grey);
        }
        Convert({"missing.txt", "a.txt"});
        QVERIFY(LookOf(*w.Memo, 0) == red);
        QVERIFY(LookOf(*w.Memo, 1) == grey);
    }

    void batchShowsItsFirstFailure() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WriteFile(*dir_ / "good.txt", kGoodTune);
        WriteFile(*dir_ / "bad.txt", kBadTune);
        constexpr int kLines = 120;
        constexpr int kFirstFailure = 77;
        QStringList paths;
        for (int i = 0; i < kLines; ++i) {
            paths.append(Q(*dir_ / (i == kFirstFailure || i == 100 ? "bad.txt" : "good.txt")));
        }
        w.ConvertFiles(paths);
        WaitForBatch();
        QCOMPARE(LinesOf(*w.Memo).size(), kLines);
        // The lines' room changes with the strip below them.
        const auto onScreen = [&](int line) {
            const QTextBlock block = w.Memo->document()->findBlockByNumber(line);
            return w.Memo->viewport()->rect().contains(w.Memo->cursorRect(QTextCursor(block)));
        };
        QVERIFY(onScreen(kFirstFailure));
        QVERIFY(!onScreen(0));
        QVERIFY(!onScreen(kLines - 1));

        // Without failures the pane shows its end, where it says what the batch did.
        for (QString& path : paths) {
            path = Q(*dir_ / "good.txt");
        }
        w.ConvertFiles(paths);
        WaitForBatch();
        QCOMPARE(NoticesOf(*w.Memo), QStringList{QStringLiteral("120 converted, 0 failed")});
        QVERIFY(onScreen(kLines));
    }

    // Escape stops a running batch after the file in progress. Meanwhile the window answers:
    // it shows how far the batch is, takes typing, and its buttons start no other batch.
    void escapeCancelsARunningBatchFromTheKeyboard() {
        Tmain& w = *window_;
        ShowActive();
        constexpr int kFiles = 3000;
        StartLongBatch(kFiles);
        QVERIFY(Progress() != nullptr && Progress()->isVisible());
        QVERIFY(w.Memo->geometry().contains(Progress()->geometry().translated(w.Memo->pos())));
        const QString of = QStringLiteral(" of ") + QLocale().toString(kFiles);
        QLabel* count = nullptr;
        for (QLabel* label : Progress()->findChildren<QLabel*>()) {
            count = label->text().endsWith(of) ? label : count;
        }
        QVERIFY(count != nullptr);
        QCOMPARE(w.cursor().shape(), Qt::BusyCursor);
        w.EID->setFocus();
        w.EID->end(false);
        QTest::keyClicks(w.EID, QStringLiteral("7"));
        QCOMPARE(w.EID->text(), QStringLiteral("1007"));
        QVERIFY(!w.Button1->isEnabled() && !w.Button2->isEnabled());
        QVERIFY(w.BatchRunning());

        QTest::keyClick(&w, Qt::Key_Escape);
        WaitForBatch();
        const auto done = static_cast<int>(w.Memo->Count(tunewright::OutcomeKind::kConverted));
        QVERIFY2(done >= 1 && done < kFiles, qPrintable(QString::number(done)));
        QCOMPARE(LinesOf(*w.Memo).size(), done);
        QCOMPARE(NoticesOf(*w.Memo),
                 (QStringList{QStringLiteral("Cancelled: ") + QLocale().toString(kFiles - done) +
                                  QStringLiteral(" files not reached"),
                              QLocale().toString(done) + QStringLiteral(" converted, 0 failed")}));
        // The last file done is whole, and nothing half-written is left.
        QCOMPARE(IdOf(*dir_ / "a.re"), 100 + done - 1);
        QCOMPARE(dir_->Names(), (std::vector<std::string>{"a.re", "a.txt"}));
        QVERIFY(!Progress()->isVisible());
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(w.Button1->isEnabled() && w.Button2->isEnabled());
        QVERIFY(errors_.isEmpty());
        // The notice is not a file: nothing plays from it.
        auto* player = w.findChild<tunewright::Player*>(QStringLiteral("player"));
        QVERIFY(player != nullptr);
        QCOMPARE(player->PlayablePath(done), QString());
        QCOMPARE(player->PlayablePath(done - 1), Q(*dir_ / "a.re"));
    }

    // While a batch runs, the Cancel control stops it, dropped files are refused with a word
    // why, and closing the window stops it too, without a question.
    void aRunningBatchRefusesDropsAndStopsOnCancelOrClose() {
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "b.txt", kOtherTune);
        StartLongBatch(3000);
        const auto data = DroppedFiles({"b.txt"});
        QWidget* target = w.Memo->viewport();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(!drop.isAccepted());
        QVERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QStringLiteral("batch is running")));

        QPushButton* cancel = nullptr;
        for (QPushButton* button : Progress()->findChildren<QPushButton*>()) {
            cancel = button->text() == QStringLiteral("Cancel") ? button : cancel;
        }
        QVERIFY(cancel != nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        WaitForBatch();
        QVERIFY(NoticesOf(*w.Memo).value(0).startsWith(QStringLiteral("Cancelled: ")));
        QVERIFY(!Exists(*dir_ / "b.re"));

        StartLongBatch(3000);
        QVERIFY(w.close());
        QVERIFY(!w.BatchRunning());
        QVERIFY(NoticesOf(*w.Memo).value(0).startsWith(QStringLiteral("Cancelled: ")));
        QCOMPARE(dir_->Names(), (std::vector<std::string>{"a.re", "a.txt", "b.txt"}));
        QVERIFY(errors_.isEmpty());
    }

    // Ended by a signal during a batch, the program finishes the file in progress, stops there
    // and exits with 128 + the signal's number, leaving nothing half-written.
    void aSignalEndsTheProgramAfterTheFileInProgress() {
#ifdef Q_OS_UNIX
        WriteFile(*dir_ / "a.txt", kGoodTune);
        constexpr int kFiles = 5000;
        QStringList arguments;
        for (int i = 0; i < kFiles; ++i) {
            arguments.append(Q(*dir_ / "a.txt"));
        }
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QString::fromStdString(settingsDir_->Path().string()));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TUNEWRIGHT_WINDOW_PROGRAM), arguments);
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(Exists(*dir_ / "a.re"), 30000);
        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 128 + SIGTERM);
        QCOMPARE(dir_->Names(), (std::vector<std::string>{"a.re", "a.txt"}));
        // A whole RE file of a file before the last.
        const std::int32_t id = IdOf(*dir_ / "a.re");
        QVERIFY2(id >= 100 && id < 100 + kFiles - 1, qPrintable(QString::number(id)));
        QVERIFY(ReadFile(*dir_ / "a.re") == tunewright::testing::ReFileOf(kGoodTune, id));
#else
        QSKIP("no signals here");
#endif
    }

    // F3, and the menu's "Next failed line", go from failure to failure, and round again.
    void nextFailedLineGoesFromFailureToFailure() {
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        Convert({"a.txt", "b.txt", "a.txt", "b.txt", "a.txt"});
        const auto caretLine = [&w] { return w.Memo->textCursor().blockNumber(); };
        QCOMPARE(caretLine(), 1);  // the first failure, shown after the batch
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(caretLine(), 3);
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(caretLine(), 1);
        QVERIFY(TriggerLogMenu(PointOnLine(0), QStringLiteral("Next failed line")));
        QCOMPARE(caretLine(), 3);

        // Without failures, the caret is on what the batch did, and stays there.
        Convert({"a.txt"});
        QVERIFY(!TriggerLogMenu(PointOnLine(0), QStringLiteral("Next failed line")));
        QCOMPARE(caretLine(), 1);
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(caretLine(), 1);
    }

    // The line of the caret is the current line, highlighted across the whole pane, brighter
    // while the log has the focus; it moves with the keys.
    void currentLineIsHighlightedAcrossThePane() {
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        Convert({"a.txt", "b.txt", "a.txt"});
        const auto rowColour = [&w](int line) {
            const QImage image = w.Memo->viewport()->grab().toImage();
            const QRect row =
                w.Memo->cursorRect(QTextCursor(w.Memo->document()->findBlockByNumber(line)));
            return image.pixel(image.width() - 3, row.center().y());
        };
        const QRgb black = QColor(Qt::black).rgb();
        w.EID->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.EID, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.Memo);
        // After the batch, the caret is on the first failure.
        QCOMPARE(rowColour(1), tunewright::LogPane::kCurrentLineColour);
        QCOMPARE(rowColour(0), black);
        QCOMPARE(rowColour(2), black);
        QTest::keyClick(w.Memo, Qt::Key_Down);
        QCOMPARE(rowColour(2), tunewright::LogPane::kCurrentLineColour);
        QCOMPARE(rowColour(1), black);
        QTest::keyClick(w.Memo, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.Button1);
        QCOMPARE(rowColour(2), tunewright::LogPane::kCurrentLineUnfocusedColour);
        // F3 moves it from anywhere, and scrolls the line into view.
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(w.Memo->textCursor().blockNumber(), 1);
        QCOMPARE(rowColour(1), tunewright::LogPane::kCurrentLineUnfocusedColour);
    }

    // A failed line is amber, readable on black and apart from the notices' grey and red; its
    // text says it failed, for those who cannot tell the colours apart.
    void failedLinesStandOutInAColourOfTheirOwn() {
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        Convert({"a.txt", "b.txt"});
        QCOMPARE(LinesOf(*w.Memo).value(1), QStringLiteral("b.txt -> Convertion FAILED"));
        const LineLook failed = LookOf(*w.Memo, 1);
        QVERIFY(failed.uniform && !failed.italic);
        const QColor colour = failed.colour.color();
        QCOMPARE(colour.rgb(), tunewright::LogPane::kFailedColour);
        QVERIFY2(ContrastOnBlack(colour) >= 7,
                 qPrintable(QString::number(ContrastOnBlack(colour))));
        for (const QRgb other : {QColor(Qt::white).rgb(), tunewright::LogPane::kInfoColour,
                                 tunewright::LogPane::kProblemColour}) {
            QVERIFY(!Near(colour.rgb(), other, 60));
        }
        // As drawn: amber ink on the failed line, none on the converted one.
        w.Memo->setFocus(Qt::TabFocusReason);
        const QImage image = w.Memo->viewport()->grab().toImage();
        const auto amberIn = [&](int line) {
            const QRect row =
                w.Memo->cursorRect(QTextCursor(w.Memo->document()->findBlockByNumber(line)));
            int count = 0;
            for (int x = 0; x < image.width(); ++x) {
                for (int y = row.top(); y <= row.bottom(); ++y) {
                    count += Near(image.pixel(x, y), tunewright::LogPane::kFailedColour) ? 1 : 0;
                }
            }
            return count;
        };
        QVERIFY2(amberIn(1) > 20, qPrintable(QString::number(amberIn(1))));
        QCOMPARE(amberIn(0), 0);
    }

    // What hovering the current line shows stands in a strip below the lines and is the log's
    // accessible description: a failed line's reason, a converted line's RE file, a long notice
    // whole; nothing for a short notice. The keys reach it, and the menu.
    void currentLineTellsWhyInAStripAndToScreenReaders() {
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        Convert({"a.txt", "b.txt"});
        auto* strip = w.Memo->findChild<QLabel*>(QStringLiteral("currentLineText"));
        QVERIFY(strip != nullptr);
        QAccessibleInterface* log = QAccessible::queryAccessibleInterface(w.Memo);
        QVERIFY(log != nullptr);
        const auto says = [&](const QString& text) {
            QCOMPARE(w.Memo->CurrentLineText(), text);
            QCOMPARE(log->text(QAccessible::Description), text);
            QCOMPARE(strip->isVisible(), !text.isEmpty());
            if (!text.isEmpty()) {
                QCOMPARE(strip->text(), text);
                // Below the lines, inside the pane, tall enough for its text.
                const QRect lines = w.Memo->viewport()->geometry();
                QVERIFY(strip->geometry().top() > lines.bottom());
                QVERIFY(w.Memo->rect().contains(strip->geometry()));
                QCOMPARE(strip->height(), strip->heightForWidth(strip->width()));
            }
        };
        // The batch ended on its failure.
        says(ReasonFor(kBadTune));
        w.EID->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.EID, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.Memo);
        QTest::keyClick(w.Memo, Qt::Key_Up);
        says(ConvertedText("a.re", 100, kGoodTune));
        QTest::keyClick(w.Memo, Qt::Key_End);
        says(QString());
        QTest::keyClick(&w, Qt::Key_F3);
        says(ReasonFor(kBadTune));

        // Shift+F10 opens the menu of the current line.
        QStringList enabled;
        QTimer::singleShot(0, [&enabled] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    if (action->isEnabled() && !action->isSeparator()) {
                        enabled.append(action->text());
                    }
                }
                menu->close();
            }
        });
        QTest::keyClick(w.Memo, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(enabled, (QStringList{QStringLiteral("Copy"), QStringLiteral("Copy all"),
                                       QStringLiteral("Next failed line")}));

        // A red notice too wide for the pane is shown whole.
        Convert({"a.txt", "missing.txt"});
        const QString error = errors_.value(0);
        QVERIFY(w.Memo->fontMetrics().horizontalAdvance(error) > w.Memo->viewport()->width());
        QCOMPARE(NoticesOf(*w.Memo).value(0), error);
        w.Memo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.Memo, Qt::Key_Home);
        QTest::keyClick(w.Memo, Qt::Key_Down);
        says(error);
    }

    // After a cancelled batch the log shows where it stopped: the notice of the files not
    // reached and the counts, with the caret there; F3 still finds the failures far above.
    void cancelledBatchShowsWhereItStopped() {
        Tmain& w = *window_;
        ShowActive();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        QStringList paths{Q(*dir_ / "a.txt"), Q(*dir_ / "b.txt")};
        // Long enough that Escape comes before its end on any machine.
        for (int i = 0; i < 20000; ++i) {
            paths.append(Q(*dir_ / "a.txt"));
        }
        w.ConvertFiles(paths);
        QTRY_VERIFY_WITH_TIMEOUT(w.Memo->OutcomeAt(60) != nullptr, 30000);
        QTest::keyClick(&w, Qt::Key_Escape);
        WaitForBatch();
        const QStringList notices = NoticesOf(*w.Memo);
        QCOMPARE(notices.size(), 2);
        QVERIFY(notices[0].startsWith(QStringLiteral("Cancelled: ")));
        const int lines = w.Memo->document()->blockCount();
        const auto onScreen = [&](int line) {
            const QTextBlock block = w.Memo->document()->findBlockByNumber(line);
            return w.Memo->viewport()->rect().contains(w.Memo->cursorRect(QTextCursor(block)));
        };
        QCOMPARE(w.Memo->textCursor().blockNumber(), lines - 2);
        QVERIFY(onScreen(lines - 2) && onScreen(lines - 1));
        QVERIFY(!onScreen(1));
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(w.Memo->textCursor().blockNumber(), 1);
        QVERIFY(onScreen(1));
    }

    // The empty log says in grey what to do; it still holds its one empty line, and there is
    // nothing to copy.
    void emptyLogSaysWhatToDo() {
        Tmain& w = *window_;
        ShowActive();
        QCOMPARE(w.Memo->placeholderText(),
                 QStringLiteral("Pick ringtone or MIDI files with the buttons, or drop them here"));
        QCOMPARE(LinesOf(*w.Memo), QStringList{QString()});
        QCOMPARE(w.Memo->toPlainText(), QString());
        const auto greyInk = [&w] {
            const QImage image = w.Memo->viewport()->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    count += Near(image.pixel(x, y), tunewright::LogPane::kInfoColour) ? 1 : 0;
                }
            }
            return count;
        };
        QVERIFY2(greyInk() > 50, qPrintable(QString::number(greyInk())));
        QVERIFY(!TriggerLogMenu(QPoint(5, 5), QStringLiteral("Copy all")));
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Convert({"a.txt"});
        QVERIFY(
            w.Memo->document()->findBlockByNumber(0).text().startsWith(QStringLiteral("a.txt")));
    }

    // A long name keeps its line to one row; Right and Left bring the rest of it into view and
    // leave the selection as it is.
    void longNamesKeepToOneRow() {
        Tmain& w = *window_;
        ShowActive();
        const std::string name = std::string(150, 'x') + ".txt";
        WriteFile(*dir_ / name, kGoodTune);
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Convert({name, "a.txt"});
        const QTextBlock first = w.Memo->document()->findBlockByNumber(0);
        QVERIFY(w.Memo->fontMetrics().horizontalAdvance(first.text()) >
                w.Memo->viewport()->width());
        QCOMPARE(first.layout()->lineCount(), 1);
        QCOMPARE(w.Memo->cursorRect(QTextCursor(first.next())).top() -
                     w.Memo->cursorRect(QTextCursor(first)).top(),
                 w.Memo->cursorRect(QTextCursor(first)).height());
        w.Memo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.Memo, Qt::Key_Home);
        QTest::keyClick(w.Memo, Qt::Key_Down, Qt::ShiftModifier);
        const QString selected = w.Memo->textCursor().selectedText();
        QCOMPARE(w.Memo->horizontalScrollBar()->value(), 0);
        QTest::keyClick(w.Memo, Qt::Key_Right);
        QVERIFY(w.Memo->horizontalScrollBar()->value() > 0);
        QTest::keyClick(w.Memo, Qt::Key_Left);
        QCOMPARE(w.Memo->horizontalScrollBar()->value(), 0);
        QCOMPARE(w.Memo->textCursor().selectedText(), selected);
    }

    // Each control tells a screen reader what it is.
    void everyControlHasAnAccessibleName() {
        Tmain& w = *window_;
        ShowActive();
        StartLongBatch(3000);
        QList<QWidget*> controls{w.Button1, w.Button2, w.Label1, w.EID, w.Memo, w.List};
        for (QWidget* part : Progress()->findChildren<QWidget*>()) {
            controls.append(part);
        }
        QVERIFY(Progress()->findChild<QProgressBar*>() != nullptr);
        for (QWidget* control : controls) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible != nullptr);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     control->metaObject()->className());
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(w.EID)->text(QAccessible::Name),
                 QStringLiteral("First ID"));
        w.CancelBatchAndWait();
    }

    void logPaneTakesWhatTheWindowGrows() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize laidOut(357 - 2 * 4, 329 - 2 * 4 - 19);
        QCOMPARE(w.minimumSize(), laidOut);
        QCOMPARE(w.size(), laidOut);
        const QRect others[] = {w.Button1->geometry(), w.Button2->geometry(), w.EID->geometry(),
                                w.Label1->geometry()};

        w.resize(laidOut + QSize(150, 90));
        QTRY_COMPARE(w.size(), laidOut + QSize(150, 90));
        QCOMPARE(w.Memo->geometry(), QRect(16, 96, 313 + 150, 193 + 90));
        const QRect after[] = {w.Button1->geometry(), w.Button2->geometry(), w.EID->geometry(),
                               w.Label1->geometry()};
        for (std::size_t i = 0; i < std::size(others); ++i) {
            QCOMPARE(after[i], others[i]);
        }

        w.resize(200, 100);
        QTRY_COMPARE(w.size(), laidOut);
        QCOMPARE(w.Memo->geometry(), QRect(16, 96, 313, 193));
    }

    void applicationIsNamedAndHasItsIcon() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("Tunewright " TUNEWRIGHT_VERSION_TEXT));
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!window_->windowIcon().isNull());
        QCOMPARE(QApplication::windowIcon().availableSizes().size(), 2);
    }
};

QTEST_MAIN(TmainTest)
#include "tmain_test.moc"
