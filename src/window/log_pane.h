// The window's log pane: black, read-only, one line per file of the last batch. Hovering a failed
// conversion's line shows why that file did not fit the notation.
#pragma once

#include <QHash>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include "batch/batch_log.h"

namespace tunewright {

class LogPane final : public QPlainTextEdit, public BatchLog {
    Q_OBJECT

public:
    explicit LogPane(QWidget* parent = nullptr);

    void Clear() override;
    void AddLine(std::string_view line) override;
    void ConversionFailed(std::string_view fileName, const ReadFailure& failure) override;

    // Shows the lines added since the last call. A batch's lines are gathered and laid out at
    // once when it ends: added one by one, the pane's layout cost more than converting the files,
    // and the window repaints only after the batch anyway.
    void Flush();

    // The lines as the pane shows them; a fresh pane holds one empty line.
    [[nodiscard]] QStringList Lines() const;
    // The tooltip for a point of the viewport: the failure reason of the line under it, or an
    // empty text.
    [[nodiscard]] QString ToolTipAt(const QPoint& viewportPos) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    // Failure reasons by line number; the lines never change between two clears.
    QHash<int, QString> failures_;
    // The pane opens with one empty line, which counts as a line; after a clear it holds none.
    bool empty_ = false;
    // Lines added and not shown yet.
    QStringList pending_;
};

}  // namespace tunewright
