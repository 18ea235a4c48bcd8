/*
 * Shows the parts of one MIDI file, lets the user hear the tune the current choices give, and
 * turns those choices into conversion options. The constructor builds the widgets, restores the
 * last settings and starts a reading thread, which fills a shared Song; once it has ended,
 * ShowParts fills the list on the dialog's own thread. Play takes a snapshot of Options, reads the
 * tune on a second thread and hands it to the Player. The Player may be sounding another file, so
 * its playing path is compared with this dialog's before it is stopped or shown as playing. Worker
 * threads touch no widget: their results pass through shared structures that are read after the
 * join.
 */
#include "window/midi_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

#include <string>
#include <utility>

#include "batch/tune_file.h"
#include "window/core_text.h"
#include "window/player.h"

namespace tunewright {

namespace {

// What the dialog keeps for the next song.
const char* const kStartKey = "MidiDialog/start";
const char* const kSecondsKey = "MidiDialog/seconds";
const char* const kWholeSongKey = "MidiDialog/wholeSong";
const char* const kTransposeKey = "MidiDialog/transpose";  // "automatic" or semitones
// Kept apart from the mode, so the number survives a song converted with Automatic.
const char* const kSemitonesKey = "MidiDialog/semitones";

// The longest start and length offered: far beyond any song.
constexpr int kMostSeconds = 24 * 60 * 60;
// As `--transpose` takes it.
constexpr int kMostSemitones = 127;

// A part's row: its place in the choice's parts, or kEveryPart for the row of them all.
constexpr int kPartRole = Qt::UserRole;
// Negative, so it cannot equal an index into the parts.
constexpr int kEveryPart = -1;

QString NoteName(int key) {
    return FromCoreText(MidiNoteName(key));
}

// "2:05" for a length in ms.
QString Duration(std::uint64_t ms) {
    // Rounded to the nearest second before it is split: 124,600 ms gives 125 s, shown as 2:05, and
    // 59,500 ms gives 60 s, shown as 1:00.
    const std::uint64_t seconds = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Runs `work` on a thread of its own, a child of `owner`; `done` runs on the owner's thread once
// it has ended.
QThread* RunOffThread(QObject* owner, std::function<void()> work, std::function<void()> done) {
    // The thread is connected before it starts, so its end cannot be missed. The queued connection
    // delivers `done` through the owner's event loop, and an owner destroyed first never gets the
    // call. `work` must catch its own exceptions, since one leaving a thread ends the program.
    QThread* thread = QThread::create(std::move(work));
    thread->setParent(owner);
    QObject::connect(thread, &QThread::finished, owner, std::move(done), Qt::QueuedConnection);
    thread->start();
    return thread;
}

// Takes the pointer by reference to leave it null: a null reading_ or preview_ means that no such
// thread is there, and a second Join does nothing. Deleting a QThread that still runs would abort
// the program, hence the wait first.
void Join(QThread*& thread) {
    if (thread != nullptr) {
        thread->wait();
        delete std::exchange(thread, nullptr);
    }
}

}  // namespace

// Filled on the reading thread and read once it has ended.
struct MidiDialog::Song {
    // Set as soon as the format is known to be MIDI, so it can be true while `problem` is set and
    // `choice` holds no usable parts.
    bool midi = false;
    MidiPartChoice choice;
    std::uint64_t lengthMs = 0;
    // Why the file lists no parts; OK then converts it all the same, and the log says why it
    // failed.
    QString problem;
};

MidiDialog::MidiDialog(const QString& path, Player& player, QWidget* parent)
    : QDialog(parent), path_(path), player_(player), song_(std::make_shared<Song>()) {
    setObjectName(QStringLiteral("MidiDialog"));
    setWindowTitle(QStringLiteral("Convert ") + QFileInfo(path).fileName());

    auto* layout = new QVBoxLayout(this);
    auto* partsLabel = new QLabel(QStringLiteral("Pa&rt that becomes the tune:"), this);
    parts_ = new QTreeWidget(this);
    parts_->setObjectName(QStringLiteral("parts"));
    parts_->setAccessibleName(QStringLiteral("Parts"));
    parts_->setRootIsDecorated(false);
    parts_->setAllColumnsShowFocus(true);
    parts_->setHeaderLabels({QStringLiteral("Part"), QStringLiteral("Channel"),
                             QStringLiteral("Notes"), QStringLiteral("Range"),
                             QStringLiteral("Default")});
    parts_->setMinimumWidth(560);
    partsLabel->setBuddy(parts_);
    status_ = new QLabel(QStringLiteral("Reading the parts…"), this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(partsLabel);
    layout->addWidget(parts_, 1);
    layout->addWidget(status_);

    auto* form = new QFormLayout();
    start_ = new QSpinBox(this);
    start_->setObjectName(QStringLiteral("start"));
    start_->setAccessibleName(QStringLiteral("Start, in seconds from the song's start"));
    start_->setRange(0, kMostSeconds);
    start_->setSuffix(QStringLiteral(" s"));
    auto* startRow = new QHBoxLayout();
    startRow->addWidget(start_);
    startRow->addStretch(1);
    form->addRow(QStringLiteral("&Start:"), startRow);
    // The field of this row is a layout, for which QFormLayout sets no buddy; without one the
    // label's Alt shortcut would reach nothing. The Length and Transpose rows need the same.
    static_cast<QLabel*>(form->labelForField(startRow))->setBuddy(start_);

    auto* lengthRow = new QHBoxLayout();
    length_ = new QSpinBox(this);
    length_->setObjectName(QStringLiteral("length"));
    length_->setAccessibleName(QStringLiteral("Length, in seconds"));
    length_->setRange(1, kMostSeconds);
    length_->setSuffix(QStringLiteral(" s"));
    wholeSong_ = new QCheckBox(QStringLiteral("&Whole song"), this);
    wholeSong_->setObjectName(QStringLiteral("wholeSong"));
    wholeSong_->setAccessibleName(QStringLiteral("Whole song"));
    lengthRow->addWidget(length_);
    lengthRow->addWidget(wholeSong_);
    lengthRow->addStretch(1);
    form->addRow(QStringLiteral("&Length:"), lengthRow);
    static_cast<QLabel*>(form->labelForField(lengthRow))->setBuddy(length_);

    auto* transposeRow = new QHBoxLayout();
    automatic_ = new QRadioButton(QStringLiteral("&Automatic"), this);
    automatic_->setObjectName(QStringLiteral("automatic"));
    automatic_->setAccessibleName(QStringLiteral("Transpose automatically, by octaves"));
    semitones_ = new QRadioButton(QStringLiteral("S&emitones:"), this);
    semitones_->setObjectName(QStringLiteral("semitones"));
    semitones_->setAccessibleName(QStringLiteral("Transpose by semitones"));
    transpose_ = new QSpinBox(this);
    transpose_->setObjectName(QStringLiteral("transpose"));
    transpose_->setAccessibleName(QStringLiteral("Semitones to transpose by"));
    transpose_->setRange(-kMostSemitones, kMostSemitones);
    auto* modes = new QButtonGroup(this);
    modes->addButton(automatic_);
    modes->addButton(semitones_);
    transposeRow->addWidget(automatic_);
    transposeRow->addWidget(semitones_);
    transposeRow->addWidget(transpose_);
    transposeRow->addStretch(1);
    form->addRow(QStringLiteral("&Transpose:"), transposeRow);
    static_cast<QLabel*>(form->labelForField(transposeRow))->setBuddy(automatic_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    play_ = buttons->addButton(QStringLiteral("&Play"), QDialogButtonBox::ActionRole);
    play_->setObjectName(QStringLiteral("play"));
    // A push button in a dialog is otherwise auto-default, and Enter with the focus on Play would
    // play instead of accepting the dialog.
    play_->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(play_, &QPushButton::clicked, this, &MidiDialog::Play);
    // Also fires when the tune ends by itself or when another file plays; UpdatePlayButton works
    // out the state afresh each time.
    connect(&player_, &Player::PlayingChanged, this, &MidiDialog::UpdatePlayButton);
    connect(wholeSong_, &QCheckBox::toggled, this, &MidiDialog::UpdateControls);
    connect(semitones_, &QRadioButton::toggled, this, &MidiDialog::UpdateControls);

    // As the last song left them.
    const QSettings settings;
    // The ranges were set above, so the spin boxes pull a kept value that is out of range back to
    // the nearest limit.
    start_->setValue(settings.value(QLatin1String(kStartKey), 0).toInt());
    length_->setValue(settings.value(QLatin1String(kSecondsKey), kProposedSeconds).toInt());
    wholeSong_->setChecked(settings.value(QLatin1String(kWholeSongKey), false).toBool());
    // A missing or unknown mode falls back to Automatic.
    const QString mode = settings.value(QLatin1String(kTransposeKey)).toString();
    (mode == QLatin1String("semitones") ? semitones_ : automatic_)->setChecked(true);
    transpose_->setValue(settings.value(QLatin1String(kSemitonesKey), 0).toInt());
    // The toggled signals come only when a state changes, so a box that stays unticked would leave
    // the controls unadjusted without this call.
    UpdateControls();
    parts_->setFocus(Qt::OtherFocusReason);

    // The thread gets copies of the shared pointer and the path, not the dialog, and so uses no
    // member while the window's thread runs on.
    const std::shared_ptr<Song> song = song_;
    const std::string corePath = ToCoreText(path_);
    reading_ = RunOffThread(
        this,
        [song, corePath] {
            try {
                Tune tune;
                ReadFailure failure;
                MidiReading reading;
                // The part choice and the description below are both made from these bytes, so the
                // file is read only once.
                reading.keepMidiBytes = true;
                const bool read = ReadTuneFile(corePath, tune, failure, &reading);
                // Tested before `read`: a file of another format may read well and still have no
                // MIDI parts to list.
                if (reading.format != &MidiFormat()) {
                    song->problem = QStringLiteral("This file does not read as a MIDI file.");
                    return;
                }
                song->midi = true;
                MidiDescription description;
                ReadFailure listing;
                // Stops at the first step that fails. If the tune itself did not read, the reason
                // is in `failure`; if it did, one of the two later calls has put it in `listing`.
                if (!read || !ChooseMidiPart(reading.midiBytes, song->choice, listing) ||
                    !DescribeMidi(reading.midiBytes, description, listing)) {
                    song->problem = FromCoreText(Describe(read ? listing : failure));
                    return;
                }
                song->lengthMs = description.lengthMs;
            } catch (const std::exception& error) {
                song->problem = ShownText(error.what());
            }
        },
        [this] {
            // Joined before song_ is used: after the wait the thread can write no more, so
            // ShowParts needs no lock.
            Join(reading_);
            ShowParts();
        });
}

// Both threads are children of the dialog, and QObject's destructor would delete them while they
// may still run; they are joined here first.
MidiDialog::~MidiDialog() {
    Join(reading_);
    Join(preview_);
    if (player_.IsPlaying() && player_.PlayingPath() == path_) {
        player_.Stop();
    }
}

void MidiDialog::ShowParts() {
    // Set before PartsReady goes out on either path, so a slot that asks PartsRead() gets true.
    partsRead_ = true;
    const Song& song = *song_;
    if (!song.problem.isEmpty()) {
        SetStatus(song.problem);
        emit PartsReady();
        return;
    }
    const MidiPartChoice& choice = song.choice;
    const auto addRow = [this](const QStringList& texts, int part) {
        auto* row = new QTreeWidgetItem(parts_, texts);
        row->setData(0, kPartRole, part);
        return row;
    };
    // The row for every part is the one preselected, unless the loop meets the default's part and
    // replaces it.
    QTreeWidgetItem* chosen = addRow(
        {QStringLiteral("Every part"), QString(), QString(), QString(), QString()}, kEveryPart);
    for (std::size_t i = 0; i < choice.parts.size(); ++i) {
        const MidiPart& part = choice.parts[i];
        const bool isDefault = choice.chosen == i;
        QTreeWidgetItem* row = addRow(
            {ShownText(PartLabel(part)),
             QString::number(part.channel) +
                 (part.percussion ? QStringLiteral(" (percussion)") : QString()),
             QString::number(part.notes),
             part.notes == 0 ? QString()
                             : NoteName(part.lowest) + QStringLiteral("–") + NoteName(part.highest),
             isDefault ? QStringLiteral("✓ ") + ShownText(part.reason) : QString()},
            static_cast<int>(i));
        // Its notes are drums: no tune to take.
        if (part.percussion || part.notes == 0) {
            // Without these flags the row can be neither clicked nor reached with the keys, so the
            // user cannot hand its index to Options.
            row->setFlags(row->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        }
        if (isDefault) {
            chosen = row;
        }
    }
    if (!choice.chosen) {
        // No part was chosen as the default, so the mark and the reason go on the row for them
        // all.
        chosen->setText(4, QStringLiteral("✓ ") + ShownText(choice.reason));
    }
    for (int column = 0; column < parts_->columnCount(); ++column) {
        parts_->resizeColumnToContents(column);
    }
    // Options reads the current item, so this makes the default its answer until the user picks
    // another row.
    parts_->setCurrentItem(chosen);
    // arg() is applied to the fixed text alone, before the reason is appended, so a "%1" in a
    // part's name is not taken for a placeholder.
    SetStatus(QStringLiteral("The song plays %1; ").arg(Duration(song.lengthMs)) +
              ShownText(choice.reason.empty() ? std::string("one part")
                                              : "the default: " + choice.reason) +
              QLatin1Char('.'));
    emit PartsReady();
}

void MidiDialog::SetStatus(const QString& text) {
    status_->setText(text);
    // Read with the list, which has the focus first.
    parts_->setAccessibleDescription(text);
}

// Disabled boxes keep their numbers: Options ignores them, but Remember still saves them.
void MidiDialog::UpdateControls() {
    length_->setEnabled(!wholeSong_->isChecked());
    transpose_->setEnabled(semitones_->isChecked());
}

void MidiDialog::UpdatePlayButton() {
    const bool playing = player_.IsPlaying() && player_.PlayingPath() == path_;
    play_->setText(playing ? QStringLiteral("St&op") : QStringLiteral("&Play"));
    // Disabled while a tune is being read, so this must be called again whenever preview_ changes.
    play_->setEnabled(preview_ == nullptr);
}

MidiOptions MidiDialog::Options() const {
    MidiOptions options;
    // The order of the tests matters: rows appear only after the reading thread is joined, so with
    // no row the song, which may still be being written, is not touched.
    if (const QTreeWidgetItem* row = parts_->currentItem(); row != nullptr && song_->midi) {
        const int part = row->data(0, kPartRole).toInt();
        const MidiPartChoice& choice = song_->choice;
        if (part == kEveryPart) {
            // Where no part stands out, the default takes them all already.
            options.allParts = choice.chosen.has_value();
        } else if (choice.chosen != static_cast<std::size_t>(part)) {
            // With part 0 as the default and row 2 picked, the track of part 2 is set, and its
            // channel as well only if it shares that track with others. Picking row 0 sets
            // neither.
            const MidiPart& chosen = choice.parts[static_cast<std::size_t>(part)];
            options.track = chosen.track;
            if (chosen.sharesTrack) {
                options.channel = chosen.channel;
            }
        }
    }
    if (start_->value() != 0) {
        options.start = static_cast<std::uint32_t>(start_->value());
    }
    if (!wholeSong_->isChecked()) {
        options.seconds = static_cast<std::uint32_t>(length_->value());
    }
    // Zero semitones is set explicitly too, since it asks for no shift, whereas leaving it unset
    // means Automatic.
    if (semitones_->isChecked()) {
        options.transpose = transpose_->value();
    }
    return options;
}

// No spin box guards the kept length here, so it is clamped by hand: 0 or text that is no number
// gives 1 second, and 100000 gives 86400. The start and transposition kept for single songs are
// not applied.
MidiOptions MidiDialog::RememberedOptions() {
    const QSettings settings;
    MidiOptions options;
    if (!settings.value(QLatin1String(kWholeSongKey), false).toBool()) {
        options.seconds = static_cast<std::uint32_t>(std::clamp(
            settings.value(QLatin1String(kSecondsKey), kProposedSeconds).toInt(), 1, kMostSeconds));
    }
    return options;
}

void MidiDialog::Remember() const {
    QSettings settings;
    settings.setValue(QLatin1String(kStartKey), start_->value());
    settings.setValue(QLatin1String(kSecondsKey), length_->value());
    settings.setValue(QLatin1String(kWholeSongKey), wholeSong_->isChecked());
    settings.setValue(QLatin1String(kTransposeKey), semitones_->isChecked()
                                                        ? QStringLiteral("semitones")
                                                        : QStringLiteral("automatic"));
    settings.setValue(QLatin1String(kSemitonesKey), transpose_->value());
}

void MidiDialog::Play() {
    if (player_.IsPlaying() && player_.PlayingPath() == path_) {
        player_.Stop();
        return;
    }
    // Play is public and can be called while its button is disabled; a second thread would
    // overwrite the pointer to the first.
    if (preview_ != nullptr) {
        return;
    }
    // Read in memory with the choices as they are now; nothing is written.
    struct Heard {
        Tune tune;
        bool read = false;
        QString problem;
    };
    // Shared by both callbacks: the thread fills it, and the finishing step reads it after the
    // join.
    auto heard = std::make_shared<Heard>();
    MidiReading reading;
    // Taken here because widgets may be read only on the window's thread; changes made during the
    // reading do not affect this preview.
    reading.options = Options();
    const std::string corePath = ToCoreText(path_);
    preview_ = RunOffThread(
        this,
        [heard, reading = std::move(reading), corePath]() mutable {
            try {
                ReadFailure failure;
                heard->read = ReadTuneFile(corePath, heard->tune, failure, &reading);
                if (!heard->read) {
                    heard->problem = FromCoreText(Describe(failure));
                }
            } catch (const std::exception& error) {
                heard->problem = ShownText(error.what());
            }
        },
        [this, heard] {
            // Clears preview_, without which UpdatePlayButton below would keep the button
            // disabled.
            Join(preview_);
            // Closed meanwhile: nothing is to sound after Cancel.
            if (!isVisible()) {
                return;
            }
            if (heard->read) {
                player_.PlayTune(heard->tune, path_);
            } else {
                SetStatus(heard->problem);
            }
            // Needed after a failed read too, when no signal from the player would bring the
            // button back.
            UpdatePlayButton();
        });
    UpdatePlayButton();
}

// OK and Cancel both come through here, as QDialog's accept and reject call done. The settings are
// kept only on OK, while the sound stops either way.
void MidiDialog::done(int result) {
    if (result == QDialog::Accepted) {
        Remember();
    }
    if (player_.IsPlaying() && player_.PlayingPath() == path_) {
        player_.Stop();
    }
    QDialog::done(result);
}

}  // namespace tunewright
