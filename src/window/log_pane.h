// The window's log pane: black, read-only, one line per file of the last batch, each kept with
// the file's outcome. Hovering a failed conversion's line shows why that file did not fit the
// notation, a converted file's line the RE file written, and a renumbered file's line its
// identifier before and after; the right-click menu copies lines with their reasons. After the
// files' lines come notices, which are no file's line: what the batch did in sum, why it stopped.
// Under a file's line, grey notices say what reading changed in its tune.
// The caret's line is the current line, highlighted across the pane; what hovering it would show
// stands in a strip below the lines and is the pane's accessible description, so that the
// keyboard and a screen reader reach it too. A failed line whose failure says what would make it
// read offers that in its menu and its hover: splitting a collection and converting its tunes,
// or converting the tune moved by the octaves that fit.
#pragma once

#include <QPlainTextEdit>
#include <QRgb>
#include <QString>
#include <QTextFormat>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "batch/batch_log.h"

class QLabel;
class QMenu;

namespace tunewright {

class LogPane final : public QPlainTextEdit {
    Q_OBJECT

public:
    enum class NoticeKind {
        kInfo,     // grey: what the batch did, or that it was cancelled
        kProblem,  // red: what stopped it
    };

    // The colours of the lines: failed conversions stand out in amber, their text kept; notices
    // are grey or red italics; the current line and the playing one are highlighted.
    static constexpr QRgb kFailedColour = 0xffffb840;
    static constexpr QRgb kInfoColour = 0xffa0a0a0;
    static constexpr QRgb kProblemColour = 0xffff6060;
    static constexpr QRgb kCurrentLineColour = 0xff264f78;
    static constexpr QRgb kCurrentLineUnfocusedColour = 0xff383838;
    static constexpr QRgb kPlayingColour = 0xff006030;
    // What the pane says while it holds no line.
    static constexpr const char* kPlaceholder =
        "Pick ringtone or MIDI files with the buttons, or drop them here";

    // Each highlight of the pane (extraSelections()) says which it is in this property.
    static constexpr int kMarkProperty = QTextFormat::UserProperty;
    enum class Mark { kCurrentLine = 1, kPlaying = 2 };

    explicit LogPane(QWidget* parent = nullptr);

    // Empties the pane for a new batch.
    void Clear();
    // Adds one line for each outcome, in order, laid out at once: added one by one, the pane's
    // layout cost more than converting the files.
    void AddOutcomes(std::vector<FileOutcome> outcomes);
    // Adds a notice after the lines: grey or red italics.
    void AddNotice(const QString& text, NoticeKind kind);

    // The outcome that log line `line` stands for; null for a notice or a line that is not there.
    [[nodiscard]] const FileOutcome* OutcomeAt(int line) const;
    [[nodiscard]] std::optional<NoticeKind> NoticeAt(int line) const;
    // How many files of the last batch had outcomes of `kind`.
    [[nodiscard]] std::size_t Count(OutcomeKind kind) const;

    // Puts the caret on the first failed conversion's line and scrolls it to the top; without
    // one, shows the end as ShowEnd does.
    void ShowFirstFailure();
    // Puts the caret on the first notice after the files' lines and scrolls to the end, so that
    // every notice shows: what a cancelled batch did, not a failure thousands of lines up.
    void ShowEnd();
    // Puts the caret on the next failed conversion's line after the caret's, from the top again
    // after the last; answers false when no line failed.
    bool ShowNextFailure();

    // Highlights `line` across the pane's width, the tune of a line that plays; -1 takes the
    // highlight away. A clear takes it away too.
    void MarkLine(int line);

    // What the strip below the lines says of the caret's line: what hovering a file's line shows,
    // a notice too wide for the pane whole; empty for anything else.
    [[nodiscard]] QString CurrentLineText() const;

    // The line under a point of the viewport, or -1 when the point lies on none.
    [[nodiscard]] int LineAt(const QPoint& viewportPos) const;
    // The tooltip for a point of the viewport, for the line under it: the failure reason; for a
    // converted file, the RE file's path, identifier, note count and playing time, read from the
    // file when asked; for a renumbered file "was 57, now 7". Empty for any other point.
    [[nodiscard]] QString ToolTipAt(const QPoint& viewportPos) const;
    // What "Copy" puts on the clipboard for a point of the viewport: the files' lines the
    // selection touches, or else the line under the point; a failed line is followed by a tab and
    // its reason. Empty when there is nothing to copy.
    [[nodiscard]] QString CopyTextAt(const QPoint& viewportPos) const;
    // What "Copy all" puts on the clipboard: every line, reasons and notices included.
    [[nodiscard]] QString AllText() const;

    // The right-click menu for a point of the viewport: "Copy", "Copy all" and "Next failed
    // line", then what a failed line under the point offers ("Split into 3 tunes and convert…",
    // "Convert moved up an octave"). Commands for the line under the point are added to this
    // menu.
    [[nodiscard]] std::unique_ptr<QMenu> CreateContextMenu(const QPoint& viewportPos);
    // Adds the commands for a line (its number, or -1 off the lines) to the right-click menu.
    using LineCommands = std::function<void(QMenu& menu, int line)>;
    void SetLineCommands(LineCommands commands) { lineCommands_ = std::move(commands); }

    // Shows `footer` along the bottom of the pane, below the last line and its strip, or none
    // when null.
    void SetFooter(QWidget* footer);

    // While a batch runs, what a failed line offers starts no other batch: its menu shows it
    // disabled.
    void SetBatchRunning(bool running) { batchRunning_ = running; }

    // The menu's captions of what a failure offers: "Split into 3 tunes and convert…" for a
    // collection, "Convert moved up an octave" for its fitting transpose; empty where it offers
    // none.
    [[nodiscard]] static QString SplitCaption(const ReadFailure& failure);
    [[nodiscard]] static QString MovedCaption(const ReadFailure& failure);

signals:
    // A failed line's menu asks to split the collection at `collection`, which holds `tunes`
    // tunes, and to convert them.
    void SplitAndConvertAsked(const QString& collection, std::size_t tunes);
    // A failed line's menu asks to convert `source` again moved by `transpose` semitones.
    void ConvertMovedAsked(const QString& source, int transpose);

protected:
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The keyboard selects whole lines, Left and Right scroll a long line into view, Ctrl+C
    // copies what the menu's "Copy" would, and Shift+F10 opens the menu.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A line of the pane: a file's outcome, or a notice.
    struct Line {
        std::optional<FileOutcome> outcome;
        NoticeKind notice = NoticeKind::kInfo;
        // A notice under a file's line: what reading changed in its tune (a MIDI file's part
        // taken, its octaves moved, notes folded, the tune cut).
        bool underFile = false;
    };

    // What "Copy" and Ctrl+C put on the clipboard: the files' lines the selection touches, or
    // else line `lineOutsideSelection` (none when -1).
    [[nodiscard]] QString CopyText(int lineOutsideSelection) const;
    // What hovering line `line` shows; empty for a notice or no line.
    [[nodiscard]] QString HoverText(int line) const;
    // The text copied of one line: the line, then a tab and the reason when it failed.
    [[nodiscard]] QString CopiedLine(int line) const;
    // Moves the caret to the start of `line`, or with `extend` selects the whole lines from the
    // selection's first line to `line`.
    void SelectLines(int line, bool extend);
    // How many lines a page up or down moves: the lines in view.
    [[nodiscard]] int LinesPerPage() const;
    // Runs `insert`, which adds text at the end, and keeps the caret and the view where they
    // were: text inserted at the caret would carry it along, and the view follows the end only
    // while it was there.
    void InsertAtEnd(const std::function<void(QTextCursor& end)>& insert);
    // The current line's highlight, and the playing line's.
    void UpdateMarks();
    // The strip's text, and the pane's accessible description, for the caret's line.
    void UpdateStrip();
    void PlaceFooter();

    // By line number. The pane opens with one empty line, which is no file's, as a cleared pane
    // does: the first line added takes its place.
    std::vector<Line> lines_;
    LineCommands lineCommands_;
    QWidget* footer_ = nullptr;
    QLabel* strip_ = nullptr;
    // The file's line whose text the strip shows (-1 for none), and that text.
    int stripLine_ = -1;
    QString stripText_;
    int playingLine_ = -1;
    bool batchRunning_ = false;
};

}  // namespace tunewright
