// Playing from the log pane, on the offscreen platform, with the audio device replaced by a fake
// that records what it was given: which file streams, when it stops, and the one message when
// there is no device.
#include <QApplication>
#include <QAudioFormat>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextBlock>

#include <sndfile.hh>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "batch/tune_file.h"
#include "sound/renderer.h"
#include "support/test_files.h"
#include "window/modal_answers.h"
#include "window/player.h"
#include "window/tmain.h"

using tunewright::testing::TempDir;
using tunewright::testing::WriteFile;

namespace {

// Two tunes that convert and one that does not: kBadTune ends at the colon before its notes, so
// its log line has no file to play. The two good ones differ, so a comparison of samples tells
// which file streamed.
constexpr std::string_view kGoodTune = "Good:d=4,o=5,b=140:8d,8d#,c6,p,2c.6";
constexpr std::string_view kOtherTune = "Other:d=8,o=6,b=100:c,c,d,e";
constexpr std::string_view kBadTune = "Bad:d=4,o=5,b=100:";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Stands in for the device and never pulls by itself: a test calls PullAll for the samples and
// Finish for the end of the tune. The source is borrowed and held only from an accepted Start to
// the next Stop, so PullAll must run between the two.
class FakeOutput final : public tunewright::AudioOutput {
public:
    bool Start(QIODevice& source, const QAudioFormat& sourceFormat) override {
        // Counted before the refusal, so `starts` is the number of attempts, including those made
        // while no device is available.
        ++starts;
        if (!available) {
            return false;
        }
        source_ = &source;
        format = sourceFormat;
        return true;
    }

    void Stop() override {
        ++stops;
        source_ = nullptr;
    }

    // Everything the source gives, as a device would pull it, in requests of odd sizes.
    std::vector<std::int16_t> PullAll() {
        QByteArray bytes;
        // 4093 is odd, so a full read ends inside a 16-bit sample: the first stops after one byte
        // of sample 2046, and the next must go on with its second byte. An empty piece ends the
        // loop.
        for (QByteArray piece = source_->read(4093); !piece.isEmpty();
             piece = source_->read(4093)) {
            bytes += piece;
        }
        // The division drops an odd last byte, and the copy below is measured from the sample
        // count, so it stays within both buffers.
        std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

    // Only sends the signal. A rise of `stops` afterwards comes from the player calling Stop in
    // response.
    void Finish() { emit Finished(); }

    bool available = true;
    int starts = 0;
    int stops = 0;
    QAudioFormat format;
    QIODevice* source_ = nullptr;
};

// The samples of the tune file at `path` at 44.1 kHz, as the renderer makes them.
std::vector<std::int16_t> Expected(const std::string& path) {
    tunewright::Tune tune;
    tunewright::ReadFailure failure;
    // An unreadable file gives no samples, which cannot equal those of a tune that did stream.
    if (!tunewright::ReadTuneFile(path, tune, failure)) {
        return {};
    }
    // Renders the whole tune in one call, whereas PullAll collects it piece by piece; equal
    // results show that nothing is lost or repeated where the pieces join.
    tunewright::ToneRenderer renderer(tune.notes.Entries(), {});
    std::vector<std::int16_t> samples(renderer.TotalSamples());
    renderer.Render(samples);
    return samples;
}

}  // namespace

class PlayerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tmain> window_;
    std::unique_ptr<TempDir> dir_;
    // Borrowed, like output_ below: the player is a child of the window, and the output is handed
    // over to the player. Neither may be used once window_ is reset.
    tunewright::Player* player_ = nullptr;
    FakeOutput* output_ = nullptr;
    std::unique_ptr<tunewright::testing::ModalAnswers> modals_;

    // Converts (or renumbers) the named files of the folder through the window's buttons.
    void RunBatch(QPushButton* button, std::initializer_list<std::string> names) {
        QStringList paths;
        for (const std::string& name : names) {
            paths.append(Q(*dir_ / name));
        }
        // One answer holding all the paths, as the files are picked in a single dialog. Assigning
        // the queue also drops answers left from an earlier step, and it must come before the
        // click that opens the dialog.
        modals_->picks = {paths};
        QTest::mouseClick(button, Qt::LeftButton);
        // The wait keeps the event loop running, which the batch and the dialog timer need in
        // order to get on.
        QVERIFY(QTest::qWaitFor([this] { return !window_->BatchRunning(); }, 30000));
        // The dialog gone, the window is active again, as a window manager makes it.
        QApplication::setActiveWindow(window_.get());
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    QStringList Messages() const { return modals_->BoxTexts(); }

    QPoint PointOnLine(int line) {
        // Each log line is one text block, counted from 0. The rectangle is in viewport
        // coordinates, and the 10 pixels move the point from the line's left edge onto its text.
        const QTextBlock block = window_->Memo->document()->findBlockByNumber(line);
        const QRect area = window_->Memo->cursorRect(QTextCursor(block));
        return {area.left() + 10, area.center().y()};
    }

    // The log line highlighted as playing, -1 when none is, -2 for anything else.
    int MarkedLine() const {
        QList<QTextEdit::ExtraSelection> marks = window_->Memo->extraSelections();
        // The current line's highlight is another.
        marks.removeIf([](const QTextEdit::ExtraSelection& mark) {
            return mark.format.intProperty(tunewright::LogPane::kMarkProperty) ==
                   static_cast<int>(tunewright::LogPane::Mark::kCurrentLine);
        });
        if (marks.isEmpty()) {
            return -1;
        }
        const QTextEdit::ExtraSelection& mark = marks.constFirst();
        if (marks.size() != 1 || !mark.format.hasProperty(QTextFormat::BackgroundBrush) ||
            !mark.format.boolProperty(QTextFormat::FullWidthSelection)) {
            return -2;
        }
        return mark.cursor.blockNumber();
    }

    void DoubleClickLine(int line) {
        // The event goes to the viewport, because that is the widget that takes a text edit's
        // mouse input and the one PointOnLine measures in.
        QTest::mouseDClick(window_->Memo->viewport(), Qt::LeftButton, {}, PointOnLine(line));
    }

private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        WriteFile(*dir_ / "a.txt", kGoodTune);
        WriteFile(*dir_ / "b.txt", kBadTune);
        WriteFile(*dir_ / "c.txt", kOtherTune);
        window_ = std::make_unique<Tmain>();
        modals_ = std::make_unique<tunewright::testing::ModalAnswers>();
        player_ = window_->findChild<tunewright::Player*>(QStringLiteral("player"));
        QVERIFY(player_ != nullptr);
        auto output = std::make_unique<FakeOutput>();
        // Taken before the move below, which leaves `output` empty.
        output_ = output.get();
        player_->SetAudioOutput(std::move(output));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() {
        // The window goes first, while the folder with its files and the dialog answers still
        // exist.
        window_.reset();
        modals_.reset();
        dir_.reset();
    }

    void doubleClickStreamsTheConvertedFileAndAgainStops() {
        RunBatch(window_->Button1, {"a.txt", "b.txt", "c.txt"});
        QCOMPARE(window_->Memo->toPlainText().split(QLatin1Char('\n')).value(2),
                 QStringLiteral("c.txt -> Converted OK"));

        DoubleClickLine(2);
        QCOMPARE(output_->starts, 1);
        QVERIFY(player_->IsPlaying());
        QCOMPARE(player_->PlayingPath(), Q(*dir_ / "c.re"));
        QCOMPARE(MarkedLine(), 2);
        QCOMPARE(output_->format.sampleRate(), tunewright::kDefaultSampleRate);
        QCOMPARE(output_->format.channelCount(), 1);
        QCOMPARE(output_->format.sampleFormat(), QAudioFormat::Int16);
        // Pulled while the tune still plays, since the stop that follows takes the source away.
        QVERIFY(output_->PullAll() == Expected(*dir_ / "c.re"));

        DoubleClickLine(2);
        QVERIFY(!player_->IsPlaying());
        QCOMPARE(MarkedLine(), -1);
        // One start and one stop after two double-clicks: the second one stopped the tune and did
        // not start it again.
        QCOMPARE(output_->stops, 1);
        QCOMPARE(output_->starts, 1);
        // The log is as it was: a double-click plays, it does not select.
        QVERIFY(!window_->Memo->textCursor().hasSelection());
        QVERIFY(Messages().isEmpty());
    }

    void anotherLineSwitchesToItsFile() {
        RunBatch(window_->Button1, {"a.txt", "c.txt"});
        DoubleClickLine(0);
        DoubleClickLine(1);
        QCOMPARE(output_->starts, 2);
        // The single stop belongs to the first tune, which is ended when the second takes over.
        QCOMPARE(output_->stops, 1);
        QCOMPARE(player_->PlayingPath(), Q(*dir_ / "c.re"));
        QCOMPARE(MarkedLine(), 1);
        QVERIFY(output_->PullAll() == Expected(*dir_ / "c.re"));
        // A new batch's log has no line of the tune.
        RunBatch(window_->Button1, {"a.txt", "c.txt"});
        // The new log has the same names on the same lines, yet the tune plays on unmarked: a
        // matching line number or name is not enough for the mark.
        QVERIFY(player_->IsPlaying());
        QCOMPARE(MarkedLine(), -1);
    }

    void failedLinesAndEmptyRoomPlayNothing() {
        RunBatch(window_->Button1, {"a.txt", "b.txt"});
        DoubleClickLine(1);
        // Five pixels above the bottom edge, well below the two log lines, where there is no text.
        QTest::mouseDClick(window_->Memo->viewport(), Qt::LeftButton, {},
                           QPoint(20, window_->Memo->viewport()->height() - 5));
        QCOMPARE(output_->starts, 0);
        QCOMPARE(player_->PlayablePath(1), QString());
        QCOMPARE(player_->PlayablePath(2), QString());
    }

    void renumberedFilesPlayToo() {
        RunBatch(window_->Button1, {"a.txt", "c.txt"});
        RunBatch(window_->Button2, {"c.re", "a.re"});
        QCOMPARE(window_->Memo->toPlainText().split(QLatin1Char('\n')).value(0),
                 QStringLiteral("c.re -> OK"));
        DoubleClickLine(0);
        QCOMPARE(player_->PlayingPath(), Q(*dir_ / "c.re"));
    }

    // The file's content tells its format, whatever its name: a renumbered RE file named c.bin
    // plays as the RE file it is.
    void aRenumberedFileOfAnyNamePlaysAsWhatItIs() {
        RunBatch(window_->Button1, {"c.txt"});
        std::filesystem::copy_file(*dir_ / "c.re", *dir_ / "c.bin");
        RunBatch(window_->Button2, {"c.bin"});
        QCOMPARE(window_->Memo->toPlainText().split(QLatin1Char('\n')).value(0),
                 QStringLiteral("c.bin -> OK"));
        DoubleClickLine(0);
        QVERIFY(Messages().isEmpty());
        QCOMPARE(player_->PlayingPath(), Q(*dir_ / "c.bin"));
        QVERIFY(output_->PullAll() == Expected(*dir_ / "c.re"));
    }

    // A MIDI file named m.txt and an iMelody file named i.rtttl convert as what they are, and
    // their RE files play the tunes that reading them gave; the part the MIDI file's default
    // took shows under its line.
    void misnamedSourcesConvertAndPlayAsWhatTheyAre() {
        std::filesystem::copy_file(TUNEWRIGHT_TEST_DATA "/midi/tempo-change.mid", *dir_ / "m.txt");
        std::filesystem::copy_file(TUNEWRIGHT_TEST_DATA "/imelody/gammu/james-bond-0001.imy",
                                   *dir_ / "i.rtttl");
        RunBatch(window_->Button1, {"m.txt", "i.rtttl"});
        QCOMPARE(window_->Memo->toPlainText().split(QLatin1Char('\n')).mid(0, 3),
                 (QStringList{QStringLiteral("m.txt -> Converted OK"),
                              QStringLiteral("    the tune is track 2 alone (one note at a time, "
                                             "the highest part, mostly in steps)"),
                              QStringLiteral("i.rtttl -> Converted OK")}));
        for (const auto& [line, source] : {std::pair{0, "m.txt"}, std::pair{2, "i.rtttl"}}) {
            DoubleClickLine(line);
            QVERIFY(Messages().isEmpty());
            const std::vector<std::int16_t> played = output_->PullAll();
            QVERIFY(!played.empty());
            QVERIFY(played == Expected(*dir_ / source));
        }
    }

    void escapeStopsAndTheEndOfTheTuneStops() {
        RunBatch(window_->Button1, {"a.txt"});
        DoubleClickLine(0);
        QVERIFY(player_->IsPlaying());
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(!player_->IsPlaying());
        QCOMPARE(MarkedLine(), -1);
        QCOMPARE(output_->stops, 1);

        DoubleClickLine(0);
        QCOMPARE(MarkedLine(), 0);
        // Drained first and finished after, in the order a device would do it.
        output_->PullAll();
        output_->Finish();
        QVERIFY(!player_->IsPlaying());
        QCOMPARE(MarkedLine(), -1);
        // Escape with nothing playing is not taken.
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        // One stop from the first Escape and one from the end of the tune; the last Escape adds
        // none.
        QCOMPARE(output_->stops, 2);
    }

    void withoutADeviceTheMessageShowsOnceAndTheWindowWorksOn() {
        output_->available = false;
        RunBatch(window_->Button1, {"a.txt", "c.txt"});
        DoubleClickLine(0);
        DoubleClickLine(1);
        // The second double-click tries the device again, although the message is not repeated.
        QCOMPARE(output_->starts, 2);
        QCOMPARE(Messages(), QStringList{QStringLiteral("No audio output device is available")});
        QVERIFY(!player_->IsPlaying());

        RunBatch(window_->Button1, {"c.txt"});
        QCOMPARE(window_->Memo->document()->firstBlock().text(),
                 QStringLiteral("c.txt -> Converted OK"));
    }

    void menuPlaysStopsAndSavesAsAudio() {
        RunBatch(window_->Button1, {"a.txt", "b.txt"});
        QMenu menu;
        player_->AddMenuCommands(menu, 0);
        QStringList captions;
        QList<QAction*> actions;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator()) {
                captions.append(action->text());
                actions.append(action);
            }
        }
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("Play"), QStringLiteral("Stop"),
                              QStringLiteral("Save as audio…"), QStringLiteral("Save as MIDI…")}));
        QVERIFY(actions[0]->isEnabled());
        QVERIFY(!actions[1]->isEnabled());
        actions[0]->trigger();
        QCOMPARE(player_->PlayingPath(), Q(*dir_ / "a.re"));
        QCOMPARE(MarkedLine(), 0);

        // A name that saving would refuse is refused while the dialog is open, with no question
        // whether to replace it first; the dialog then takes another name.
        WriteFile(*dir_ / "keep.wav", "not audio");
        modals_->picks = {QStringList{Q(*dir_ / "keep.wav")}, QStringList{Q(*dir_ / "a.flac")}};
        actions[2]->trigger();
        QCOMPARE(Messages(),
                 QStringList{QStringLiteral("cannot replace ") + Q(*dir_ / "keep.wav") +
                             QStringLiteral(": it is not an audio file (it starts with none of "
                                            "RIFF/WAVE, fLaC and OggS)")});
        QCOMPARE(modals_->fileDialogs, 3);  // the batch's, then this one twice
        QVERIFY(tunewright::testing::ReadFile(*dir_ / "keep.wav") ==
                tunewright::testing::ToBytes("not audio"));
        // Where it went shows by itself, with no box to close.
        const auto* notice = window_->Memo->findChild<QLabel*>(QStringLiteral("savedNotice"));
        QVERIFY(notice != nullptr && notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("Saved as audio: ") + Q(*dir_ / "a.flac"));
        QVERIFY(window_->Memo->viewport()->rect().contains(notice->geometry()));
        SndfileHandle saved(*dir_ / "a.flac");
        QCOMPARE(saved.format() & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        QCOMPARE(static_cast<std::size_t>(saved.frames()), Expected(*dir_ / "a.re").size());

        QMenu failedLine;
        player_->AddMenuCommands(failedLine, 1);
        const QList<QAction*> failedActions = failedLine.actions();
        QVERIFY(!failedActions[1]->isEnabled());  // Play
        QVERIFY(failedActions[2]->isEnabled());   // Stop: a tune plays
        QVERIFY(!failedActions[3]->isEnabled());  // Save as audio…
        QVERIFY(!failedActions[4]->isEnabled());  // Save as MIDI…
        failedActions[2]->trigger();
        QVERIFY(!player_->IsPlaying());
        QCOMPARE(MarkedLine(), -1);
        QCOMPARE(Messages().size(), 1);
    }

    // The tune goes out as MIDI and comes back the same; another program's MIDI file in the way
    // is kept, and the reason shows.
    void menuSavesAsMidiButNeverOverAnotherProgramsFile() {
        RunBatch(window_->Button1, {"c.txt"});
        QMenu menu;
        player_->AddMenuCommands(menu, 0);
        QAction* saveMidi = menu.actions().constLast();
        QCOMPARE(saveMidi->text(), QStringLiteral("Save as MIDI…"));

        // Type 0, 96 ticks a quarter, one note: no mark of ours.
        const tunewright::testing::Bytes foreign = {
            'M', 'T', 'h', 'd', 0,  0, 0,    6,    0,    0,  0,    1,    0,    96, 'M',  'T',  'r',
            'k', 0,   0,   0,   12, 0, 0x90, 0x3C, 0x40, 96, 0x80, 0x3C, 0x40, 0,  0xFF, 0x2F, 0};
        WriteFile(*dir_ / "song.mid", foreign);
        QStringList offered;
        modals_->onFileDialog = [&offered](QFileDialog& dialog) {
            offered.append(QFileInfo(dialog.selectedFiles().value(0)).fileName());
        };
        bool refusedOverTheDialog = false;
        modals_->onBox = [&refusedOverTheDialog](QMessageBox& box) {
            refusedOverTheDialog = qobject_cast<QFileDialog*>(box.parentWidget()) != nullptr;
        };
        // Refused while the dialog is open, never asked whether to replace it first; the dialog
        // stays open with the name given, and takes another.
        modals_->picks = {QStringList{Q(*dir_ / "song.mid")}, QStringList{Q(*dir_ / "other.mid")}};
        saveMidi->trigger();
        QCOMPARE(offered, (QStringList{QStringLiteral("c.mid"), QStringLiteral("song.mid")}));
        QVERIFY(refusedOverTheDialog);
        QVERIFY(tunewright::testing::ReadFile(*dir_ / "song.mid") == foreign);
        QCOMPARE(Messages(), QStringList{QStringLiteral("cannot replace ") + Q(*dir_ / "song.mid") +
                                         QStringLiteral(": it is a MIDI file that Tunewright did "
                                                        "not write")});
        QVERIFY(tunewright::testing::ReadFile(*dir_ / "other.mid").size() > 14);
        modals_->onBox = nullptr;

        // A file already of the tune's MIDI name, as the MIDI file a tune was converted from:
        // another name is offered.
        WriteFile(*dir_ / "c.mid", foreign);
        modals_->picks = {QStringList{}};
        saveMidi->trigger();
        QCOMPARE(offered.constLast(), QStringLiteral("c-ringtone.mid"));
        QVERIFY(tunewright::testing::ReadFile(*dir_ / "c.mid") == foreign);
        std::filesystem::remove(*dir_ / "c.mid");

        modals_->picks = {QStringList{Q(*dir_ / "c.mid")}};
        saveMidi->trigger();
        const auto* notice = window_->Memo->findChild<QLabel*>(QStringLiteral("savedNotice"));
        QVERIFY(notice != nullptr && notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("Saved as MIDI: ") + Q(*dir_ / "c.mid"));
        tunewright::Tune fromRe;
        tunewright::Tune fromMidi;
        tunewright::ReadFailure failure;
        QVERIFY(tunewright::ReadTuneFile(*dir_ / "c.re", fromRe, failure));
        QVERIFY(tunewright::ReadTuneFile(*dir_ / "c.mid", fromMidi, failure));
        QCOMPARE(fromMidi.name, fromRe.name);
        QVERIFY(std::ranges::equal(fromMidi.notes.Entries(), fromRe.notes.Entries()));
        QCOMPARE(Messages().size(), 1);
    }
};

QTEST_MAIN(PlayerTest)
#include "player_test.moc"
