// Answers the window's modal dialogs as a user does, from a timer that looks for one while it is
// open: an open-file dialog gets the next planned pick typed into its name field and is
// confirmed, a save dialog gets the planned name, and a message box is read and closed with OK.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace tunewright::testing {

class ModalAnswers final : public QObject {
public:
    // What a message box showed.
    struct Box {
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };

    ModalAnswers() {
        QObject::connect(&timer_, &QTimer::timeout, this, &ModalAnswers::Look);
        timer_.start(5);
    }

    // The answers of the next file dialogs, in turn: the paths to pick, or nullopt for Cancel.
    // A dialog with no answer planned is cancelled.
    std::deque<std::optional<QStringList>> picks;
    // Looks at a file dialog when it opens, before it is answered.
    std::function<void(QFileDialog&)> onFileDialog;
    // Runs right after a file dialog has been confirmed, before the window acts on the pick.
    std::function<void()> afterPick;
    // Looks at a message box before it is closed.
    std::function<void(QMessageBox&)> onBox;

    // False leaves file dialogs to the test.
    bool answerFileDialogs = true;
    int fileDialogs = 0;
    QList<Box> boxes;

    // The message boxes' texts.
    [[nodiscard]] QStringList BoxTexts() const {
        QStringList texts;
        for (const Box& box : boxes) {
            texts.append(box.text);
        }
        return texts;
    }

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal == confirming_) {
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.append({box->text(), box->windowTitle(), box->icon(), box->standardButtons()});
            if (onBox) {
                onBox(*box);
            }
            box->accept();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && answerFileDialogs) {
            ++fileDialogs;
            if (onFileDialog) {
                onFileDialog(*dialog);
            }
            std::optional<QStringList> pick;
            if (!picks.empty()) {
                pick = picks.front();
                picks.pop_front();
            }
            if (!pick || pick->isEmpty()) {
                dialog->reject();
                return;
            }
            Pick(*dialog, *pick);
        }
    }

    // Goes to the first file's folder and types the names there, as a user picks several files.
    void Pick(QFileDialog& dialog, const QStringList& paths) {
        dialog.setDirectory(QFileInfo(paths.first()).absolutePath());
        QString names;
        for (const QString& path : paths) {
            names += QLatin1Char('"') + QDir::toNativeSeparators(path) + QStringLiteral("\" ");
        }
        if (dialog.acceptMode() == QFileDialog::AcceptSave) {
            names = QDir::toNativeSeparators(paths.first());
        }
        if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            field->setText(names.trimmed());
        }
        // Confirmed from the event loop, not from within this timer's call: a box that the dialog
        // opens as it is confirmed (whether to replace a file) runs a loop of its own, in which the
        // timer goes on answering. QFileDialog hides accept(); through QDialog it is the same call.
        confirming_ = &dialog;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QPointer<QDialog> confirmed = std::exchange(confirming_, nullptr)) {
                    // The names as typed, in their order: typed into the focused field, they take
                    // the place of the files the dialog selected as it listed its folder, or
                    // selected for a name refused while it stayed open; set from here, not.
                    if (auto* files =
                            confirmed->findChild<QListView*>(QStringLiteral("listView"))) {
                        files->clearSelection();
                    }
                    confirmed->accept();
                    if (afterPick) {
                        afterPick();
                    }
                }
            },
            Qt::QueuedConnection);
    }

    QTimer timer_;
    QPointer<QDialog> confirming_;
};

}  // namespace tunewright::testing
