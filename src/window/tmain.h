// The main window: two command buttons, the First ID field, the log pane, the hidden list of the
// running batch's paths and the two open-file dialogs. RTTL files dropped on it, or named on the
// command line, are converted as if picked in Opend. The dialogs' folders and sizes are kept in
// the application's QSettings.
#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "window/log_pane.h"

class Tmain : public QWidget {
    Q_OBJECT

public:
    // Runs a dialog modally; answers true with the picked paths in dialog order, or false when
    // the user cancelled.
    using DialogRunner = std::function<bool(QFileDialog& dialog, QStringList& picked)>;
    // Shows the message of an error that ended a command.
    using ErrorReporter = std::function<void(const QString& message)>;

    explicit Tmain(QWidget* parent = nullptr);

    // Tests answer the dialogs and catch the error box through these.
    void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }
    void SetErrorReporter(ErrorReporter reporter) { reportError_ = std::move(reporter); }

    // The extensions of RTTL sources, as Opend's filter has them.
    static bool IsRttlPath(const QString& path);

    // Converts `paths` in order, as if they had been picked in Opend.
    void ConvertFiles(const QStringList& paths);

    tunewright::LogPane* Memo;
    QListWidget* List;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label1;
    QLineEdit* EID;
    // The open-file dialogs, made afresh for each run of their command and there only while
    // they are open.
    QFileDialog* Opend = nullptr;
    QFileDialog* Openre = nullptr;

    // The identifier the next RE file receives; each command sets it afresh from EID.
    std::int32_t CurrentId = 0;

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Command { kConvert, kStamp };

    void CreateControls();
    // Makes the command's dialog afresh, in its remembered folder and size.
    QFileDialog* NewDialog(Command command);
    void PickAndRun(QFileDialog*& dialog, Command command);
    void RunBatch(const QStringList& paths, Command command);
    void ShowError(const QString& message);

    DialogRunner runDialog_;
    ErrorReporter reportError_;
};
