// Draws the window after converting the given RTTL files into a PNG file: with the tooltip of the
// first failed line, or with --menu its right-click menu instead.
// Usage: tunewright-screenshot [--menu] OUTPUT.png FILE...
#include <QApplication>
#include <QEventLoop>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

#include "window/application.h"
#include "window/tmain.h"

namespace {

// A point on the first failed conversion's line of the log pane, in its viewport.
std::optional<QPoint> FirstFailure(Tmain& window) {
    for (int i = 0; i < window.Memo->document()->blockCount(); ++i) {
        const tunewright::FileOutcome* outcome = window.Memo->OutcomeAt(i);
        if (outcome != nullptr && outcome->kind == tunewright::OutcomeKind::kConversionFailed) {
            const QTextBlock block = window.Memo->document()->findBlockByNumber(i);
            const QRect line = window.Memo->cursorRect(QTextCursor(block));
            return QPoint(line.left() + 60, line.center().y());
        }
    }
    return std::nullopt;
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
    // Qt is given the program's name only, never the files: it would take a file named like one
    // of its options (-platformpluginpath, ...) for that option.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    tunewright::SetUpApplication();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const bool withMenu = !arguments.isEmpty() && arguments.first() == QStringLiteral("--menu");
    if (withMenu) {
        arguments.removeFirst();
    }
    if (arguments.size() < 2) {
        std::fputs("usage: tunewright-screenshot [--menu] OUTPUT.png FILE...\n", stderr);
        return 2;
    }
    const QString output = arguments.takeFirst();
    Tmain window;
    // An error box would wait for a click that never comes: its message goes to standard error.
    QTimer errorBoxes;
    QObject::connect(&errorBoxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QTextStream(stderr) << "tunewright-screenshot: " << box->text() << '\n';
            box->accept();
        }
    });
    errorBoxes.start(50);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    // As `tunewright FILE...` converts them.
    QEventLoop batch;
    QObject::connect(&window, &Tmain::BatchFinished, &batch, &QEventLoop::quit);
    window.ConvertFiles(arguments);
    if (window.BatchRunning()) {
        batch.exec();
    }
    QApplication::processEvents();

    // The window, and below or beside it whatever part of the tooltip or menu lies outside it.
    const QRect windowArea(window.mapToGlobal(QPoint(0, 0)), window.size());
    QWidget* popup = nullptr;
    std::unique_ptr<QMenu> menu;
    if (const std::optional<QPoint> at = FirstFailure(window)) {
        QWidget* viewport = window.Memo->viewport();
        if (withMenu) {
            menu = window.Memo->CreateContextMenu(*at);
            menu->popup(viewport->mapToGlobal(*at));
            menu->setActiveAction(menu->actions().first());
            popup = menu.get();
        } else {
            QHelpEvent hover(QEvent::ToolTip, *at, viewport->mapToGlobal(*at));
            QApplication::sendEvent(viewport, &hover);
        }
        QApplication::processEvents();
        if (!withMenu) {
            popup = VisibleToolTip();
        }
    }
    const QRect popupArea = popup != nullptr ? popup->frameGeometry() : QRect();
    const QRect canvas = windowArea.united(popupArea);
    QPixmap image(canvas.size());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(windowArea.topLeft() - canvas.topLeft(), window.grab());
    if (popup != nullptr) {
        painter.drawPixmap(popupArea.topLeft() - canvas.topLeft(), popup->grab());
    }
    painter.end();
    if (!image.save(output)) {
        QTextStream(stderr) << "tunewright-screenshot: cannot write " << output << '\n';
        return 1;
    }
    return 0;
}
