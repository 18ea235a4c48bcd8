// The real audio path end to end: a PulseAudio server of the test's own with a null sink stands
// in for the sound card, the window plays a converted tune (or a MIDI file's tune in its dialog,
// before it is converted) through Qt Multimedia, and a recording of the sink's monitor (parec)
// must sound at the first note's pitch. Skipped where no PulseAudio server can be started.
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "batch/tune_file.h"
#include "sound/measure.h"
#include "sound/renderer.h"
#include "support/test_files.h"
#include "window/midi_dialog.h"
#include "window/modal_answers.h"
#include "window/player.h"
#include "window/tmain.h"

namespace {

constexpr int kRecordRate = 44100;
constexpr const char* kSink = "tunewright_test";

// The server, started before the application object so that Qt Multimedia finds it, and stopped
// when the test ends.
struct PulseServer {
    QTemporaryDir runtime;
    QProcess server;
    QString skipReason;

    PulseServer() {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulseaudio.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
            skipReason = QStringLiteral("pulseaudio or parec is not installed");
            return;
        }
        const QString socket = runtime.filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), runtime.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.start(
            pulseaudio,
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--log-level=0"), QStringLiteral("-n"),
             QStringLiteral("--load=module-null-sink sink_name=") + QLatin1String(kSink),
             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                 socket});
        for (int waited = 0; waited < 100 && !QFileInfo::exists(socket); ++waited) {
            if (server.state() == QProcess::NotRunning) {
                break;
            }
            QThread::msleep(100);
        }
        if (!QFileInfo::exists(socket)) {
            skipReason = QStringLiteral("pulseaudio did not start here");
            return;
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }

    ~PulseServer() {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000)) {
                server.kill();
                server.waitForFinished(5000);
            }
        }
    }
};

PulseServer* pulse = nullptr;

// Converts `source` as `tunewright FILE` does, and finds the window's player.
void Convert(Tmain& window, const std::string& source, tunewright::Player*& player) {
    player = window.findChild<tunewright::Player*>(QStringLiteral("player"));
    QVERIFY(player != nullptr);
    window.show();
    window.ConvertFiles({QString::fromStdString(source)});
    QVERIFY(QTest::qWaitFor([&window] { return !window.BatchRunning(); }, 30000));
    QCOMPARE(
        window.Memo->document()->firstBlock().text(),
        QFileInfo(QString::fromStdString(source)).fileName() + QStringLiteral(" -> Converted OK"));
}

// Records the sink's monitor into `samples` from before the tune of the log's first line starts,
// by a double-click (or by `play`), until after the player says it has stopped.
void PlayAndRecord(Tmain& window, tunewright::Player& player, std::vector<std::int16_t>& samples,
                   const std::function<void()>& play = nullptr) {
    QProcess recorder;
    // A short fragment, so that the end of the tune reaches the recording before it stops.
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + QLatin1String(kSink) + QStringLiteral(".monitor"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                    QStringLiteral("--rate=") + QString::number(kRecordRate),
                    QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    QVERIFY(recorder.waitForStarted(5000));
    QTest::qWait(300);

    QSignalSpy changes(&player, &tunewright::Player::PlayingChanged);
    if (play) {
        play();
        QTRY_VERIFY_WITH_TIMEOUT(player.IsPlaying(), 30000);
    } else {
        const QTextBlock block = window.Memo->document()->findBlockByNumber(0);
        const QRect area = window.Memo->cursorRect(QTextCursor(block));
        QTest::mouseDClick(window.Memo->viewport(), Qt::LeftButton, {},
                           QPoint(area.left() + 10, area.center().y()));
    }
    QVERIFY(player.IsPlaying());
    // The device says when it has played the last sample.
    QTRY_VERIFY_WITH_TIMEOUT(!player.IsPlaying(), 30000);
    QCOMPARE(changes.count(), 2);
    QTest::qWait(500);
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(5000));

    const QByteArray bytes = recorder.readAllStandardOutput();
    samples.resize(static_cast<std::size_t>(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
}

// The stretches of `samples` that sound, as [first, end) sample indexes. Every note fades in and
// out over a few milliseconds, so a run of quiet samples parts two notes even of one pitch.
std::vector<std::pair<std::size_t, std::size_t>> Sounding(std::span<const std::int16_t> samples) {
    constexpr int kQuiet = 1000;
    constexpr std::size_t kParting = 4;
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    std::size_t quietRun = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) >= kQuiet) {
            if (stretches.empty() || quietRun >= kParting) {
                stretches.emplace_back(i, i + 1);
            }
            stretches.back().second = i + 1;
            quietRun = 0;
        } else {
            ++quietRun;
        }
    }
    return stretches;
}

}  // namespace

class PulseTest : public QObject {
    Q_OBJECT

private slots:
    void playedTuneSoundsAtItsFirstNote() {
        if (!pulse->skipReason.isEmpty()) {
            QSKIP(qPrintable(pulse->skipReason));
        }
        tunewright::testing::TempDir dir;
        // a of octave 5 (880 Hz) for 1.9 s, then a short e of octave 6.
        tunewright::testing::WriteFile(dir / "pulse.txt", "Pulse:d=2,o=5,b=63:a,16e6\n");
        Tmain window;
        // Any message box is read and closed.
        tunewright::testing::ModalAnswers modals;
        tunewright::Player* player = nullptr;
        Convert(window, dir / "pulse.txt", player);
        if (QTest::currentTestFailed()) {
            return;
        }

        std::vector<std::int16_t> samples;
        PlayAndRecord(window, *player, samples);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(modals.BoxTexts(), QStringList());
        // What sounded, without the silence around it.
        const auto stretches = Sounding(samples);
        QVERIFY(!stretches.empty());
        const std::span<const std::int16_t> heard = std::span(samples).subspan(
            stretches.front().first, stretches.back().second - stretches.front().first);
        QVERIFY2(heard.size() > kRecordRate, "less than a second was heard");

        int loudest = 0;
        double loudestPower = -1;
        for (int pitch = tunewright::kLowestPitch; pitch <= tunewright::kHighestPitch; ++pitch) {
            const double power = tunewright::testing::GoertzelPower(
                heard, kRecordRate, tunewright::PitchFrequency(static_cast<std::uint8_t>(pitch)));
            if (power > loudestPower) {
                loudestPower = power;
                loudest = pitch;
            }
        }
        QCOMPARE(loudest, 135);
        const std::optional<double> measured = tunewright::testing::ZeroCrossingFrequency(
            heard.subspan(heard.size() / 4, heard.size() / 4), kRecordRate);
        QVERIFY(measured.has_value());
        QVERIFY2(std::abs(*measured - 880.0) < 880.0 * 0.005,
                 qPrintable(QString::number(*measured)));
    }

    // A single MIDI file's dialog plays the tune its choices give before anything is converted:
    // the recording sounds at the pitch of the tune's first note.
    void midiDialogPlaysTheTuneBeforeItIsConverted() {
        if (!pulse->skipReason.isEmpty()) {
            QSKIP(qPrintable(pulse->skipReason));
        }
        tunewright::testing::TempDir dir;
        const std::string song = dir / "reunion.mid";
        std::filesystem::copy_file(TUNEWRIGHT_TEST_DATA "/midi/reunion.mid", song);
        Tmain window;
        tunewright::testing::ModalAnswers modals;
        auto* player = window.findChild<tunewright::Player*>(QStringLiteral("player"));
        QVERIFY(player != nullptr);
        window.show();
        std::vector<std::int16_t> samples;
        tunewright::MidiOptions chosen;
        bool answered = false;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<tunewright::MidiDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || answered || !dialog->PartsRead()) {
                return;
            }
            answered = true;
            dialog->findChild<QSpinBox*>(QStringLiteral("length"))->setValue(3);
            chosen = dialog->Options();
            PlayAndRecord(window, *player, samples, [dialog] {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("play")),
                                  Qt::LeftButton);
            });
            dialog->reject();
        });
        look.start(5);
        window.ConvertFiles({QString::fromStdString(song)});
        QVERIFY(answered);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(dir / "reunion.re")));
        QCOMPARE(modals.BoxTexts(), QStringList());

        tunewright::Tune tune;
        tunewright::ReadFailure failure;
        tunewright::MidiReading reading;
        reading.options = chosen;
        QVERIFY(tunewright::ReadTuneFile(song, tune, failure, &reading));
        const auto entries = tune.notes.Entries();
        const auto first = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.pitch != tunewright::kPausePitch;
        });
        QVERIFY(first != entries.end());
        const auto stretches = Sounding(samples);
        QVERIFY(!stretches.empty());
        // Its first note, from a little after it starts to a little before it ends.
        const std::size_t noteSamples =
            static_cast<std::size_t>(first->duration) * 8 * kRecordRate / 1000;
        QVERIFY(noteSamples > kRecordRate / 20);
        const std::span<const std::int16_t> note =
            std::span(samples).subspan(stretches.front().first + noteSamples / 4, noteSamples / 2);
        int loudest = 0;
        double loudestPower = -1;
        for (int pitch = tunewright::kLowestPitch; pitch <= tunewright::kHighestPitch; ++pitch) {
            const double power = tunewright::testing::GoertzelPower(
                note, kRecordRate, tunewright::PitchFrequency(static_cast<std::uint8_t>(pitch)));
            if (power > loudestPower) {
                loudestPower = power;
                loudest = pitch;
            }
        }
        QCOMPARE(loudest, static_cast<int>(first->pitch));
        // About the three seconds asked for.
        const double heardMs =
            static_cast<double>(stretches.back().second - stretches.front().first) * 1000.0 /
            kRecordRate;
        QVERIFY2(heardMs > 2000 && heardMs < 3300, qPrintable(QString::number(heardMs)));
    }

    // The device's buffer still holds the end of the tune when the sink has taken the last
    // sample: the last note must sound to its end all the same.
    void lastNoteSoundsToItsEnd_data() {
        QTest::addColumn<QString>("tune");
        QTest::addColumn<double>("lastNoteMs");
        // The endings of the shipped examples, each after more than the device's buffer holds:
        // a half note (entertainer.txt), an eighth after others of its pitch (take-on-me.txt), a
        // whole note after a pause (indiana-jones.txt).
        QTest::newRow("half note") << QStringLiteral("Half:d=4,o=5,b=140:8e,c6,8e,8a,2d6") << 856.0;
        QTest::newRow("eighth after its pitch")
            << QStringLiteral("Eighths:d=4,o=4,b=160:8f#5,8p,8f#5,8f#5,8e5,8e5") << 184.0;
        QTest::newRow("whole note after a pause")
            << QStringLiteral("Whole:d=4,o=5,b=250:e6,8p,8d6,1c6") << 960.0;
    }

    void lastNoteSoundsToItsEnd() {
        if (!pulse->skipReason.isEmpty()) {
            QSKIP(qPrintable(pulse->skipReason));
        }
        QFETCH(QString, tune);
        QFETCH(double, lastNoteMs);
        tunewright::testing::TempDir dir;
        const std::string source = dir / "tune.txt";
        tunewright::testing::WriteFile(source, tune.toStdString() + "\n");
        Tmain window;
        // Any message box is read and closed.
        tunewright::testing::ModalAnswers modals;
        tunewright::Player* player = nullptr;
        Convert(window, source, player);
        if (QTest::currentTestFailed()) {
            return;
        }

        std::vector<std::int16_t> samples;
        PlayAndRecord(window, *player, samples);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(modals.BoxTexts(), QStringList());
        const auto stretches = Sounding(samples);
        QVERIFY(!stretches.empty());
        const double heardMs =
            static_cast<double>(stretches.back().second - stretches.back().first) * 1000.0 /
            kRecordRate;
        // The fades take a little of each end below the quiet level.
        QVERIFY2(
            std::abs(heardMs - lastNoteMs) < 10.0,
            qPrintable(
                QStringLiteral("last note %1 ms, %2 ms expected").arg(heardMs).arg(lastNoteMs)));
    }
};

int main(int argc, char** argv) {
    PulseServer server;
    pulse = &server;
    QApplication application(argc, argv);
    PulseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pulse_test.moc"
