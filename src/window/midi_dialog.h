// Before a single MIDI file is converted: which part becomes the tune (the parts with their
// names, channels, note counts and ranges, the default's choice marked with its reason), from
// where in the song and for how long, how it is moved, and Play to hear the tune before anything
// is written. Start, length and the transpose mode are kept in the application's QSettings for
// the next song; the part is chosen anew for each. Reading the file and the tune heard runs on a
// thread of its own.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "formats/formats.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QThread;
class QTreeWidget;

namespace tunewright {

class Player;

class MidiDialog final : public QDialog {
    Q_OBJECT

public:
    // The length proposed until one is kept: ringtones are short.
    static constexpr int kProposedSeconds = 30;

    MidiDialog(const QString& path, Player& player, QWidget* parent = nullptr);
    // Waits for the file or the tune being read, and stops the tune it played.
    ~MidiDialog() override;
    MidiDialog(const MidiDialog&) = delete;
    MidiDialog& operator=(const MidiDialog&) = delete;

    // What the dialog's choices give: nothing set for the default's part, so that the tune is
    // the one `tunewright-cli convert` gives with the same options.
    [[nodiscard]] MidiOptions Options() const;
    // What several MIDI files of one batch take: the default's part, the length kept.
    [[nodiscard]] static MidiOptions RememberedOptions();

    // Whether the parts have been read (whether or not the file read as MIDI).
    [[nodiscard]] bool PartsRead() const noexcept { return partsRead_; }

    // Reads the tune with the dialog's choices and plays it, or stops it while it plays.
    void Play();

    void done(int result) override;

signals:
    // The parts are listed, or the reason the file gave none shows.
    void PartsReady();

private:
    struct Song;

    void ShowParts();
    // The line below the parts: the song's length and the default's reason, or why the file or
    // the tune heard did not read.
    void SetStatus(const QString& text);
    void UpdateControls();
    void UpdatePlayButton();
    void Remember() const;

    const QString path_;
    Player& player_;
    std::shared_ptr<Song> song_;
    QThread* reading_ = nullptr;
    QThread* preview_ = nullptr;
    bool partsRead_ = false;

    QTreeWidget* parts_ = nullptr;
    QLabel* status_ = nullptr;
    QSpinBox* start_ = nullptr;
    QSpinBox* length_ = nullptr;
    QCheckBox* wholeSong_ = nullptr;
    QRadioButton* automatic_ = nullptr;
    QRadioButton* semitones_ = nullptr;
    QSpinBox* transpose_ = nullptr;
    QPushButton* play_ = nullptr;
};

}  // namespace tunewright
