// The real audio path end to end: a PulseAudio server of the test's own with a null sink stands
// in for the sound card, the window plays a converted tune through Qt Multimedia, and a recording
// of the sink's monitor (parec) must sound at the first note's pitch. Skipped where no PulseAudio
// server can be started.
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sound/measure.h"
#include "sound/renderer.h"
#include "support/test_files.h"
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
        window.SetDialogRunner([&dir](QFileDialog&, QStringList& picked) {
            picked = {QString::fromStdString(dir / "pulse.txt")};
            return true;
        });
        QStringList messages;
        window.SetErrorReporter([&messages](const QString& message) { messages.append(message); });
        auto* player = window.findChild<tunewright::Player*>(QStringLiteral("player"));
        QVERIFY(player != nullptr);
        player->SetMessageReporter(
            [&messages](const QString& message) { messages.append(message); });
        window.show();
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        QCOMPARE(window.Memo->toPlainText().split(QLatin1Char('\n')).value(0),
                 QStringLiteral("pulse.txt -> Converted OK"));

        QProcess recorder;
        recorder.start(
            QStringLiteral("parec"),
            {QStringLiteral("--device=") + QLatin1String(kSink) + QStringLiteral(".monitor"),
             QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
             QStringLiteral("--rate=") + QString::number(kRecordRate), QStringLiteral("--raw")});
        QVERIFY(recorder.waitForStarted(5000));
        QTest::qWait(300);

        QSignalSpy changes(player, &tunewright::Player::PlayingChanged);
        const QTextBlock line = window.Memo->document()->findBlockByNumber(0);
        const QRect area = window.Memo->cursorRect(QTextCursor(line));
        QTest::mouseDClick(window.Memo->viewport(), Qt::LeftButton, {},
                           QPoint(area.left() + 10, area.center().y()));
        QCOMPARE(messages, QStringList());
        QVERIFY(player->IsPlaying());
        // The tune lasts 2.1 s; the device says when it has played the last sample.
        QTRY_VERIFY_WITH_TIMEOUT(!player->IsPlaying(), 15000);
        QCOMPARE(changes.count(), 2);
        QTest::qWait(300);
        recorder.terminate();
        QVERIFY(recorder.waitForFinished(5000));

        const QByteArray bytes = recorder.readAllStandardOutput();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        // What sounded, without the silence around it.
        std::size_t first = 0;
        std::size_t last = samples.size();
        while (first < last && std::abs(samples[first]) < 1000) {
            ++first;
        }
        while (last > first && std::abs(samples[last - 1]) < 1000) {
            --last;
        }
        const std::span<const std::int16_t> heard = std::span(samples).subspan(first, last - first);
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
};

int main(int argc, char** argv) {
    PulseServer server;
    pulse = &server;
    QApplication application(argc, argv);
    PulseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pulse_test.moc"
