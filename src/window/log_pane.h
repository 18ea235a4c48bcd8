// The window's log pane: black, read-only, one line per file of the last batch, each kept with
// the file's outcome. Hovering a failed conversion's line shows why that file did not fit the
// notation, a converted file's line the RE file written, and a renumbered file's line its
// identifier before and after; the right-click menu copies lines with their reasons. After the
// files' lines come notices, which are no file's line: what the batch did in sum, why it stopped.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "batch/batch_log.h"

class QMenu;

namespace tunewright {

class LogPane final : public QPlainTextEdit {
    Q_OBJECT

public:
    enum class NoticeKind {
        kInfo,     // grey: what the batch did, or that it was cancelled
        kProblem,  // red: what stopped it
    };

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

    // Scrolls so that the first failed conversion's line is in view, if there is one.
    void ShowFirstFailure();
    // Puts the caret on the next failed conversion's line after the caret's, from the top again
    // after the last; answers false when no line failed.
    bool ShowNextFailure();

    // Highlights `line` across the pane's width, the tune of a line that plays; -1 takes the
    // highlight away. A clear takes it away too.
    void MarkLine(int line);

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
    // line". Commands for the line under the point are added to this menu.
    [[nodiscard]] std::unique_ptr<QMenu> CreateContextMenu(const QPoint& viewportPos);
    // Adds the commands for a line (its number, or -1 off the lines) to the right-click menu.
    using LineCommands = std::function<void(QMenu& menu, int line)>;
    void SetLineCommands(LineCommands commands) { lineCommands_ = std::move(commands); }

    // Shows `footer` along the bottom of the pane, below the last line, or none when null.
    void SetFooter(QWidget* footer);

protected:
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The keyboard selects whole lines, and Ctrl+C copies what the menu's "Copy" would.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A line of the pane: a file's outcome, or a notice.
    struct Line {
        std::optional<FileOutcome> outcome;
        NoticeKind notice = NoticeKind::kInfo;
    };

    // What "Copy" and Ctrl+C put on the clipboard: the files' lines the selection touches, or
    // else line `lineOutsideSelection` (none when -1).
    [[nodiscard]] QString CopyText(int lineOutsideSelection) const;
    // The text copied of one line: the line, then a tab and the reason when it failed.
    [[nodiscard]] QString CopiedLine(int line) const;
    // Moves the caret to the start of `line`, or with `extend` selects the whole lines from the
    // selection's first line to `line`.
    void SelectLines(int line, bool extend);
    // How many lines a page up or down moves: the lines in view.
    [[nodiscard]] int LinesPerPage() const;
    void AppendBlocks(const QString& text);
    void PlaceFooter();

    // By line number. The pane opens with one empty line, which is no file's, as a cleared pane
    // does: the first line added takes its place.
    std::vector<Line> lines_;
    LineCommands lineCommands_;
    QWidget* footer_ = nullptr;
};

}  // namespace tunewright
