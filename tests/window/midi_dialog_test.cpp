// The MIDI dialog on the offscreen platform: a single MIDI file opens it before its batch, its
// choices give the RE file that tunewright-cli gives with the same options, Cancel and Escape
// leave the log as it was, start, length and transpose mode are kept for the next song, Play
// sounds the tune before anything is written (through a fake audio output), and several MIDI
// files convert without it, each with its grey notices.
#include <QAbstractButton>
#include <QApplication>
#include <QAudioFormat>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "batch/tune_file.h"
#include "sound/renderer.h"
#include "support/test_files.h"
#include "window/application.h"
#include "window/log_pane.h"
#include "window/midi_dialog.h"
#include "window/modal_answers.h"
#include "window/player.h"
#include "window/tmain.h"

using tunewright::MidiDialog;
using tunewright::testing::ReadFile;
using tunewright::testing::TempDir;

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Records what the player was given to play.
class FakeOutput final : public tunewright::AudioOutput {
public:
    bool Start(QIODevice& source, const QAudioFormat& sourceFormat) override {
        source_ = &source;
        format = sourceFormat;
        ++starts;
        return true;
    }
    void Stop() override { source_ = nullptr; }

    std::vector<std::int16_t> PullAll() {
        QByteArray bytes;
        for (QByteArray piece = source_->read(4096); !piece.isEmpty();
             piece = source_->read(4096)) {
            bytes += piece;
        }
        std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

    int starts = 0;
    QAudioFormat format;
    QIODevice* source_ = nullptr;
};

// What the dialog shows and takes, found by the names it gives its controls.
struct Controls {
    QTreeWidget* parts;
    QSpinBox* start;
    QSpinBox* length;
    QCheckBox* wholeSong;
    QRadioButton* automatic;
    QRadioButton* semitones;
    QSpinBox* transpose;
    QPushButton* play;

    explicit Controls(MidiDialog& dialog)
        : parts(dialog.findChild<QTreeWidget*>(QStringLiteral("parts"))),
          start(dialog.findChild<QSpinBox*>(QStringLiteral("start"))),
          length(dialog.findChild<QSpinBox*>(QStringLiteral("length"))),
          wholeSong(dialog.findChild<QCheckBox*>(QStringLiteral("wholeSong"))),
          automatic(dialog.findChild<QRadioButton*>(QStringLiteral("automatic"))),
          semitones(dialog.findChild<QRadioButton*>(QStringLiteral("semitones"))),
          transpose(dialog.findChild<QSpinBox*>(QStringLiteral("transpose"))),
          play(dialog.findChild<QPushButton*>(QStringLiteral("play"))) {}
};

// Types into the focused widget, as a user does.
void Type(const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

}  // namespace

class MidiDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TempDir> settingsDir_;
    std::unique_ptr<Tmain> window_;
    std::unique_ptr<tunewright::testing::ModalAnswers> modals_;
    FakeOutput* output_ = nullptr;
    int dialogs_ = 0;

    std::string Song(const std::string& name) {
        const std::string path = *dir_ / name;
        std::filesystem::copy_file(std::string(TUNEWRIGHT_TEST_DATA) + "/midi/" + name, path);
        return path;
    }

    // Converts `paths` as `tunewright FILE...` does; `answer` is given the MIDI dialog once its
    // parts are listed, and ends it. Waits for the batch, if one starts.
    void Convert(const QStringList& paths, std::function<void(MidiDialog&)> answer) {
        QTimer look;
        bool answered = false;
        connect(&look, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<MidiDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || answered || !dialog->PartsRead()) {
                return;
            }
            answered = true;
            ++dialogs_;
            QApplication::setActiveWindow(dialog);
            const QPointer<MidiDialog> open(dialog);
            if (answer) {
                answer(*dialog);
            }
            // None was expected, or a check failed before the answer.
            if (open && open->isVisible()) {
                open->reject();
            }
        });
        look.start(5);
        window_->ConvertFiles(paths);
        QVERIFY(QTest::qWaitFor([this] { return !window_->BatchRunning(); }, 60000));
    }

    // The RE file that `tunewright-cli convert` writes for `source` with `options`.
    QByteArray CliBytes(const std::string& source, const QStringList& options,
                        QString* errors = nullptr) {
        const std::string out = *dir_ / "cli";
        std::filesystem::create_directories(out);
        QProcess cli;
        cli.start(QStringLiteral(TUNEWRIGHT_CLI),
                  QStringList{QStringLiteral("convert"), QStringLiteral("--no-progress"),
                              QStringLiteral("--output-dir"), Q(out)} +
                      options + QStringList{Q(source)});
        if (!cli.waitForFinished(30000) || cli.exitCode() != 0) {
            return {};
        }
        if (errors != nullptr) {
            *errors = QString::fromUtf8(cli.readAllStandardError());
        }
        const std::filesystem::path written =
            std::filesystem::path(out) /
            std::filesystem::path(source).filename().replace_extension(".re");
        QFile file(Q(written.string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray WindowBytes(const std::string& source) {
        QFile file(Q(std::filesystem::path(source).replace_extension(".re").string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList LogLines() const { return window_->Memo->toPlainText().split(QLatin1Char('\n')); }

private slots:
    void initTestCase() { tunewright::SetUpApplication(); }

    void init() {
        dir_ = std::make_unique<TempDir>();
        settingsDir_ = std::make_unique<TempDir>();
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, Q(settingsDir_->Path().string()));
        }
        window_ = std::make_unique<Tmain>();
        modals_ = std::make_unique<tunewright::testing::ModalAnswers>();
        auto output = std::make_unique<FakeOutput>();
        output_ = output.get();
        window_->findChild<tunewright::Player*>(QStringLiteral("player"))
            ->SetAudioOutput(std::move(output));
        window_->show();
        dialogs_ = 0;
    }

    void cleanup() {
        window_.reset();
        modals_.reset();
        dir_.reset();
        settingsDir_.reset();
    }

    // The dialog lists the parts with their channels, note counts and ranges, marks the
    // default's with its reason, and proposes 30 seconds from the start, moved automatically.
    void listsThePartsAndMarksTheDefault() {
        const std::string song = Song("strummed.mid");
        Convert({Q(song)}, [](MidiDialog& dialog) {
            const Controls controls(dialog);
            QTreeWidget& parts = *controls.parts;
            QCOMPARE(parts.topLevelItemCount(), 5);  // every part, then the four tracks
            const auto row = [&](int i) {
                QStringList texts;
                for (int column = 0; column < parts.columnCount(); ++column) {
                    texts.append(parts.topLevelItem(i)->text(column));
                }
                return texts;
            };
            QCOMPARE(row(1),
                     (QStringList{QStringLiteral("track 2 \"Melody\""), "1", "3",
                                  QStringLiteral("e5–g5"), QStringLiteral("✓ named as a melody")}));
            QCOMPARE(row(3).mid(0, 4), (QStringList{QStringLiteral("track 4 \"Bass\""), "3", "1",
                                                    QStringLiteral("c2–c2")}));
            QCOMPARE(row(4).at(1), QStringLiteral("10 (percussion)"));
            QVERIFY(!(parts.topLevelItem(4)->flags() & Qt::ItemIsEnabled));
            QCOMPARE(parts.currentItem(), parts.topLevelItem(1));
            QCOMPARE(controls.start->value(), 0);
            QCOMPARE(controls.length->value(), MidiDialog::kProposedSeconds);
            QVERIFY(!controls.wholeSong->isChecked());
            QVERIFY(controls.automatic->isChecked());
            QVERIFY(!controls.transpose->isEnabled());
            // Every control a user reaches says what it is.
            for (QWidget* control : dialog.findChildren<QWidget*>()) {
                // A spin box's field is named by its box.
                if (control->focusPolicy() & Qt::TabFocus && control->isVisibleTo(&dialog) &&
                    qobject_cast<QAbstractButton*>(control) == nullptr &&
                    qobject_cast<QAbstractSpinBox*>(control->parentWidget()) == nullptr) {
                    QVERIFY2(!control->accessibleName().isEmpty(),
                             qPrintable(control->metaObject()->className()));
                }
            }
            dialog.accept();
        });
        QCOMPARE(dialogs_, 1);
        QCOMPARE(LogLines().first(), QStringLiteral("strummed.mid -> Converted OK"));
    }

    // Chosen by keyboard alone, the part, start, length and transpose give the RE bytes that the
    // command line gives with --track, --start, --seconds and --transpose.
    void choicesGiveTheCommandLinesBytes_data() {
        QTest::addColumn<QString>("song");
        QTest::addColumn<int>("downs");  // rows down from the default's
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("length");  // empty: the whole song
        QTest::addColumn<QString>("semitones");
        QTest::addColumn<QStringList>("cli");
        QTest::newRow("the left hand, 10 s from 5 s")
            << "reunion.mid" << 1 << "5"
            << "10" << QString() << QStringList{"--track", "3", "--start", "5", "--seconds", "10"};
        QTest::newRow("the default's part, the whole song, a tone up")
            << "fur-elise.mid" << 0 << "0" << QString() << "2" << QStringList{"--transpose", "2"};
        QTest::newRow("one channel of a track that holds two")
            << "melody-chords-drums.mid" << 2 << "0"
            << "30" << QString()
            << QStringList{"--track", "3", "--channel", "3", "--seconds", "30"};
        QTest::newRow("the second violin, 30 s")
            << "dynamic-strings.mid" << 1 << "0"
            << "30" << QString() << QStringList{"--track", "3", "--seconds", "30"};
    }

    void choicesGiveTheCommandLinesBytes() {
        QFETCH(QString, song);
        QFETCH(int, downs);
        QFETCH(QString, start);
        QFETCH(QString, length);
        QFETCH(QString, semitones);
        QFETCH(QStringList, cli);
        const std::string path = Song(song.toStdString());
        Convert({Q(path)}, [&](MidiDialog& dialog) {
            const Controls controls(dialog);
            QCOMPARE(QApplication::focusWidget(), controls.parts);
            for (int i = 0; i < downs; ++i) {
                Key(Qt::Key_Down);
            }
            Key(Qt::Key_S, Qt::AltModifier);  // &Start
            QCOMPARE(QApplication::focusWidget(), controls.start);
            Key(Qt::Key_A, Qt::ControlModifier);
            Type(start);
            Key(Qt::Key_L, Qt::AltModifier);  // &Length
            if (length.isEmpty()) {
                Key(Qt::Key_W, Qt::AltModifier);  // &Whole song, pressed as it is shown
                QTRY_VERIFY(controls.wholeSong->isChecked());
            } else {
                Key(Qt::Key_A, Qt::ControlModifier);
                Type(length);
            }
            if (!semitones.isEmpty()) {
                Key(Qt::Key_E, Qt::AltModifier);  // S&emitones
                QTRY_VERIFY(controls.semitones->isChecked());
                Key(Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), controls.transpose);
                Key(Qt::Key_A, Qt::ControlModifier);
                Type(semitones);
            }
            // Return in a field is OK.
            Key(Qt::Key_Return);
        });
        QCOMPARE(dialogs_, 1);
        QCOMPARE(LogLines().first(), song + QStringLiteral(" -> Converted OK"));
        const QByteArray expected = CliBytes(path, cli);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(WindowBytes(path), expected);
    }

    // Cancel and Escape convert nothing and leave the log as the last batch left it.
    // The dialog opens for what the batch reads as a MIDI file: one under another name too.
    void aSingleFileIsMidiByItsContent() {
        const std::string song = *dir_ / "song.txt";
        std::filesystem::copy_file(std::string(TUNEWRIGHT_TEST_DATA) + "/midi/reunion.mid", song);
        Convert({Q(song)}, nullptr);
        QCOMPARE(dialogs_, 1);
        QVERIFY(WindowBytes(song).isEmpty());
    }

    void cancelLeavesTheLogAsItWas() {
        const std::string tune = *dir_ / "a.txt";
        tunewright::testing::WriteFile(tune, "Good:d=4,o=5,b=140:8d,8d#,c6,p,2c.6");
        Convert({Q(tune)}, nullptr);
        const QString before = window_->Memo->toPlainText();
        QCOMPARE(before, QStringLiteral("a.txt -> Converted OK\n1 converted, 0 failed"));
        const std::string song = Song("reunion.mid");
        for (const bool escape : {false, true}) {
            Convert({Q(song)}, [escape](MidiDialog& dialog) {
                if (escape) {
                    Key(Qt::Key_Escape);
                } else {
                    dialog.findChild<QDialogButtonBox*>()
                        ->button(QDialogButtonBox::Cancel)
                        ->click();
                }
            });
            QVERIFY(!window_->BatchRunning());
            QCOMPARE(window_->Memo->toPlainText(), before);
            QVERIFY(WindowBytes(song).isEmpty());
        }
        QCOMPARE(dialogs_, 2);
    }

    // Start, length and the transpose mode are kept for the next song; the part is the next
    // song's default.
    void startLengthAndTransposeAreKeptForTheNextSong() {
        const std::string first = Song("reunion.mid");
        Convert({Q(first)}, [](MidiDialog& dialog) {
            const Controls controls(dialog);
            controls.parts->setCurrentItem(controls.parts->topLevelItem(2));
            controls.start->setValue(4);
            controls.length->setValue(12);
            controls.semitones->setChecked(true);
            controls.transpose->setValue(-3);
            dialog.accept();
        });
        const std::string next = Song("minuet-in-g.mid");
        Convert({Q(next)}, [](MidiDialog& dialog) {
            const Controls controls(dialog);
            QCOMPARE(controls.parts->currentItem(), controls.parts->topLevelItem(1));
            QCOMPARE(controls.start->value(), 4);
            QCOMPARE(controls.length->value(), 12);
            QVERIFY(controls.semitones->isChecked());
            QCOMPARE(controls.transpose->value(), -3);
            controls.wholeSong->setChecked(true);
            dialog.accept();
        });
        QCOMPARE(dialogs_, 2);
        QCOMPARE(WindowBytes(next), CliBytes(next, {"--start", "4", "--transpose", "-3"}));
        // The whole song is kept too.
        Convert({Q(first)}, [](MidiDialog& dialog) {
            QVERIFY(Controls(dialog).wholeSong->isChecked());
            dialog.reject();
        });
    }

    // Play reads the tune with the dialog's choices and sounds it, with nothing written; the
    // second press stops it, and the dialog's end stops it too.
    void playSoundsTheTuneBeforeItIsConverted() {
        const std::string song = Song("reunion.mid");
        tunewright::Player& player =
            *window_->findChild<tunewright::Player*>(QStringLiteral("player"));
        Convert({Q(song)}, [&](MidiDialog& dialog) {
            const Controls controls(dialog);
            controls.parts->setCurrentItem(controls.parts->topLevelItem(2));
            controls.length->setValue(8);
            QTest::mouseClick(controls.play, Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return player.IsPlaying(); }, 30000));
            QCOMPARE(player.PlayingPath(), Q(song));
            QCOMPARE(controls.play->text(), QStringLiteral("St&op"));
            QVERIFY(WindowBytes(song).isEmpty());
            QVERIFY(!std::filesystem::exists(*dir_ / "reunion.re"));

            tunewright::Tune tune;
            tunewright::ReadFailure failure;
            tunewright::MidiReading reading;
            reading.options = dialog.Options();
            QCOMPARE(reading.options.track, std::optional<int>(3));
            QVERIFY(tunewright::ReadTuneFile(song, tune, failure, &reading));
            tunewright::RenderOptions options;
            options.sampleRate = output_->format.sampleRate();
            tunewright::ToneRenderer renderer(tune.notes.Entries(), options);
            std::vector<std::int16_t> expected(renderer.TotalSamples());
            renderer.Render(expected);
            const std::vector<std::int16_t> heard = output_->PullAll();
            QVERIFY(heard.size() > 44100u);  // seconds of it
            QVERIFY(heard == expected);

            QTest::mouseClick(controls.play, Qt::LeftButton);
            QVERIFY(!player.IsPlaying());
            QCOMPARE(controls.play->text(), QStringLiteral("&Play"));
            QTest::mouseClick(controls.play, Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return player.IsPlaying(); }, 30000));
            dialog.reject();
            QVERIFY(!player.IsPlaying());
        });
        QCOMPARE(output_->starts, 2);
        QVERIFY(WindowBytes(song).isEmpty());
    }

    // Several MIDI files take the default parts and the kept length without a dialog, and what
    // reading changed shows in grey under each file's line, as the command line says it.
    void severalMidiFilesConvertWithoutADialogWithTheirNotices() {
        QSettings().setValue(QStringLiteral("MidiDialog/seconds"), 20);
        const std::string reunion = Song("reunion.mid");
        const std::string elise = Song("fur-elise.mid");
        Convert({Q(reunion), Q(elise)}, nullptr);
        QCOMPARE(dialogs_, 0);
        QStringList expected;
        int id = 100;
        for (const std::string& song : {reunion, elise}) {
            QString errors;
            QCOMPARE(
                WindowBytes(song),
                CliBytes(song, {"--seconds", "20", "--first-id", QString::number(id++)}, &errors));
            expected.append(Q(std::filesystem::path(song).filename().string()) +
                            QStringLiteral(" -> Converted OK"));
            for (const QString& warning : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                QVERIFY(warning.startsWith(Q(song) + QStringLiteral(": ")));
                expected.append(QStringLiteral("    ") + warning.mid(Q(song).size() + 2));
            }
        }
        QVERIFY(expected.size() > 4);  // the part taken, an octave, the cut
        expected.append(QStringLiteral("2 converted, 0 failed"));
        QCOMPARE(LogLines(), expected);
        const tunewright::LogPane& pane = *window_->Memo;
        for (int line = 0; line < expected.size() - 1; ++line) {
            const bool notice = expected[line].startsWith(QLatin1Char(' '));
            QCOMPARE(pane.OutcomeAt(line) == nullptr, notice);
            const QTextCharFormat format =
                pane.document()->findBlockByNumber(line).begin().fragment().charFormat();
            QCOMPARE(format.fontItalic(), notice);
            if (notice) {
                QCOMPARE(format.foreground().color(),
                         QColor::fromRgb(tunewright::LogPane::kInfoColour));
            }
        }
    }
};

QTEST_MAIN(MidiDialogTest)
#include "midi_dialog_test.moc"
