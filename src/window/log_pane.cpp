#include "window/log_pane.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

#include <algorithm>
#include <array>
#include <cstdint>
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

// Semitones in an octave: what a fitting transpose moves a tune by, in whole octaves.
constexpr std::int32_t kOctave = 12;

// "PATH\nid 100, 54 notes, 3 pauses, 14.3 s" for the RE file written at `rePath`, read now: the
// file may have changed since, and reading every file of a batch as it goes would slow the batch
// down.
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
        // Notes and pauses apart, as `show` counts them.
        const std::size_t pauses = PausesIn(entries);
        const std::size_t notes = entries.size() - pauses;
        text += QStringLiteral(", %1 %2, %3 %4, %5.%6 s")
                    .arg(notes)
                    .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"))
                    .arg(pauses)
                    .arg(pauses == 1 ? QStringLiteral("pause") : QStringLiteral("pauses"))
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

// The strip below the lines: the current line's reason or RE file, wrapped to the pane's width,
// within a word too where a word is wider than that: a path has no spaces to wrap at.
class StripLabel final : public QLabel {
public:
    // At most this many rows; a longer text is cut, and hovering or copying the line gives it all.
    static constexpr int kMostRows = 6;
    static constexpr int kMargin = 3;

    using QLabel::QLabel;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override {
        QTextLayout layout;
        return LayOut(layout, width);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        QTextLayout layout;
        LayOut(layout, width());
        layout.draw(&painter, QPointF());
    }

private:
    // Lays the text out in `layout` for `width`; answers the height it takes.
    int LayOut(QTextLayout& layout, int width) const {
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = kMargin;
        for (int row = 0; row < kMostRows; ++row) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(std::max(width - 2 * kMargin, 1));
            line.setPosition(QPointF(kMargin, y));
            y += line.height();
        }
        layout.endLayout();
        return static_cast<int>(std::ceil(y)) + kMargin;
    }
};

// How a line is drawn: a file's line plain, in amber when its conversion failed; a notice in
// grey or red italics.
QTextCharFormat FormatOf(const FileOutcome* outcome, LogPane::NoticeKind notice) {
    QTextCharFormat format;
    if (outcome != nullptr) {
        if (outcome->kind == OutcomeKind::kConversionFailed) {
            format.setForeground(QColor::fromRgb(LogPane::kFailedColour));
        }
        return format;
    }
    format.setFontItalic(true);
    format.setForeground(QColor::fromRgb(
        notice == LogPane::NoticeKind::kInfo ? LogPane::kInfoColour : LogPane::kProblemColour));
    return format;
}

// A notice under a file's line, what reading changed in its tune: the text the terminal gives
// after the file's name, indented below the line that names it.
QString FileNoticeText(const std::string& warning) {
    return QStringLiteral("    ") + ShownText(warning);
}

}  // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A long name scrolls sideways (Left and Right) rather than taking a second row.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab reaches the pane after the First ID field; in it, the arrow keys with Shift select
    // lines, and Ctrl+C copies. The keys' selection is by whole lines (keyPressEvent): a part of
    // a line would be copied without its reason.
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Files dropped on the pane belong to the window, which converts them.
    setAcceptDrops(false);
    setPlaceholderText(QString::fromLatin1(kPlaceholder));
    setAccessibleName(QStringLiteral("Log"));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::PlaceholderText, QColor::fromRgb(kInfoColour));
    setPalette(colours);

    strip_ = new StripLabel(this);
    strip_->setObjectName(QStringLiteral("currentLineText"));
    strip_->setAutoFillBackground(true);
    QPalette stripColours = strip_->palette();
    stripColours.setColor(QPalette::Window, QColor(48, 48, 48));
    stripColours.setColor(QPalette::WindowText, QColor(235, 235, 235));
    strip_->setPalette(stripColours);
    strip_->hide();
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        UpdateMarks();
        UpdateStrip();
    });
}

void LogPane::Clear() {
    playingLine_ = -1;
    stripLine_ = -1;
    clear();
    lines_.clear();
    UpdateMarks();
    UpdateStrip();
}

void LogPane::InsertAtEnd(const std::function<void(QTextCursor& end)>& insert) {
    QScrollBar* bar = verticalScrollBar();
    const bool follow = lines_.empty() || bar->value() == bar->maximum();
    const int scrolled = bar->value();
    const int anchor = lines_.empty() ? 0 : textCursor().anchor();
    const int caret = lines_.empty() ? 0 : textCursor().position();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    insert(end);
    end.endEditBlock();
    if (textCursor().anchor() != anchor || textCursor().position() != caret) {
        QTextCursor kept(document());
        kept.setPosition(anchor);
        kept.setPosition(caret, QTextCursor::KeepAnchor);
        setTextCursor(kept);
    }
    // While a batch runs the pane follows its end, unless the user has scrolled away from it.
    bar->setValue(follow ? bar->maximum() : scrolled);
}

void LogPane::AddOutcomes(std::vector<FileOutcome> outcomes) {
    if (outcomes.empty()) {
        return;
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(outcomes.size()));
    std::string line;
    for (const FileOutcome& outcome : outcomes) {
        FormatLogLine(outcome, line);
        texts.append(ShownText(line));
    }
    const bool wasEmpty = lines_.empty();
    // Through a cursor of its own, each run of lines with its own format: setPlainText and
    // appendPlainText take the caret's format, which is a notice's once a click or a key has put
    // it there.
    InsertAtEnd([&](QTextCursor& end) {
        bool first = wasEmpty;
        const QTextCharFormat noticeFormat = FormatOf(nullptr, NoticeKind::kInfo);
        for (std::size_t from = 0; from < outcomes.size();) {
            const bool failed = outcomes[from].kind == OutcomeKind::kConversionFailed;
            std::size_t to = from + 1;
            // A run ends at a file that has notices: they come under its line.
            while (to < outcomes.size() && outcomes[to - 1].warnings.empty() &&
                   (outcomes[to].kind == OutcomeKind::kConversionFailed) == failed) {
                ++to;
            }
            const QTextCharFormat format = FormatOf(&outcomes[from], NoticeKind::kInfo);
            // A cleared pane is still one empty block, which the first line fills.
            if (!first) {
                end.insertBlock(QTextBlockFormat(), format);
            }
            first = false;
            end.insertText(
                texts.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from))
                    .join(QLatin1Char('\n')),
                format);
            for (const std::string& warning : outcomes[to - 1].warnings) {
                end.insertBlock(QTextBlockFormat(), noticeFormat);
                end.insertText(FileNoticeText(warning), noticeFormat);
            }
            from = to;
        }
    });
    lines_.reserve(lines_.size() + outcomes.size());
    for (FileOutcome& outcome : outcomes) {
        const std::size_t notices = outcome.warnings.size();
        lines_.push_back({std::move(outcome)});
        lines_.insert(lines_.end(), notices, Line{std::nullopt, NoticeKind::kInfo, true});
    }
    if (wasEmpty) {
        UpdateMarks();
        UpdateStrip();
    }
}

void LogPane::AddNotice(const QString& text, NoticeKind kind) {
    const QTextCharFormat format = FormatOf(nullptr, kind);
    InsertAtEnd([&](QTextCursor& end) {
        if (!lines_.empty()) {
            end.insertBlock(QTextBlockFormat(), format);
        }
        end.insertText(text, format);
    });
    lines_.push_back({std::nullopt, kind});
    UpdateMarks();
    UpdateStrip();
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
        ShowEnd();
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

void LogPane::ShowEnd() {
    const auto notice = std::find_if(lines_.begin(), lines_.end(), [](const Line& line) {
        return !line.outcome && !line.underFile;
    });
    const int line = notice == lines_.end() ? std::max(static_cast<int>(lines_.size()) - 1, 0)
                                            : static_cast<int>(notice - lines_.begin());
    setTextCursor(QTextCursor(document()->findBlockByNumber(line)));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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
    playingLine_ = line;
    UpdateMarks();
}

void LogPane::UpdateMarks() {
    QList<QTextEdit::ExtraSelection> marks;
    const auto add = [&](int line, QRgb colour, Mark kind) {
        const QTextBlock block = document()->findBlockByNumber(line);
        if (line < 0 || !block.isValid()) {
            return;
        }
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.format.setBackground(QColor::fromRgb(colour));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.format.setProperty(kMarkProperty, static_cast<int>(kind));
        marks.append(mark);
    };
    // Dimmer while the focus is elsewhere, as a list's current row; the playing line on top.
    if (!lines_.empty()) {
        add(textCursor().blockNumber(),
            hasFocus() ? kCurrentLineColour : kCurrentLineUnfocusedColour, Mark::kCurrentLine);
    }
    add(playingLine_, kPlayingColour, Mark::kPlaying);
    setExtraSelections(marks);
}

QString LogPane::CurrentLineText() const {
    const int line = textCursor().blockNumber();
    if (OutcomeAt(line) != nullptr) {
        return HoverText(line);
    }
    if (!NoticeAt(line)) {
        return {};
    }
    const QString text = document()->findBlockByNumber(line).text();
    const int room = viewport()->width() - 2 * static_cast<int>(document()->documentMargin());
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

void LogPane::UpdateStrip() {
    // A converted file's line reads its RE file: once while the caret stays on the line, not at
    // each resize or notice. A notice's text depends on the pane's width, and is asked again.
    const int line = textCursor().blockNumber();
    if (line != stripLine_ || OutcomeAt(line) == nullptr) {
        stripLine_ = OutcomeAt(line) != nullptr ? line : -1;
        stripText_ = CurrentLineText();
    }
    const QString& text = stripText_;
    setAccessibleDescription(text);
    if (text == strip_->text() && strip_->isVisible() == !text.isEmpty()) {
        return;
    }
    strip_->setText(text);
    strip_->setVisible(!text.isEmpty());
    PlaceFooter();
}

int LogPane::LineAt(const QPoint& viewportPos) const {
    const QTextBlock block = cursorForPosition(viewportPos).block();
    // The nearest line is not enough: the point has to lie on it.
    const QRectF lineArea = blockBoundingGeometry(block).translated(contentOffset());
    return block.isValid() && lineArea.contains(viewportPos) ? block.blockNumber() : -1;
}

QString LogPane::ToolTipAt(const QPoint& viewportPos) const {
    return HoverText(LineAt(viewportPos));
}

QString LogPane::HoverText(int line) const {
    const FileOutcome* outcome = OutcomeAt(line);
    if (outcome == nullptr) {
        return {};
    }
    switch (outcome->kind) {
        case OutcomeKind::kConverted:
            return ConvertedFileText(outcome->output, outcome->id);
        case OutcomeKind::kStamped:
            return QStringLiteral("was %1, now %2").arg(outcome->previousId).arg(outcome->id);
        case OutcomeKind::kConversionFailed: {
            QString text = FromCoreText(Describe(outcome->failure));
            // The window's way to what the reason suggests, which the keyboard reaches too.
            QStringList offers;
            for (const QString& caption :
                 {SplitCaption(outcome->failure), MovedCaption(outcome->failure)}) {
                if (!caption.isEmpty()) {
                    offers.append(caption);
                }
            }
            if (!offers.isEmpty()) {
                text += QStringLiteral("\nIn this line's menu (right-click, or Shift+F10): ") +
                        offers.join(QStringLiteral("; "));
            }
            return text;
        }
    }
    return {};
}

QString LogPane::SplitCaption(const ReadFailure& failure) {
    if (failure.collectionTunes == 0) {
        return {};
    }
    return QStringLiteral("Split into %1 tunes and convert…").arg(failure.collectionTunes);
}

QString LogPane::MovedCaption(const ReadFailure& failure) {
    if (!failure.fittingTranspose) {
        return {};
    }
    const std::int32_t semitones = *failure.fittingTranspose;
    if (semitones == 0) {
        // Only a pause's octave was out of range: moved, pauses are exempt.
        return QStringLiteral("Convert with the pauses left out of the range check");
    }
    const QString way = semitones > 0 ? QStringLiteral("up") : QStringLiteral("down");
    const std::int32_t size = semitones > 0 ? semitones : -semitones;
    if (size % kOctave != 0) {
        return QStringLiteral("Convert moved %1 %2 semitones").arg(way).arg(size);
    }
    // A move fits within 127 semitones: at most ten octaves.
    static constexpr std::array<const char*, 10> kOctaves{
        "an octave",   "two octaves",   "three octaves", "four octaves", "five octaves",
        "six octaves", "seven octaves", "eight octaves", "nine octaves", "ten octaves"};
    const auto octaves = static_cast<std::size_t>(size / kOctave);
    const QString count = octaves <= kOctaves.size() ? QString::fromLatin1(kOctaves[octaves - 1])
                                                     : QStringLiteral("%1 octaves").arg(octaves);
    return QStringLiteral("Convert moved %1 %2").arg(way, count);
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
    // What the failed line's reason suggests, where it suggests something the window does.
    const int line = LineAt(viewportPos);
    if (const FileOutcome* failed = OutcomeAt(line);
        failed != nullptr && failed->kind == OutcomeKind::kConversionFailed) {
        const QString source = FromCoreText(failed->source);
        const QString split = SplitCaption(failed->failure);
        const QString moved = MovedCaption(failed->failure);
        if (!split.isEmpty() || !moved.isEmpty()) {
            menu->addSeparator();
        }
        if (!split.isEmpty()) {
            QAction* action = menu->addAction(split);
            action->setEnabled(!batchRunning_);
            const std::size_t tunes = failed->failure.collectionTunes;
            connect(action, &QAction::triggered, this,
                    [this, source, tunes] { emit SplitAndConvertAsked(source, tunes); });
        }
        if (!moved.isEmpty()) {
            QAction* action = menu->addAction(moved);
            action->setEnabled(!batchRunning_);
            const int transpose = *failed->failure.fittingTranspose;
            connect(action, &QAction::triggered, this,
                    [this, source, transpose] { emit ConvertMovedAsked(source, transpose); });
        }
    }
    if (lineCommands_) {
        lineCommands_(*menu, line);
    }
    return menu;
}

void LogPane::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard, the menu is for the line of the caret, and opens below it, leaving the
    // line in sight.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QPoint at = keyboard ? cursorRect().center() : event->pos();
    const std::unique_ptr<QMenu> menu = CreateContextMenu(at);
    menu->exec(keyboard ? viewport()->mapToGlobal(QPoint(at.x(), cursorRect().bottom() + 2))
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
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, cursorRect().center(),
                               viewport()->mapToGlobal(cursorRect().center()));
        contextMenuEvent(&menu);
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
        // Within a line there is nothing to select apart: left and right leave the lines be,
        // and bring the rest of a long line into view.
        case Qt::Key_Left:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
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
    if (footer_ != nullptr) {
        footer_->setParent(this);
    }
    PlaceFooter();
    if (footer_ != nullptr) {
        footer_->show();
        footer_->raise();
    }
}

void LogPane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A notice may fit now, or no longer.
    UpdateStrip();
    PlaceFooter();
}

void LogPane::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    UpdateMarks();
}

void LogPane::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    UpdateMarks();
}

void LogPane::PlaceFooter() {
    // Under the lines, beside the scroll bar, in the room the viewport leaves: the strip, then
    // the footer. The strip takes at most half of what the lines and it share, measured with
    // the margins the last placing gave: measured by the lines' share alone, which the strip's
    // own height changes, a strip that is taller than that half would be placed again and again.
    const int width = viewport()->width();
    const int footerHeight = footer_ != nullptr ? footer_->sizeHint().height() : 0;
    const int shared = viewport()->height() + viewportMargins().bottom() - footerHeight;
    const int stripHeight = strip_->isVisibleTo(this)
                                ? std::min(strip_->heightForWidth(width), std::max(shared / 2, 0))
                                : 0;
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const bool caretInView = viewport()->rect().contains(cursorRect());
    setViewportMargins(0, 0, 0, stripHeight + footerHeight);
    // The view stays at the end while it was there, and the caret's line in view.
    if (atEnd) {
        bar->setValue(bar->maximum());
    } else if (caretInView) {
        ensureCursorVisible();
    }
    const QRect lines = viewport()->geometry();
    strip_->setGeometry(lines.left(), lines.bottom() + 1, lines.width(), stripHeight);
    if (footer_ != nullptr) {
        footer_->setGeometry(lines.left(), lines.bottom() + 1 + stripHeight, lines.width(),
                             footerHeight);
    }
}

}  // namespace tunewright
