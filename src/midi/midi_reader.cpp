#include "midi/midi_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <tuple>

#include "midi/midi_layout.h"
#include "midi/midi_parts.h"
#include "midi/midi_score.h"
#include "tune/ascii_letters.h"
#include "tune/title.h"

namespace tunewright {

namespace {

using midi::Score;
using midi::ScoreNote;

constexpr std::uint64_t kUnitMicroseconds = kUnitMs * 1000;
// Notes that start this close after a chord's first note belong to the chord: notation programs
// strum chords, players do not strike their notes at once.
constexpr std::uint64_t kChordMicroseconds = 30000;
constexpr std::uint64_t kLongestDuration = 255;
constexpr int kLowestKey = kLowestPitch - midi::kPitchToNote;
constexpr int kHighestKey = kHighestPitch - midi::kPitchToNote;
constexpr int kSilence = -1;
constexpr int kLargestTranspose = 127;

bool Fail(ReadFailure& failure, std::string reason) {
    failure.reason = std::move(reason);
    failure.offset = std::nullopt;
    failure.line = 0;
    failure.column = 0;
    return false;
}

std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Seconds(std::uint64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

bool CheckOptions(const MidiOptions& options, const Score& score, ReadFailure& failure) {
    if (options.track &&
        (*options.track < 1 || static_cast<std::size_t>(*options.track) > score.trackCount)) {
        return Fail(failure, "there is no track " + std::to_string(*options.track) +
                                 ": the file has " + Count(score.trackCount, "track", "tracks"));
    }
    if (options.channel && (*options.channel < 1 || *options.channel > 16)) {
        return Fail(failure, "there is no channel " + std::to_string(*options.channel) +
                                 ": channels go from 1 to 16");
    }
    if (options.transpose &&
        (*options.transpose < -kLargestTranspose || *options.transpose > kLargestTranspose)) {
        return Fail(failure, "a transposition of " + std::to_string(*options.transpose) +
                                 " semitones is outside -127 to 127");
    }
    if (options.seconds && *options.seconds == 0) {
        return Fail(failure, "0 seconds of the tune leave no notes");
    }
    return true;
}

// Every part but the percussion, unless a track or a channel is asked for (or chosen as the
// melody part).
bool Chosen(const ScoreNote& note, const MidiOptions& options) noexcept {
    if (options.track && note.track != *options.track - 1) {
        return false;
    }
    if (options.channel) {
        return note.channel == *options.channel - 1;
    }
    return note.channel != midi::kPercussionChannel;
}

bool FailNoNotes(const Score& score, const MidiOptions& options, ReadFailure& failure) {
    if (score.notes.empty()) {
        return Fail(failure, "the file has no notes");
    }
    const std::string track = options.track ? "track " + std::to_string(*options.track) : "";
    if (options.channel) {
        const std::string channel = "channel " + std::to_string(*options.channel);
        return Fail(failure, options.track ? track + " has no notes on " + channel
                                           : channel + " has no notes");
    }
    // Nothing was chosen, so any note of the part is on the percussion channel.
    const bool percussion = std::any_of(
        score.notes.begin(), score.notes.end(),
        [&](const ScoreNote& note) { return !options.track || note.track == *options.track - 1; });
    if (percussion) {
        return Fail(failure, (options.track ? track : "the file") +
                                 " has only percussion notes (channel 10)");
    }
    return Fail(failure, track + " has no notes");
}

constexpr std::size_t kNoNote = std::numeric_limits<std::size_t>::max();

// A stretch of the tune as it is reduced: one note, or silence, from start to end in
// microseconds.
struct Stretch {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    int key = kSilence;
    // The note is struck at the stretch's start, rather than sounding on from before it.
    bool onset = false;
    // The note on top at the stretch's end (kNoNote for silence), and the voice that plays it:
    // its track and channel.
    std::size_t note = kNoNote;
    std::uint32_t voice = 0;
};

// A run of one pitch before it is cut into entries of at most 255 units.
struct Piece {
    std::uint8_t pitch = 0;
    std::uint64_t units = 0;
};

// Moves a key by `shift` semitones and then by octaves into the range of pitches; answers the
// pitch code and whether octaves were needed.
std::uint8_t PitchOf(int key, int shift, bool& folded) noexcept {
    int pitch = key + midi::kPitchToNote + shift;
    folded = pitch < kLowestPitch || pitch > kHighestPitch;
    while (pitch < kLowestPitch) {
        pitch += 12;
    }
    while (pitch > kHighestPitch) {
        pitch -= 12;
    }
    return static_cast<std::uint8_t>(pitch);
}

// The whole octaves to move the notes by so that the most of them fit; no move where all fit,
// the smaller move where two fit as many, and up rather than down.
int OctaveShift(const std::vector<int>& keys, std::size_t& fitting) {
    int best = 0;
    fitting = 0;
    for (const int octaves : {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8}) {
        const auto count =
            static_cast<std::size_t>(std::count_if(keys.begin(), keys.end(), [&](int key) {
                return key + 12 * octaves >= kLowestKey && key + 12 * octaves <= kHighestKey;
            }));
        if (count > fitting) {
            fitting = count;
            best = octaves * 12;
        }
    }
    return best;
}

class Reduction {
public:
    Reduction(const Score& score, const MidiOptions& options, MidiReport& report,
              ReadFailure& failure)
        : score_(score), options_(options), report_(report), failure_(failure) {}

    bool Reduce(std::vector<Piece>& pieces) {
        const midi::TempoMap tempoMap(score_);
        std::vector<Stretch> notes;
        for (const ScoreNote& note : score_.notes) {
            if (!Chosen(note, options_)) {
                continue;
            }
            const std::uint64_t start = tempoMap.Microseconds(note.start);
            const std::uint64_t end = tempoMap.Microseconds(note.end);
            if (end > start) {
                notes.push_back({start, end, note.key, true, kNoNote,
                                 std::uint32_t{note.track} * 16 + note.channel});
            }
        }
        if (notes.empty()) {
            return Fail(failure_, "the notes taken all last no time");
        }
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
        GatherChords(notes);
        std::vector<Stretch> stretches = Skyline(notes);
        if (!CutAtStart(stretches)) {
            return false;
        }
        tuneStart_ = stretches.front().start;
        report_.leadInMs = tuneStart_ / 1000;
        CutAtSeconds(stretches);
        report_.fileLengthMs = (stretches.back().end - tuneStart_) / 1000;
        if (!DropFragments(stretches)) {
            return Fail(failure_, "the notes taken are all shorter than 8 ms");
        }
        JoinStretches(stretches);
        const std::vector<std::uint8_t> pitches = Pitches(stretches);
        TimeIntoPieces(stretches, pitches, pieces);
        return true;
    }

private:
    // Every note of a chord starts with its first note. A chord's notes start close together
    // while the notes before them sound: a quick melody of short notes is no chord.
    static void GatherChords(std::vector<Stretch>& notes) {
        for (std::size_t first = 0; first < notes.size();) {
            const std::uint64_t chordStart = notes[first].start;
            std::uint64_t chordEnd = notes[first].end;
            std::size_t next = first + 1;
            for (; next < notes.size() && notes[next].start - chordStart <= kChordMicroseconds &&
                   notes[next].start < chordEnd;
                 ++next) {
                chordEnd = std::max(chordEnd, notes[next].end);
                notes[next].start = chordStart;
            }
            first = next;
        }
    }

    // The highest note sounding at every moment from the first note on to the end of the last,
    // silence where none sounds, one stretch for each run of one note on top, however the notes
    // below it come and go. Of two sounding notes of one key the later struck is heard; struck
    // by another voice while the first sounds on, it continues the first as one note, as only a
    // voice striking its own note again is heard as a new note.
    static std::vector<Stretch> Skyline(std::vector<Stretch>& notes) {
        for (std::size_t i = 0; i < notes.size(); ++i) {
            notes[i].note = i;
        }
        std::vector<std::size_t> byEnd(notes.size());
        for (std::size_t i = 0; i < byEnd.size(); ++i) {
            byEnd[i] = i;
        }
        std::stable_sort(byEnd.begin(), byEnd.end(),
                         [&](std::size_t a, std::size_t b) { return notes[a].end < notes[b].end; });
        using Sounding = std::tuple<int, std::uint64_t, std::size_t>;  // key, start, note
        std::set<Sounding> sounding;
        std::vector<Stretch> stretches;
        constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
        std::size_t started = 0;
        std::size_t ended = 0;
        std::uint64_t now = notes.front().start;
        for (;;) {
            for (; ended < byEnd.size() && notes[byEnd[ended]].end <= now; ++ended) {
                const Stretch& note = notes[byEnd[ended]];
                sounding.erase({note.key, note.start, byEnd[ended]});
            }
            for (; started < notes.size() && notes[started].start == now; ++started) {
                sounding.insert({notes[started].key, notes[started].start, started});
            }
            const std::uint64_t next =
                std::min(started < notes.size() ? notes[started].start : kNever,
                         ended < byEnd.size() ? notes[byEnd[ended]].end : kNever);
            if (next == kNever) {
                return stretches;
            }
            if (sounding.empty()) {
                Extend(stretches, {now, next, kSilence, false}, false);
            } else {
                const auto& [key, start, note] = *sounding.rbegin();
                const Stretch& top = notes[note];
                Stretch stretch{now, next, key, start == now, note, top.voice};
                Extend(stretches, stretch,
                       !stretch.onset || StruckByAnotherVoice(notes, sounding, note));
            }
            now = next;
        }
    }

    // Whether the note struck on top strikes a key that sounds already, by another voice only:
    // then the key goes on as one note. A voice striking a key of its own again is heard anew.
    template <typename Sounding>
    static bool StruckByAnotherVoice(const std::vector<Stretch>& notes, const Sounding& sounding,
                                     std::size_t struck) {
        const Stretch& top = notes[struck];
        bool another = false;
        for (auto it = sounding.lower_bound({top.key, 0, 0});
             it != sounding.end() && std::get<0>(*it) == top.key; ++it) {
            const std::size_t other = std::get<2>(*it);
            if (other != struck) {
                if (notes[other].voice == top.voice) {
                    return false;
                }
                another = true;
            }
        }
        return another;
    }

    // The next stretch of the skyline: the run of the note or silence before it goes on when it
    // is the same key and `continues` (a note sounding on), or the same note, or silence.
    static void Extend(std::vector<Stretch>& stretches, const Stretch& stretch, bool continues) {
        if (!stretches.empty() && stretches.back().key == stretch.key &&
            (stretch.key == kSilence || continues || stretches.back().note == stretch.note)) {
            stretches.back().end = stretch.end;
            stretches.back().note = stretch.note;
            stretches.back().voice = stretch.voice;
            return;
        }
        stretches.push_back(stretch);
    }

    // With a start asked for, the tune from that time of the file on: a note sounding then is
    // taken from there, and the silence before the next note is left out as a lead-in is.
    bool CutAtStart(std::vector<Stretch>& stretches) {
        if (!options_.start) {
            return true;
        }
        const std::uint64_t limit = std::uint64_t{*options_.start} * 1000000;
        const auto first = std::find_if(stretches.begin(), stretches.end(), [&](const Stretch& s) {
            return s.end > limit && s.key != kSilence;
        });
        if (first == stretches.end()) {
            return Fail(failure_, "the notes taken end at " + Seconds(stretches.back().end / 1000) +
                                      ", before the start asked for, " +
                                      std::to_string(*options_.start) + " s");
        }
        stretches.erase(stretches.begin(), first);
        stretches.front().start = std::max(stretches.front().start, limit);
        return true;
    }

    void CutAtSeconds(std::vector<Stretch>& stretches) const {
        if (!options_.seconds) {
            return;
        }
        const std::uint64_t limit = tuneStart_ + std::uint64_t{*options_.seconds} * 1000000;
        while (stretches.back().start >= limit || stretches.back().key == kSilence) {
            stretches.pop_back();
        }
        stretches.back().end = std::min(stretches.back().end, limit);
    }

    // Notes and silences shorter than a unit vanish; their time goes to the next stretch (to the
    // one before at the end). Answers false when nothing is left.
    static bool DropFragments(std::vector<Stretch>& stretches) {
        std::vector<Stretch> kept;
        std::optional<std::uint64_t> carried;
        for (Stretch stretch : stretches) {
            if (stretch.end - stretch.start < kUnitMicroseconds) {
                carried = carried.value_or(stretch.start);
                continue;
            }
            if (carried) {
                stretch.start = *carried;
                carried.reset();
            }
            kept.push_back(stretch);
        }
        if (kept.empty()) {
            return false;
        }
        kept.back().end = stretches.back().end;
        stretches = std::move(kept);
        return true;
    }

    // One note sounding on, or silence on, is one stretch; a note struck again is another.
    static void JoinStretches(std::vector<Stretch>& stretches) {
        std::vector<Stretch> joined;
        for (const Stretch& stretch : stretches) {
            if (!joined.empty() && joined.back().key == stretch.key &&
                (stretch.key == kSilence || !stretch.onset)) {
                joined.back().end = stretch.end;
            } else {
                joined.push_back(stretch);
            }
        }
        stretches = std::move(joined);
    }

    std::vector<std::uint8_t> Pitches(const std::vector<Stretch>& stretches) {
        std::vector<int> keys;
        for (const Stretch& stretch : stretches) {
            if (stretch.key != kSilence) {
                keys.push_back(stretch.key);
            }
        }
        std::size_t fitting = 0;
        report_.shift = options_.transpose ? *options_.transpose : OctaveShift(keys, fitting);
        if (!options_.transpose && report_.shift != 0) {
            const int octaves = report_.shift / 12;
            report_.warnings.push_back(
                std::string("the tune is moved ") + (octaves > 0 ? "up " : "down ") +
                Count(static_cast<std::size_t>(std::abs(octaves)), "octave", "octaves") +
                ", so that " +
                (fitting == keys.size() ? "all its " : std::to_string(fitting) + " of its ") +
                Count(keys.size(), "note", "notes") + " fit f4 to d8");
        }
        std::vector<std::uint8_t> pitches;
        for (const Stretch& stretch : stretches) {
            bool folded = false;
            pitches.push_back(stretch.key == kSilence
                                  ? kPausePitch
                                  : PitchOf(stretch.key, report_.shift, folded));
            report_.foldedNotes += folded ? 1 : 0;
        }
        if (report_.foldedNotes > 0) {
            report_.warnings.push_back(Count(report_.foldedNotes, "note", "notes") +
                                       " outside f4 to d8 moved by octaves into it");
        }
        return pitches;
    }

    // Rounds every stretch's end to a unit, so that rounding errors never add up; then parts two
    // notes of one pitch in a row by a pause of one unit, taken from the first where it can
    // spare it, so that they are heard as two.
    void TimeIntoPieces(const std::vector<Stretch>& stretches,
                        const std::vector<std::uint8_t>& pitches, std::vector<Piece>& pieces) {
        std::uint64_t previousEnd = 0;
        std::uint64_t owed = 0;  // units added for a pause that no note could spare
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            const std::uint64_t end =
                (stretches[i].end - tuneStart_ + kUnitMicroseconds / 2) / kUnitMicroseconds;
            Piece piece{pitches[i], end - previousEnd};
            previousEnd = end;
            if (owed > 0 && piece.units > 1) {
                const std::uint64_t paid = std::min(owed, piece.units - 1);
                piece.units -= paid;
                owed -= paid;
            }
            if (piece.pitch != kPausePitch && !pieces.empty() &&
                pieces.back().pitch == piece.pitch) {
                if (pieces.back().units > 1) {
                    --pieces.back().units;
                } else if (piece.units > 1) {
                    --piece.units;
                } else {
                    ++owed;
                }
                pieces.push_back({kPausePitch, 1});
            }
            pieces.push_back(piece);
        }
        // A unit still owed at the end comes from the last entries that can spare one.
        for (std::size_t i = pieces.size(); i > 0 && owed > 0; --i) {
            const std::uint64_t paid = std::min(owed, pieces[i - 1].units - 1);
            pieces[i - 1].units -= paid;
            owed -= paid;
        }
    }

    const Score& score_;
    const MidiOptions& options_;
    MidiReport& report_;
    ReadFailure& failure_;
    std::uint64_t tuneStart_ = 0;
};

// Whether the file is as WriteMidi leaves it: our mark, one track, its division and tempo, and
// one note at a time, each inside the range of pitches. Then its entries are taken as they are.
bool AsWritten(const Score& score) {
    if (!score.ownMark || score.type != 0 || score.trackCount != 1 ||
        score.ticksPerQuarter != midi::kOwnDivision) {
        return false;
    }
    for (const midi::TempoChange& change : score.tempos) {
        if (change.microsecondsPerQuarter != midi::kOwnTempo) {
            return false;
        }
    }
    std::uint64_t previousEnd = 0;
    for (const ScoreNote& note : score.notes) {
        if (note.start < previousEnd || note.end == note.start || note.key < kLowestKey ||
            note.key > kHighestKey) {
            return false;
        }
        previousEnd = note.end;
    }
    return true;
}

// The entries of a file as WriteMidi leaves it: every note, every silence between notes and
// after the last, each cut where an entry mark stands; one tick is one unit.
void TakeEntries(const Score& score, std::vector<Piece>& pieces) {
    std::uint64_t now = 0;
    std::size_t next = 0;
    std::size_t mark = 0;
    while (now < score.endTick) {
        int key = kSilence;
        std::uint64_t until = next < score.notes.size() ? score.notes[next].start : score.endTick;
        if (next < score.notes.size() && score.notes[next].start == now) {
            key = score.notes[next].key;
            until = score.notes[next++].end;
        }
        const auto pitch =
            static_cast<std::uint8_t>(key == kSilence ? kPausePitch : key + midi::kPitchToNote);
        for (; mark < score.entryMarks.size() && score.entryMarks[mark] < until; ++mark) {
            if (score.entryMarks[mark] > now) {
                pieces.push_back({pitch, score.entryMarks[mark] - now});
                now = score.entryMarks[mark];
            }
        }
        pieces.push_back({pitch, until - now});
        now = until;
    }
}

// With --transpose on an exact file: the same move and folding as for any file.
void Transpose(std::vector<Piece>& pieces, int shift, MidiReport& report) {
    report.shift = shift;
    for (Piece& piece : pieces) {
        if (piece.pitch != kPausePitch) {
            bool folded = false;
            piece.pitch = PitchOf(piece.pitch - midi::kPitchToNote, shift, folded);
            report.foldedNotes += folded ? 1 : 0;
        }
    }
    if (report.foldedNotes > 0) {
        report.warnings.push_back(Count(report.foldedNotes, "note", "notes") +
                                  " outside f4 to d8 moved by octaves into it");
    }
}

// Leaves out the first `units` of the pieces, and the pauses after them: the tune from a start
// asked for. Answers false when no note is left.
bool CutPiecesBefore(std::vector<Piece>& pieces, std::uint64_t units) {
    std::size_t first = 0;
    for (; first < pieces.size() && units > 0; ++first) {
        if (pieces[first].units > units) {
            pieces[first].units -= units;
            break;
        }
        units -= pieces[first].units;
    }
    while (first < pieces.size() && pieces[first].pitch == kPausePitch) {
        ++first;
    }
    pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(first));
    return !pieces.empty();
}

void CutPiecesAt(std::vector<Piece>& pieces, std::uint64_t units) {
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].units >= units - at) {
            pieces[i].units = units - at;
            pieces.resize(i + 1);
            return;
        }
        at += pieces[i].units;
    }
}

// Cuts runs longer than 255 units into entries of one pitch; stops after the last entry that
// fits the table.
void Fill(const std::vector<Piece>& pieces, Tune& tune, MidiReport& report) {
    tune.notes.Clear();
    std::uint64_t units = 0;
    std::uint64_t allUnits = 0;
    for (const Piece& piece : pieces) {
        allUnits += piece.units;
    }
    for (const Piece& piece : pieces) {
        for (std::uint64_t left = piece.units; left > 0 && !report.cutAtEntries;) {
            const std::uint64_t duration = std::min(left, kLongestDuration);
            if (!tune.notes.Append({piece.pitch, static_cast<std::uint8_t>(duration)})) {
                report.cutAtEntries = true;
                break;
            }
            left -= duration;
            units += duration;
        }
    }
    report.tuneLengthMs = units * kUnitMs;
    if (report.cutAtEntries) {
        report.warnings.push_back("the tune is longer than the " + std::to_string(kMaxNoteEntries) +
                                  " notes and pauses an RE file holds: it is cut after " +
                                  Seconds(report.tuneLengthMs) + " of " +
                                  Seconds(allUnits * kUnitMs));
    }
}

void NameTune(const Score& score, const MidiOptions& options, Tune& tune) {
    const std::optional<std::string>& firstName =
        score.trackNames.empty() ? std::nullopt : score.trackNames.front();
    // A name of any bytes comes back from our own file as it went in, unless it was renamed.
    if (score.ownMark && firstName && *firstName == score.ownMark->name &&
        firstName->size() <= kMaxNameLength) {
        tune.name = score.ownMark->name;
        tune.code = score.ownMark->code;
        return;
    }
    // A name that says nothing of the song gives way to the file's, except in a file of ours.
    const bool generic = firstName && !score.ownMark && GenericTrackName(*firstName);
    const std::string_view name = firstName && !generic ? std::string_view(*firstName) : "";
    TitleTune(tune, AsciiLetters(name.substr(0, kLongestTrackName)));
    if (tune.name.empty()) {
        TitleTune(tune, AsciiLetters(options.fallbackTitle));
    }
}

// By default, of a file not ours, the part that carries the tune; every part but the percussion
// where none stands out, or when a track, a channel or every part is asked for.
std::optional<MidiPart> MelodyPart(const Score& score, const MidiOptions& options,
                                   MidiReport& report) {
    if (score.ownMark || options.track || options.channel || options.allParts) {
        return std::nullopt;
    }
    const MidiPartChoice choice = midi::ChoosePart(score);
    if (!choice.chosen) {
        return std::nullopt;
    }
    const MidiPart& part = choice.parts[*choice.chosen];
    const bool leavesOut =
        std::any_of(choice.parts.begin(), choice.parts.end(),
                    [&](const MidiPart& other) { return !other.percussion && &other != &part; });
    if (leavesOut) {
        report.warnings.push_back(PartTakenWarning(part));
    }
    return part;
}

}  // namespace

bool LooksLikeMidi(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= midi::kHeaderChunkBytes &&
           std::equal(midi::kHeaderId.begin(), midi::kHeaderId.end(), bytes.begin()) &&
           bytes[4] == 0 && bytes[5] == 0 && bytes[6] == 0 && bytes[7] == midi::kHeaderLength &&
           bytes[8] == 0 && bytes[9] <= 2;
}

bool ReadMidi(std::span<const std::uint8_t> bytes, const MidiOptions& options, Tune& tune,
              MidiReport& report, ReadFailure& failure) {
    report = MidiReport{};
    tune.notes.Clear();
    Score score;
    if (!midi::ParseScore(bytes, score, failure) || !CheckOptions(options, score, failure)) {
        return false;
    }
    const auto chosen = [&](const ScoreNote& note) { return Chosen(note, options); };
    std::vector<Piece> pieces;
    // A tune of ours may have no notes at all: pauses only, or no entries.
    report.exact = std::all_of(score.notes.begin(), score.notes.end(), chosen) && AsWritten(score);
    if (!report.exact && std::none_of(score.notes.begin(), score.notes.end(), chosen)) {
        return FailNoNotes(score, options, failure);
    }
    if (report.exact) {
        TakeEntries(score, pieces);
        report.fileLengthMs = score.endTick * kUnitMs;
        // From 0 s the tune is whole, its pauses at the start too.
        if (options.start && *options.start > 0) {
            const std::uint64_t startUnits = std::uint64_t{*options.start} * 1000 / kUnitMs;
            if (!CutPiecesBefore(pieces, startUnits)) {
                return Fail(failure, "the tune ends at " + Seconds(report.fileLengthMs) +
                                         ", before the start asked for, " +
                                         std::to_string(*options.start) + " s");
            }
            std::uint64_t units = 0;
            for (const Piece& piece : pieces) {
                units += piece.units;
            }
            report.leadInMs = report.fileLengthMs - units * kUnitMs;
            report.fileLengthMs = units * kUnitMs;
        }
        if (options.transpose) {
            Transpose(pieces, *options.transpose, report);
        }
    } else {
        if (score.ownMark) {
            report.warnings.push_back(
                "the file carries Tunewright's mark but was changed since it was written: its "
                "notes are taken as from any MIDI file");
        }
        MidiOptions taken = options;
        report.part = MelodyPart(score, options, report);
        if (report.part) {
            taken.track = report.part->track;
            taken.channel = report.part->channel;
        }
        if (!Reduction(score, taken, report, failure).Reduce(pieces)) {
            return false;
        }
    }
    if (options.seconds) {
        CutPiecesAt(pieces, std::uint64_t{*options.seconds} * 1000 / kUnitMs);
        report.fileLengthMs =
            std::min<std::uint64_t>(report.fileLengthMs, *options.seconds * 1000ull);
    }
    Fill(pieces, tune, report);
    NameTune(score, options, tune);
    return true;
}

bool DescribeMidi(std::span<const std::uint8_t> bytes, MidiDescription& description,
                  ReadFailure& failure) {
    description = MidiDescription{};
    Score score;
    if (!midi::ParseScore(bytes, score, failure)) {
        return false;
    }
    description.type = score.type;
    description.ticksPerQuarter = score.ticksPerQuarter;
    description.ours = score.ownMark.has_value();
    description.lengthMs = midi::TempoMap(score).Microseconds(score.endTick) / 1000;
    for (std::size_t track = 0; track < score.trackCount; ++track) {
        MidiTrack& listed = description.tracks.emplace_back();
        listed.number = static_cast<int>(track + 1);
        listed.name = score.trackNames[track].value_or("");
    }
    // The notes come track by track, in file order.
    std::array<MidiChannelPart, 16> channels{};
    for (std::size_t i = 0; i < score.notes.size(); ++i) {
        const ScoreNote& note = score.notes[i];
        MidiChannelPart& part = channels[note.channel];
        part.lowest = part.notes == 0 ? note.key : std::min<int>(part.lowest, note.key);
        part.highest = std::max<int>(part.highest, note.key);
        ++part.notes;
        if (i + 1 < score.notes.size() && score.notes[i + 1].track == note.track) {
            continue;
        }
        for (std::size_t channel = 0; channel < channels.size(); ++channel) {
            if (channels[channel].notes > 0) {
                channels[channel].channel = static_cast<int>(channel + 1);
                channels[channel].percussion = channel == midi::kPercussionChannel;
                description.tracks[note.track].channels.push_back(channels[channel]);
            }
        }
        channels = {};
    }
    return true;
}

}  // namespace tunewright
