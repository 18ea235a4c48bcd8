#include "window/log_pane.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QToolTip>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/tune_file.h"
#include "formats/formats.h"
#include "window/core_text.h"

namespace tunewright {

namespace {

// "PATH\nid 100, 57 notes, 14.3 s" for the RE file written at `rePath`, read now: the file may
// have changed since, and reading every file of a batch as it goes would slow the batch down.
QString ConvertedFileText(const std::string& rePath, std::int32_t id) {
    const QString path = QDir::toNativeSeparators(ShownText(rePath));
    QString text = path + QStringLiteral("\nid %1").arg(id);
    try {
        Tune tune;
        ReadFailure failure;
        MidiReading reading;
        const bool read = ReadTuneFile(rePath, tune, failure, &reading);
        if (!read || reading.format != &ReFormat()) {
            return text + QStringLiteral("; it no longer reads as an RE file") +
                   (read ? QString() : QStringLiteral(": ") + FromCoreText(Describe(failure)));
        }
        const std::int32_t fileId = reading.found.id.value_or(0);
        const std::span<const NoteEntry> entries = tune.notes.Entries();
        const std::uint64_t tenths = (PlayingTimeMs(entries) + 50) / 100;
        text += QStringLiteral(", %1 notes, %2.%3 s")
                    .arg(entries.size())
                    .arg(tenths / 10)
                    .arg(tenths % 10);
        if (fileId != id) {
            text += QStringLiteral(" (renumbered since: id %1)").arg(fileId);
        }
    } catch (const std::exception& error) {
        text += QStringLiteral("; ") + ShownText(error.what());
    }
    return text;
}

}  // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::ClickFocus);
    // Once a click has given it focus, the arrow keys with Shift select lines, and Ctrl+C copies.
    // The keys' selection is by whole lines (keyPressEvent): a part of a line would be copied
    // without its reason.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Files dropped on the pane belong to the window, which converts them.
    setAcceptDrops(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
}

void LogPane::Clear() {
    MarkLine(-1);
    clear();
    lines_.clear();
}

void LogPane::AddOutcomes(std::vector<FileOutcome> outcomes) {
    if (outcomes.empty()) {
        return;
    }
    QString text;
    std::string line;
    for (const FileOutcome& outcome : outcomes) {
        FormatLogLine(outcome, line);
        if (!text.isEmpty()) {
            text += QLatin1Char('\n');
        }
        text += ShownText(line);
    }
    // While a batch runs the pane follows its end, unless the user has scrolled away from it.
    QScrollBar* bar = verticalScrollBar();
    const bool follow = lines_.empty() || bar->value() == bar->maximum();
    // A cleared pane is still one empty block, which the first line fills.
    if (lines_.empty()) {
        setPlainText(text);
    } else {
        appendPlainText(text);
    }
    if (follow) {
        bar->setValue(bar->maximum());
    }
    lines_.reserve(lines_.size() + outcomes.size());
    for (FileOutcome& outcome : outcomes) {
        lines_.push_back({std::move(outcome)});
    }
}

void LogPane::AddNotice(const QString& text, NoticeKind kind) {
    QTextCharFormat format;
    format.setFontItalic(true);
    format.setForeground(kind == NoticeKind::kInfo ? QColor(160, 160, 160) : QColor(255, 96, 96));
    QScrollBar* bar = verticalScrollBar();
    const bool follow = bar->value() == bar->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!lines_.empty()) {
        cursor.insertBlock(QTextBlockFormat(), format);
    }
    cursor.insertText(text, format);
    lines_.push_back({std::nullopt, kind});
    if (follow) {
        bar->setValue(bar->maximum());
    }
}

const FileOutcome* LogPane::OutcomeAt(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= lines_.size()) {
        return nullptr;
    }
    const std::optional<FileOutcome>& outcome = lines_[static_cast<std::size_t>(line)].outcome;
    return outcome ? &*outcome : nullptr;
}

std::optional<LogPane::NoticeKind> LogPane::NoticeAt(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= lines_.size() ||
        lines_[static_cast<std::size_t>(line)].outcome) {
        return std::nullopt;
    }
    return lines_[static_cast<std::size_t>(line)].notice;
}

std::size_t LogPane::Count(OutcomeKind kind) const {
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(),
        [kind](const Line& line) { return line.outcome && line.outcome->kind == kind; }));
}

namespace {

bool IsFailure(const std::optional<FileOutcome>& outcome) {
    return outcome && outcome->kind == OutcomeKind::kConversionFailed;
}

}  // namespace

void LogPane::ShowFirstFailure() {
    const auto first = std::find_if(lines_.begin(), lines_.end(),
                                    [](const Line& line) { return IsFailure(line.outcome); });
    if (first == lines_.end()) {
        return;
    }
    const QTextBlock block =
        document()->findBlockByNumber(static_cast<int>(first - lines_.begin()));
    // At the top of the pane, so that the failures after it show too; the keyboard's selection
    // starts there.
    setTextCursor(QTextCursor(block));
    verticalScrollBar()->setValue(block.firstLineNumber());
    ensureCursorVisible();
}

bool LogPane::ShowNextFailure() {
    const auto count = static_cast<int>(lines_.size());
    const int caret = textCursor().blockNumber();
    for (int step = 1; step <= count; ++step) {
        const int line = (caret + step) % count;
        if (IsFailure(lines_[static_cast<std::size_t>(line)].outcome)) {
            setTextCursor(QTextCursor(document()->findBlockByNumber(line)));
            ensureCursorVisible();
            return true;
        }
    }
    return false;
}

void LogPane::MarkLine(int line) {
    QList<QTextEdit::ExtraSelection> marks;
    const QTextBlock block = document()->findBlockByNumber(line);
    if (line >= 0 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.format.setBackground(QColor(0, 96, 48));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    setExtraSelections(marks);
}

int LogPane::LineAt(const QPoint& viewportPos) const {
    const QTextBlock block = cursorForPosition(viewportPos).block();
    // The nearest line is not enough: the point has to lie on it.
    const QRectF lineArea = blockBoundingGeometry(block).translated(contentOffset());
    return block.isValid() && lineArea.contains(viewportPos) ? block.blockNumber() : -1;
}

QString LogPane::ToolTipAt(const QPoint& viewportPos) const {
    const FileOutcome* outcome = OutcomeAt(LineAt(viewportPos));
    if (outcome == nullptr) {
        return {};
    }
    switch (outcome->kind) {
        case OutcomeKind::kConverted:
            return ConvertedFileText(outcome->output, outcome->id);
        case OutcomeKind::kStamped:
            return QStringLiteral("was %1, now %2").arg(outcome->previousId).arg(outcome->id);
        case OutcomeKind::kConversionFailed:
            return FromCoreText(Describe(outcome->failure));
    }
    return {};
}

QString LogPane::CopiedLine(int line) const {
    QString text = document()->findBlockByNumber(line).text();
    const FileOutcome* outcome = OutcomeAt(line);
    if (outcome != nullptr && outcome->kind == OutcomeKind::kConversionFailed) {
        text += QLatin1Char('\t') + FromCoreText(Describe(outcome->failure));
    }
    return text;
}

QString LogPane::CopyTextAt(const QPoint& viewportPos) const {
    return CopyText(LineAt(viewportPos));
}

QString LogPane::CopyText(int lineOutsideSelection) const {
    const QTextCursor selection = textCursor();
    int first = lineOutsideSelection;
    int last = first;
    if (selection.hasSelection()) {
        first = document()->findBlock(selection.selectionStart()).blockNumber();
        const QTextBlock end = document()->findBlock(selection.selectionEnd());
        // A selection that ends at the start of a line leaves that line out.
        last =
            end.position() == selection.selectionEnd() ? end.blockNumber() - 1 : end.blockNumber();
    }
    QStringList lines;
    for (int line = std::max(first, 0); line <= last; ++line) {
        // Notices are no file's lines: only "Copy all" takes them.
        if (OutcomeAt(line) != nullptr) {
            lines.append(CopiedLine(line));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString LogPane::AllText() const {
    QStringList lines;
    for (int line = 0; line < static_cast<int>(lines_.size()); ++line) {
        lines.append(CopiedLine(line));
    }
    return lines.join(QLatin1Char('\n'));
}

std::unique_ptr<QMenu> LogPane::CreateContextMenu(const QPoint& viewportPos) {
    auto menu = std::make_unique<QMenu>(this);
    const auto addCopy = [&menu](const QString& caption, const QString& text) {
        QAction* action = menu->addAction(caption);
        action->setEnabled(!text.isEmpty());
        QObject::connect(action, &QAction::triggered,
                         [text] { QGuiApplication::clipboard()->setText(text); });
    };
    addCopy(QStringLiteral("Copy"), CopyTextAt(viewportPos));
    addCopy(QStringLiteral("Copy all"), AllText());
    QAction* next =
        menu->addAction(QStringLiteral("Next failed line"), this, &LogPane::ShowNextFailure);
    next->setShortcut(QKeySequence(Qt::Key_F3));
    next->setEnabled(Count(OutcomeKind::kConversionFailed) != 0);
    if (lineCommands_) {
        lineCommands_(*menu, LineAt(viewportPos));
    }
    return menu;
}

void LogPane::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard, the menu is for the line of the caret.
    const QPoint at =
        event->reason() == QContextMenuEvent::Keyboard ? cursorRect().center() : event->pos();
    const std::unique_ptr<QMenu> menu = CreateContextMenu(at);
    menu->exec(event->reason() == QContextMenuEvent::Keyboard ? viewport()->mapToGlobal(at)
                                                              : event->globalPos());
}

void LogPane::SelectLines(int line, bool extend) {
    const QTextDocument& lines = *document();
    line = std::clamp(line, 0, lines.blockCount() - 1);
    const QTextCursor now = textCursor();
    const int from = extend ? lines.findBlock(now.anchor()).blockNumber() : line;
    const QTextBlock first = lines.findBlockByNumber(std::min(from, line));
    const QTextBlock last = lines.findBlockByNumber(std::max(from, line));
    // The caret ends on `line`, at the end of the selection away from the line it started from,
    // so that the next key moves on from there.
    const int start = first.position();
    const int end = last.position() + last.length() - 1;
    QTextCursor selection(document());
    if (!extend) {
        selection.setPosition(start);
    } else if (line >= from) {
        selection.setPosition(start);
        selection.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        selection.setPosition(end);
        selection.setPosition(start, QTextCursor::KeepAnchor);
    }
    setTextCursor(selection);
    ensureCursorVisible();
}

int LogPane::LinesPerPage() const {
    const int top = firstVisibleBlock().blockNumber();
    const int bottom = cursorForPosition(QPoint(0, viewport()->height() - 1)).blockNumber();
    return std::max(bottom - top, 1);
}

void LogPane::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // With nothing selected, the caret's line, as the menu opened from the keyboard copies.
        const QString text = CopyText(textCursor().blockNumber());
        if (!text.isEmpty()) {
            QGuiApplication::clipboard()->setText(text);
        }
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectLines(0, false);
        SelectLines(document()->blockCount() - 1, true);
        event->accept();
        return;
    }
    if ((event->modifiers() & Qt::AltModifier) != 0) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    const int caret = textCursor().blockNumber();
    switch (event->key()) {
        case Qt::Key_Up:
            SelectLines(caret - 1, extend);
            break;
        case Qt::Key_Down:
            SelectLines(caret + 1, extend);
            break;
        case Qt::Key_PageUp:
            SelectLines(caret - LinesPerPage(), extend);
            break;
        case Qt::Key_PageDown:
            SelectLines(caret + LinesPerPage(), extend);
            break;
        // The log is a list of lines: Home and End go to its first and last line.
        case Qt::Key_Home:
            SelectLines(0, extend);
            break;
        case Qt::Key_End:
            SelectLines(document()->blockCount() - 1, extend);
            break;
        // Within a line there is nothing to select apart: left and right leave the lines be.
        case Qt::Key_Left:
        case Qt::Key_Right:
            break;
        default:
            QPlainTextEdit::keyPressEvent(event);
            return;
    }
    event->accept();
}

bool LogPane::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QPlainTextEdit::viewportEvent(event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipAt(help->pos());
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, viewport());
    }
    return true;
}

void LogPane::SetFooter(QWidget* footer) {
    if (footer_ != nullptr && footer_ != footer) {
        footer_->hide();
    }
    footer_ = footer;
    if (footer_ == nullptr) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    footer_->setParent(this);
    setViewportMargins(0, 0, 0, footer_->sizeHint().height());
    PlaceFooter();
    footer_->show();
    footer_->raise();
}

void LogPane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    PlaceFooter();
}

void LogPane::PlaceFooter() {
    if (footer_ == nullptr) {
        return;
    }
    // Under the lines, beside the scroll bar, in the room the viewport leaves.
    const QRect lines = viewport()->geometry();
    footer_->setGeometry(lines.left(), lines.bottom() + 1, lines.width(),
                         footer_->sizeHint().height());
}

}  // namespace tunewright
