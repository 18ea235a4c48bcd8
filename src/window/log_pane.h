// The window's log pane: black, read-only, one line per file of the last batch. Hovering a failed
// conversion's line shows why that file did not fit the notation, a converted file's line the RE
// file written, and a renumbered file's line its identifier before and after; the right-click
// menu copies lines with their reasons.
#pragma once

#include <QHash>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "batch/batch_log.h"

class QMenu;

namespace tunewright {

class LogPane final : public QPlainTextEdit, public BatchLog {
    Q_OBJECT

public:
    explicit LogPane(QWidget* parent = nullptr);

    void Clear() override;
    void AddLine(std::string_view line) override;
    void ConversionFailed(std::string_view fileName, const ReadFailure& failure) override;
    void Converted(std::string_view path, std::int32_t id) override;
    void Stamped(std::string_view path, std::int32_t previousId, std::int32_t id) override;

    // Shows the lines added since the last call. A batch's lines are gathered and laid out at
    // once when it ends: added one by one, the pane's layout cost more than converting the files,
    // and the window repaints only after the batch anyway.
    void Flush();
    // Scrolls so that the first " -> Convertion FAILED" line is in view, if there is one.
    void ShowFirstFailure();

    // Highlights `line` across the pane's width, the tune of a line that plays; -1 takes the
    // highlight away. A clear takes it away too.
    void MarkLine(int line);

    // The line under a point of the viewport, or -1 when the point lies on none.
    [[nodiscard]] int LineAt(const QPoint& viewportPos) const;
    // The tooltip for a point of the viewport, for the line under it: the failure reason; for a
    // converted file, the RE file's path, identifier, note count and playing time, read from the
    // file when asked; for a renumbered file "was 57, now 7". Empty for any other point.
    [[nodiscard]] QString ToolTipAt(const QPoint& viewportPos) const;
    // What "Copy" puts on the clipboard for a point of the viewport: the lines the selection
    // touches, or else the line under the point; a failed line is followed by a tab and its
    // reason. Empty when there is nothing to copy.
    [[nodiscard]] QString CopyTextAt(const QPoint& viewportPos) const;
    // What "Copy all" puts on the clipboard: every line, reasons included.
    [[nodiscard]] QString AllText() const;

    // The right-click menu for a point of the viewport: "Copy" and "Copy all". Commands for the
    // line under the point are added to this menu.
    [[nodiscard]] std::unique_ptr<QMenu> CreateContextMenu(const QPoint& viewportPos);
    // Adds the commands for a line (its number, or -1 off the lines) to the right-click menu.
    using LineCommands = std::function<void(QMenu& menu, int line)>;
    void SetLineCommands(LineCommands commands) { lineCommands_ = std::move(commands); }

protected:
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The text copied of one line: the line, then a tab and the reason when it failed.
    [[nodiscard]] QString CopiedLine(int line) const;

    // The line that the batch added last.
    [[nodiscard]] int LastLine() const;

    struct ConvertedFile {
        std::string rePath;
        std::int32_t id = 0;
    };

    // Failure reasons by line number; the lines never change between two clears.
    QHash<int, QString> failures_;
    // The RE files written, by line number; their notes are read only when a line is hovered.
    QHash<int, ConvertedFile> converted_;
    // "was 57, now 7" by line number.
    QHash<int, QString> stamped_;
    // The pane opens with one empty line, which counts as a line; after a clear it holds none.
    bool empty_ = false;
    // Lines added and not shown yet.
    QStringList pending_;
    LineCommands lineCommands_;
};

}  // namespace tunewright
