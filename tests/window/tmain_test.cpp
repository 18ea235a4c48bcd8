// The window on the offscreen platform: its initial state, both commands through their buttons
// with the dialogs answered by the test, errors, drops and the failure tooltip.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/byte_source.h"
#include "conversion/rttl_reader.h"
#include "support/test_files.h"
#include "window/tmain.h"

using tunewright::testing::Bytes;
using tunewright::testing::ReadFile;
using tunewright::testing::TempDir;
using tunewright::testing::WriteFile;

namespace {

constexpr std::string_view kGoodTune = "Good:d=4,o=5,b=140:8d,8d#,c6,p,2c.6";
constexpr std::string_view kOtherTune = "Other:d=8,o=6,b=100:c,c,d,e";
// Letters instead of notes: this notation is not read.
constexpr std::string_view kBadTune = "Friends Theme #1:DGA+CBAGGDgAAppaaaa \n";

std::int32_t IdOf(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    if (bytes.size() < 4) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                     std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

bool Exists(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path));
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// What the reader says about a source, as the tooltip should show it.
QString ReasonFor(std::string_view source) {
    const Bytes bytes = tunewright::testing::ToBytes(source);
    tunewright::MemorySource input(bytes);
    tunewright::Tune tune;
    tunewright::ReadFailure failure;
    if (tunewright::ReadRttl(input, tune, failure)) {
        return {};
    }
    return QString::fromStdString(tunewright::Describe(failure));
}

// An RE-sized file with recognisable bytes after the identifier.
Bytes SomeReFile() {
    Bytes bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

}  // namespace

class TmainTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tmain> window_;
    std::unique_ptr<TempDir> dir_;
    // The next answer of the dialog: nullopt stands for Cancel.
    std::optional<QStringList> answer_;
    QFileDialog* shownDialog_ = nullptr;
    int dialogRuns_ = 0;
    QStringList errors_;
    // What the log pane showed when the last error was reported.
    QString paneAtError_;

    void Answer(std::initializer_list<std::string> names) {
        QStringList paths;
        for (const std::string& name : names) {
            paths.append(Q(*dir_ / name));
        }
        answer_ = paths;
    }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QPushButton* ButtonNamed(const QByteArray& name) {
        return name == "convert" ? window_->Button1 : window_->Button2;
    }

    QPoint PointOnLine(int line) {
        const QTextBlock block = window_->Memo->document()->findBlockByNumber(line);
        const QRect area = window_->Memo->cursorRect(QTextCursor(block));
        return {area.left() + 10, area.center().y()};
    }

    void HoverLog(QPoint at) {
        QWidget* viewport = window_->Memo->viewport();
        QHelpEvent hover(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &hover);
    }

    std::unique_ptr<QMimeData> DroppedFiles(std::initializer_list<std::string> names) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& name : names) {
            urls.append(QUrl::fromLocalFile(Q(*dir_ / name)));
        }
        urls.append(QUrl(QStringLiteral("https://example.org/song.txt")));
        data->setUrls(urls);
        return data;
    }

    // Drags `data` over the log pane and drops it there, as a file manager does; answers whether
    // the window took the drag.
    bool DropOnLog(const QMimeData& data) {
        QWidget* target = window_->Memo->viewport();
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        const bool taken = enter.isAccepted();
        if (taken) {
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
        }
        QCoreApplication::processEvents();
        return taken;
    }

private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        window_ = std::make_unique<Tmain>();
        answer_.reset();
        shownDialog_ = nullptr;
        dialogRuns_ = 0;
        errors_.clear();
        window_->SetDialogRunner([this](QFileDialog& dialog, QStringList& picked) {
            shownDialog_ = &dialog;
            ++dialogRuns_;
            if (!answer_) {
                return false;
            }
            picked = *answer_;
            return true;
        });
        window_->SetErrorReporter([this](const QString& message) {
            errors_.append(message);
            paneAtError_ = window_->Memo->toPlainText();
        });
    }

    void cleanup() {
        QToolTip::hideText();
        window_.reset();
        dir_.reset();
    }

    // Each caption is on the control a user expects behind it: the button reading "Convert RTTL
    // to RE" asks for RTTL files, the one reading "Corect RE IDs" for RE files, and "First ID:"
    // stands right above the field that numbering starts from. The title carries the build's
    // version.
    void captionsLeadToTheirCommands() {
        Tmain& w = *window_;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tunewright " TUNEWRIGHT_VERSION_TEXT));
        const struct {
            QString caption;
            QFileDialog* dialog;
        } buttons[] = {{QStringLiteral("Convert RTTL to RE"), w.Opend},
                       {QStringLiteral("Corect RE IDs"), w.Openre}};
        for (const auto& [caption, dialog] : buttons) {
            QList<QPushButton*> found;
            for (QPushButton* button : w.findChildren<QPushButton*>()) {
                if (button->text() == caption && button->isVisibleTo(&w)) {
                    found.append(button);
                }
            }
            QVERIFY2(found.size() == 1, qPrintable(caption));
            shownDialog_ = nullptr;
            Click(found.front());
            QVERIFY2(shownDialog_ == dialog, qPrintable(caption));
        }
        QLabel* label = nullptr;
        for (QLabel* candidate : w.findChildren<QLabel*>()) {
            if (candidate->text() == QStringLiteral("First ID:")) {
                label = candidate;
            }
        }
        QVERIFY(label != nullptr);
        const QRect caption = label->geometry();
        const QRect field = w.EID->geometry();
        QVERIFY(caption.bottom() < field.top());
        QVERIFY(caption.left() < field.right() && field.left() < caption.right());
    }

    void opensWithAnEmptyLog() {
        Tmain& w = *window_;
        QVERIFY(w.Label1->font().bold());
        QVERIFY(!w.Button1->font().bold());
        QCOMPARE(w.EID->text(), QStringLiteral("100"));
        QCOMPARE(w.Memo->Lines(), QStringList{QString()});
        QVERIFY(w.Memo->isReadOnly());
        QCOMPARE(w.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(w.Memo->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(w.Memo->palette().color(QPalette::Text), QColor(Qt::white));
        QVERIFY(w.List->isHidden());
        QCOMPARE(w.List->count(), 0);
        QCOMPARE(w.font().pointSize(), 8);
    }

    void placesTheControlsWithNothingClipped() {
        Tmain& w = *window_;
        const struct {
            QWidget* control;
            QRect geometry;
        } controls[] = {
            {w.Memo, {16, 96, 313, 193}},   {w.List, {288, 8, 33, 25}},
            {w.Button1, {24, 16, 193, 25}}, {w.Button2, {24, 48, 193, 25}},
            {w.EID, {242, 44, 63, 21}},
        };
        for (const auto& [control, geometry] : controls) {
            QCOMPARE(control->geometry(), geometry);
            QVERIFY(w.rect().contains(geometry));
        }
        QCOMPARE(w.Label1->pos(), QPoint(244, 25));
        const QSize caption = w.Label1->fontMetrics().size(0, w.Label1->text());
        QVERIFY2(w.Label1->width() >= caption.width() && w.Label1->height() >= caption.height(),
                 "the First ID caption is clipped");
        QVERIFY(w.rect().contains(w.Label1->geometry()));
        QVERIFY(!w.Label1->geometry().intersects(w.EID->geometry()));
        for (QPushButton* button : {w.Button1, w.Button2}) {
            const QSize needed = button->sizeHint();
            QVERIFY2(button->width() >= needed.width() && button->height() >= needed.height(),
                     qPrintable(button->text() + QStringLiteral(" is clipped")));
        }
        QVERIFY(w.EID->height() >= w.EID->fontMetrics().height());
    }

    void tabMovesBetweenTheButtonsAndTheField() {
        Tmain& w = *window_;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Button1->setFocus();
        QCOMPARE(QApplication::focusWidget(), w.Button1);
        for (QWidget* next : {static_cast<QWidget*>(w.Button2), static_cast<QWidget*>(w.EID),
                              static_cast<QWidget*>(w.Button1)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void dialogsPickSeveralFilesOfTheirKind() {
        Tmain& w = *window_;
        QCOMPARE(w.Opend->windowTitle(), QStringLiteral("Select RTTL files to convert"));
        QCOMPARE(w.Opend->nameFilters(),
                 QStringList{QStringLiteral("RTTL Files (*.txt *.rttl *.rtx)")});
        QCOMPARE(w.Openre->windowTitle(), QStringLiteral("Select RE files to corect IDs"));
        QCOMPARE(w.Openre->nameFilters(), QStringList{QStringLiteral("RE Files (*.re)")});
        for (QFileDialog* dialog : {w.Opend, w.Openre}) {
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
            QVERIFY(dialog->isSizeGripEnabled());
        }
#ifndef Q_OS_WIN
        QCOMPARE(w.Opend->directory().absolutePath(), QDir::homePath());
#endif
        Click(w.Button1);
        QCOMPARE(shownDialog_, w.Opend);
        Click(w.Button2);
        QCOMPARE(shownDialog_, w.Openre);
    }

    void convertNumbersFromTheFieldOnEveryRun() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        WriteFile(*dir_ / "c.rttl", kOtherTune);
        Answer({"a.txt", "b.txt", "c.rttl"});
        const QStringList expectedLines{QStringLiteral("a.txt -> Converted OK"),
                                        QStringLiteral("b.txt -> Convertion FAILED"),
                                        QStringLiteral("c.rttl -> Converted OK")};

        Click(w.Button1);
        QCOMPARE(w.Memo->Lines(), expectedLines);
        QCOMPARE(w.List->count(), 3);
        QCOMPARE(w.List->item(2)->text(), Q(*dir_ / "c.rttl"));
        QCOMPARE(IdOf(*dir_ / "a.re"), 100);
        QCOMPARE(IdOf(*dir_ / "c.re"), 101);
        QVERIFY(!Exists(*dir_ / "b.re"));
        QCOMPARE(w.CurrentId, 102);
        QCOMPARE(w.EID->text(), QStringLiteral("100"));

        // The same field again gives the same identifiers; a new value renumbers.
        Click(w.Button1);
        QCOMPARE(w.Memo->Lines(), expectedLines);
        QCOMPARE(IdOf(*dir_ / "c.re"), 101);
        w.EID->setText(QStringLiteral("-1"));
        Click(w.Button1);
        QCOMPARE(IdOf(*dir_ / "a.re"), -1);
        QCOMPARE(IdOf(*dir_ / "c.re"), 0);
        QCOMPARE(w.EID->text(), QStringLiteral("-1"));
        QVERIFY(errors_.isEmpty());
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("convert") << QByteArray("convert");
        QTest::newRow("stamp") << QByteArray("stamp");
    }

    void cancelChangesNothing() {
        QFETCH(QByteArray, button);
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Answer({"a.txt"});
        Click(w.Button1);
        const Bytes written = ReadFile(*dir_ / "a.re");

        answer_.reset();
        w.EID->setText(QStringLiteral("7"));
        Click(ButtonNamed(button));
        QCOMPARE(dialogRuns_, 2);
        QCOMPARE(w.Memo->Lines(), QStringList{QStringLiteral("a.txt -> Converted OK")});
        QCOMPARE(w.List->count(), 1);
        QCOMPARE(w.CurrentId, 101);
        QVERIFY(ReadFile(*dir_ / "a.re") == written);
        QVERIFY(errors_.isEmpty());
    }

    void stampRenumbersInPickedOrder() {
        Tmain& w = *window_;
        for (const char* name : {"x.re", "y.re", "z.re"}) {
            WriteFile(*dir_ / name, SomeReFile());
        }
        Answer({"z.re", "x.re", "y.re"});
        w.EID->setText(QStringLiteral("5"));
        Click(w.Button2);
        QCOMPARE(w.Memo->Lines(),
                 (QStringList{QStringLiteral("z.re -> OK"), QStringLiteral("x.re -> OK"),
                              QStringLiteral("y.re -> OK")}));
        QCOMPARE(w.Memo->toPlainText(), w.Memo->Lines().join(QLatin1Char('\n')));
        QCOMPARE(IdOf(*dir_ / "z.re"), 5);
        QCOMPARE(IdOf(*dir_ / "x.re"), 6);
        QCOMPARE(IdOf(*dir_ / "y.re"), 7);
        QCOMPARE(w.CurrentId, 8);

        w.EID->setText(QStringLiteral("-3"));
        Answer({"x.re"});
        Click(w.Button2);
        Bytes expected = SomeReFile();
        expected[0] = expected[1] = expected[2] = 0xFF;
        expected[3] = 0xFD;
        QVERIFY(ReadFile(*dir_ / "x.re") == expected);
        QCOMPARE(w.List->count(), 1);
        QVERIFY(errors_.isEmpty());
    }

    void invalidFirstIdClearsTheLogAndShowsTheError_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("firstId");
        QTest::newRow("convert, letters") << QByteArray("convert") << QStringLiteral("abc");
        QTest::newRow("convert, too large")
            << QByteArray("convert") << QStringLiteral("2147483648");
        QTest::newRow("stamp, empty") << QByteArray("stamp") << QString();
        QTest::newRow("stamp, trailing space") << QByteArray("stamp") << QStringLiteral("5 ");
    }

    void invalidFirstIdClearsTheLogAndShowsTheError() {
        QFETCH(QByteArray, button);
        QFETCH(QString, firstId);
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "x.re", SomeReFile());
        Answer({"a.txt"});
        Click(w.Button1);
        const Bytes written = ReadFile(*dir_ / "a.re");

        Answer({button == "convert" ? "a.txt" : "x.re"});
        w.EID->setText(firstId);
        Click(ButtonNamed(button));
        QCOMPARE(errors_, QStringList{QLatin1Char('\'') + firstId +
                                      QStringLiteral("' is not a valid integer value")});
        QCOMPARE(w.Memo->Lines(), QStringList{QString()});
        QVERIFY(ReadFile(*dir_ / "a.re") == written);
        QVERIFY(ReadFile(*dir_ / "x.re") == SomeReFile());
        QCOMPARE(w.CurrentId, 101);

        // The window goes on: both commands run again.
        w.EID->setText(QStringLiteral("40"));
        Answer({"a.txt"});
        Click(w.Button1);
        QCOMPARE(IdOf(*dir_ / "a.re"), 40);
        Answer({"x.re"});
        Click(w.Button2);
        QCOMPARE(IdOf(*dir_ / "x.re"), 40);
        QCOMPARE(errors_.size(), 1);
    }

    void fileErrorStopsTheBatchAndShowsTheError_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::newRow("convert") << QByteArray("convert") << QStringLiteral("a.txt")
                                 << QStringLiteral("c.txt");
        QTest::newRow("stamp") << QByteArray("stamp") << QStringLiteral("a.re")
                               << QStringLiteral("c.re");
    }

    void fileErrorStopsTheBatchAndShowsTheError() {
        QFETCH(QByteArray, button);
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        Tmain& w = *window_;
        const bool convert = button == "convert";
        const std::string first = firstName.toStdString();
        const std::string last = lastName.toStdString();
        const std::string missing = convert ? "missing.txt" : "missing.re";
        for (const std::string& name : {first, last}) {
            if (convert) {
                WriteFile(*dir_ / name, kGoodTune);
            } else {
                WriteFile(*dir_ / name, SomeReFile());
            }
        }
        Answer({first, missing, last});
        Click(ButtonNamed(button));

        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_[0].contains(Q(*dir_ / missing)), qPrintable(errors_[0]));
        QCOMPARE(w.Memo->Lines(),
                 QStringList{firstName + (convert ? QStringLiteral(" -> Converted OK")
                                                  : QStringLiteral(" -> OK"))});
        // The lines before the fault are on screen by the time the error box opens.
        QCOMPARE(paneAtError_, w.Memo->Lines().join(QLatin1Char('\n')));
        QCOMPARE(w.CurrentId, 101);
        if (convert) {
            QCOMPARE(IdOf(*dir_ / "a.re"), 100);
            QVERIFY(!Exists(*dir_ / "c.re"));
        } else {
            QCOMPARE(IdOf(*dir_ / "a.re"), 100);
            QVERIFY(ReadFile(*dir_ / "c.re") == SomeReFile());
        }
        QVERIFY(!Exists(*dir_ / missing));

        // The window goes on with the next batch.
        Answer({last});
        Click(ButtonNamed(button));
        QCOMPARE(IdOf(*dir_ / "c.re"), 100);
        QCOMPARE(errors_.size(), 1);
    }

    void errorsShowInACriticalMessageBox() {
        Tmain& w = *window_;
        w.SetErrorReporter(nullptr);
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Answer({"a.txt"});
        w.EID->setText(QStringLiteral("abc"));
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            seen = true;
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            box->accept();
        });
        Click(w.Button1);
        QVERIFY(seen);
        QCOMPARE(text, QStringLiteral("'abc' is not a valid integer value"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!Exists(*dir_ / "a.re"));
    }

    void waitCursorShowsWhileTheBatchRuns() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "a.txt", kGoodTune);
        Answer({"a.txt", "missing.txt"});
        QList<std::optional<Qt::CursorShape>> shapes;
        connect(w.Memo, &QPlainTextEdit::textChanged, [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            shapes.append(cursor != nullptr ? std::optional(cursor->shape()) : std::nullopt);
        });
        Click(w.Button1);
        QVERIFY(!shapes.isEmpty());
        for (const auto& shape : shapes) {
            QCOMPARE(shape, std::optional(Qt::WaitCursor));
        }
        QCOMPARE(errors_.size(), 1);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void droppedRttlFilesAreConvertedInOrder() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "b.rttl", kGoodTune);
        WriteFile(*dir_ / "a.TXT", kOtherTune);
        WriteFile(*dir_ / "x.re", SomeReFile());
        const auto data = DroppedFiles({"b.rttl", "x.re", "a.TXT"});
        QVERIFY(DropOnLog(*data));
        QCOMPARE(w.Memo->Lines(), (QStringList{QStringLiteral("b.rttl -> Converted OK"),
                                               QStringLiteral("a.TXT -> Converted OK")}));
        QCOMPARE(IdOf(*dir_ / "b.re"), 100);
        QCOMPARE(IdOf(*dir_ / "a.re"), 101);
        QVERIFY(ReadFile(*dir_ / "x.re") == SomeReFile());
        QCOMPARE(w.List->count(), 2);
        QCOMPARE(dialogRuns_, 0);
    }

    void dropWithoutRttlFilesDoesNothing() {
        Tmain& w = *window_;
        WriteFile(*dir_ / "x.re", SomeReFile());
        WriteFile(*dir_ / "notes.md", kGoodTune);
        const auto data = DroppedFiles({"x.re", "notes.md"});
        QVERIFY(!DropOnLog(*data));
        // A drop that arrives anyway is turned down.
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        QCoreApplication::processEvents();
        QVERIFY(!drop.isAccepted());
        QCOMPARE(w.Memo->Lines(), QStringList{QString()});
        QCOMPARE(w.List->count(), 0);
        QVERIFY(ReadFile(*dir_ / "x.re") == SomeReFile());
        QCOMPARE(dir_->Names(), (std::vector<std::string>{"notes.md", "x.re"}));
    }

    void failedLineTellsWhyOnHover() {
        Tmain& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        Answer({"a.txt", "b.txt"});
        Click(w.Button1);
        QCOMPARE(w.Memo->Lines().value(1), QStringLiteral("b.txt -> Convertion FAILED"));
        const QString reason = ReasonFor(kBadTune);
        QVERIFY(reason.contains(QStringLiteral(" at byte ")));

        // The tooltip fades out a moment after the pointer leaves the failed line.
        HoverLog(PointOnLine(1));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), reason);
        HoverLog(PointOnLine(0));
        QTRY_VERIFY(!QToolTip::isVisible());
        // Below the last line there is no line to explain.
        HoverLog(PointOnLine(1));
        QVERIFY(QToolTip::isVisible());
        HoverLog(PointOnLine(1) + QPoint(0, 3 * w.Memo->fontMetrics().height()));
        QTRY_VERIFY(!QToolTip::isVisible());

        // A new batch forgets the old reasons.
        Answer({"a.txt", "a.txt"});
        Click(w.Button1);
        HoverLog(PointOnLine(1));
        QTRY_VERIFY(!QToolTip::isVisible());
        QCOMPARE(w.Memo->ToolTipAt(PointOnLine(1)), QString());
    }
};

QTEST_MAIN(TmainTest)
#include "tmain_test.moc"
