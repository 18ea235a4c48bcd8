#include "window/log_pane.h"

#include <QHelpEvent>
#include <QTextBlock>
#include <QToolTip>

#include "window/core_text.h"

namespace tunewright {

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::ClickFocus);
    // Files dropped on the pane belong to the window, which converts them.
    setAcceptDrops(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
}

void LogPane::Clear() {
    clear();
    failures_.clear();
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

void LogPane::ConversionFailed(std::string_view fileName, const ReadFailure& failure) {
    static_cast<void>(fileName);
    const int shown = empty_ ? 0 : document()->blockCount();
    failures_.insert(shown + static_cast<int>(pending_.size()) - 1,
                     FromCoreText(Describe(failure)));
}

QStringList LogPane::Lines() const {
    if (empty_ && !pending_.isEmpty()) {
        return pending_;
    }
    return toPlainText().split(QLatin1Char('\n')) + pending_;
}

QString LogPane::ToolTipAt(const QPoint& viewportPos) const {
    const QTextBlock block = cursorForPosition(viewportPos).block();
    const auto failure = failures_.constFind(block.blockNumber());
    if (failure == failures_.cend()) {
        return {};
    }
    // The nearest line is not enough: the point has to lie on it.
    const QRectF lineArea = blockBoundingGeometry(block).translated(contentOffset());
    return lineArea.contains(viewportPos) ? *failure : QString();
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
