// Draws the window after converting the given RTTL files, with the tooltip of the first failed
// line, into a PNG file. Usage: tunewright-screenshot OUTPUT.png FILE...
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextStream>

#include <cstdio>

#include "window/tmain.h"

namespace {

// Hovers the first " -> Convertion FAILED" line, so that its tooltip shows.
void HoverFirstFailure(Tmain& window) {
    const QStringList lines = window.Memo->Lines();
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].endsWith(QStringLiteral(" -> Convertion FAILED"))) {
            continue;
        }
        const QTextBlock block = window.Memo->document()->findBlockByNumber(i);
        const QRect line = window.Memo->cursorRect(QTextCursor(block));
        const QPoint at(line.left() + 10, line.center().y());
        QHelpEvent hover(QEvent::ToolTip, at, window.Memo->viewport()->mapToGlobal(at));
        QApplication::sendEvent(window.Memo->viewport(), &hover);
        return;
    }
}

QWidget* VisibleToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: tunewright-screenshot OUTPUT.png FILE...\n", stderr);
        return 2;
    }
    Tmain window;
    window.SetDialogRunner([&](QFileDialog&, QStringList& picked) {
        picked = arguments.mid(2);
        return true;
    });
    window.SetErrorReporter([](const QString& message) {
        QTextStream(stderr) << "tunewright-screenshot: " << message << '\n';
    });
    window.show();
    QApplication::processEvents();
    window.Button1->click();
    HoverFirstFailure(window);
    QApplication::processEvents();

    // The window, and below or beside it whatever part of the tooltip lies outside it.
    const QRect windowArea(window.mapToGlobal(QPoint(0, 0)), window.size());
    QWidget* tip = VisibleToolTip();
    const QRect tipArea = tip != nullptr ? tip->frameGeometry() : QRect();
    const QRect canvas = windowArea.united(tipArea);
    QPixmap image(canvas.size());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(windowArea.topLeft() - canvas.topLeft(), window.grab());
    if (tip != nullptr) {
        painter.drawPixmap(tipArea.topLeft() - canvas.topLeft(), tip->grab());
    }
    painter.end();
    if (!image.save(arguments[1])) {
        QTextStream(stderr) << "tunewright-screenshot: cannot write " << arguments[1] << '\n';
        return 1;
    }
    return 0;
}
