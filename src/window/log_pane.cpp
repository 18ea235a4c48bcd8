#include "window/log_pane.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "batch/convert_file.h"
#include "files/file_bytes.h"
#include "re/re_reader.h"
#include "window/core_text.h"

namespace tunewright {

namespace {

// "PATH\nid 100, 57 notes, 14.3 s" for the RE file written at `rePath`, read now: the file may
// have changed since, and reading every file of a batch as it goes would slow the batch down.
QString ConvertedFileText(const std::string& rePath, std::int32_t id) {
    const QString path = QDir::toNativeSeparators(FromCoreText(rePath));
    QString text = path + QStringLiteral("\nid %1").arg(id);
    try {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(rePath);
        auto tune = std::make_unique<Tune>();
        std::int32_t fileId = 0;
        ReadFailure failure;
        ReFileDetails details;
        if (!ReadReFile(bytes, *tune, fileId, failure, details)) {
            return text + QStringLiteral("; it no longer reads as an RE file: ") +
                   FromCoreText(Describe(failure));
        }
        const std::span<const NoteEntry> entries = StreamEntries(*tune, details);
        const std::uint64_t tenths = (PlayingTimeMs(entries) + 50) / 100;
        text += QStringLiteral(", %1 notes, %2.%3 s")
                    .arg(entries.size())
                    .arg(tenths / 10)
                    .arg(tenths % 10);
        if (fileId != id) {
            text += QStringLiteral(" (renumbered since: id %1)").arg(fileId);
        }
    } catch (const std::exception& error) {
        text += QStringLiteral("; ") + FromCoreText(error.what());
    }
    return text;
}

}  // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::ClickFocus);
    // Once a click has given it focus, the arrow keys with Shift select lines, and Ctrl+C copies.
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
    failures_.clear();
    converted_.clear();
    stamped_.clear();
    pending_.clear();
    empty_ = true;
}

void LogPane::AddLine(std::string_view line) {
    pending_.append(FromCoreText(line));
}

void LogPane::Flush() {
    if (pending_.isEmpty()) {
        return;
    }
    const QString lines = pending_.join(QLatin1Char('\n'));
    pending_.clear();
    // A cleared pane is still one empty block, which the first line fills.
    if (empty_) {
        empty_ = false;
        setPlainText(lines);
    } else {
        appendPlainText(lines);
    }
}

int LogPane::LastLine() const {
    const int shown = empty_ ? 0 : document()->blockCount();
    return shown + static_cast<int>(pending_.size()) - 1;
}

void LogPane::ConversionFailed(std::string_view fileName, const ReadFailure& failure) {
    static_cast<void>(fileName);
    failures_.insert(LastLine(), FromCoreText(Describe(failure)));
}

void LogPane::Converted(std::string_view path, std::int32_t id) {
    converted_.insert(LastLine(), {OutputPathFor(path), id});
}

void LogPane::Stamped(std::string_view path, std::int32_t previousId, std::int32_t id) {
    static_cast<void>(path);
    stamped_.insert(LastLine(), QStringLiteral("was %1, now %2").arg(previousId).arg(id));
}

void LogPane::ShowFirstFailure() {
    if (failures_.isEmpty()) {
        return;
    }
    const int first = *std::min_element(failures_.keyBegin(), failures_.keyEnd());
    const QTextBlock block = document()->findBlockByNumber(first);
    // At the top of the pane, so that the failures after it show too; the keyboard's selection
    // starts there.
    setTextCursor(QTextCursor(block));
    verticalScrollBar()->setValue(block.firstLineNumber());
    ensureCursorVisible();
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
    const int line = LineAt(viewportPos);
    if (const auto converted = converted_.constFind(line); converted != converted_.cend()) {
        return ConvertedFileText(converted->rePath, converted->id);
    }
    if (const auto stamped = stamped_.constFind(line); stamped != stamped_.cend()) {
        return *stamped;
    }
    return failures_.value(line);
}

QString LogPane::CopiedLine(int line) const {
    QString text = document()->findBlockByNumber(line).text();
    const auto failure = failures_.constFind(line);
    if (failure != failures_.cend()) {
        text += QLatin1Char('\t') + *failure;
    }
    return text;
}

QString LogPane::CopyTextAt(const QPoint& viewportPos) const {
    const QTextCursor selection = textCursor();
    int first = LineAt(viewportPos);
    int last = first;
    if (selection.hasSelection()) {
        first = document()->findBlock(selection.selectionStart()).blockNumber();
        const QTextBlock end = document()->findBlock(selection.selectionEnd());
        // A selection that ends at the start of a line leaves that line out.
        last =
            end.position() == selection.selectionEnd() ? end.blockNumber() - 1 : end.blockNumber();
    }
    if (first < 0) {
        return {};
    }
    QStringList lines;
    for (int line = first; line <= last; ++line) {
        lines.append(CopiedLine(line));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    return text.trimmed().isEmpty() ? QString() : text;
}

QString LogPane::AllText() const {
    QStringList lines;
    for (int line = 0; line < document()->blockCount(); ++line) {
        lines.append(CopiedLine(line));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    return text.trimmed().isEmpty() ? QString() : text;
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

}  // namespace tunewright
