#include "rttl/rttl_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "files/byte_source.h"
#include "rttl/notation.h"
#include "rttl/rttl_reader.h"

namespace tunewright {

namespace {

// Past this tempo every note of any duration is one unit long, as at this tempo itself.
constexpr std::uint32_t kHighestTempo = kDottedUnits + 1;
// Tempos searched first; the rest only when none of these gives every entry.
constexpr std::uint32_t kUsualTempos = 1000;
// Bounds the default durations tried at one tempo: any of them gives the bytes it was picked
// for, and the others only choose the shortest text.
constexpr std::uint32_t kMaxCandidates = 64;

// The duration byte that reading gives a note of duration `duration` at `tempo`. Tempo and
// duration stay small enough here that their product never wraps.
std::uint8_t DurationByte(std::uint32_t tempo, std::uint32_t duration, bool dotted) {
    const std::uint32_t quotient = (dotted ? kDottedUnits : kPlainUnits) / (tempo * duration);
    const auto byte = static_cast<std::uint8_t>(quotient & 0xFF);
    return byte == 0 ? 1 : byte;
}

std::size_t Digits(std::uint32_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Default durations from `lowest` to `highest`.
struct DefaultRange {
    std::uint32_t lowest;
    std::uint32_t highest;
};

// The defaults that lie in both lists of ranges.
std::vector<DefaultRange> Intersect(const std::vector<DefaultRange>& a,
                                    const std::vector<DefaultRange>& b) {
    std::vector<DefaultRange> both;
    for (const DefaultRange& x : a) {
        for (const DefaultRange& y : b) {
            const DefaultRange common{std::max(x.lowest, y.lowest), std::min(x.highest, y.highest)};
            if (common.lowest <= common.highest) {
                both.push_back(common);
            }
        }
    }
    return both;
}

// How one duration byte is written at a given tempo and default duration.
struct Spelling {
    std::uint32_t prefix = 0;  // 0: none, the default duration
    bool dotted = false;
    std::size_t Length() const { return (prefix == 0 ? 0 : Digits(prefix)) + (dotted ? 1 : 0); }
};

// The duration bytes of the notes to write, counted.
struct DurationCounts {
    std::array<std::size_t, 256> count{};
    std::vector<std::uint8_t> distinct;  // most common first

    explicit DurationCounts(std::span<const NoteEntry> notes) {
        for (const NoteEntry& note : notes) {
            if (count[note.duration]++ == 0) {
                distinct.push_back(note.duration);
            }
        }
        std::stable_sort(distinct.begin(), distinct.end(),
                         [this](std::uint8_t a, std::uint8_t b) { return count[a] > count[b]; });
    }
};

// One tempo and default duration, and how well they write the durations.
struct Choice {
    std::uint32_t tempo = 120;
    std::uint32_t defaultDuration = 4;
    std::size_t differing = SIZE_MAX;  // notes whose byte they cannot give
    std::size_t length = SIZE_MAX;     // characters their durations take in the text

    bool BetterThan(const Choice& other) const {
        if (differing != other.differing) {
            return differing < other.differing;
        }
        if (length != other.length) {
            return length < other.length;
        }
        // Of two equally short texts, the one nearer the usual tempo of 120 reads better.
        return std::labs(static_cast<long>(tempo) - 120) <
               std::labs(static_cast<long>(other.tempo) - 120);
    }
};

// The duration bytes at one tempo: the shortest standard spelling of each, and those of a
// default duration.
class TempoTable {
public:
    explicit TempoTable(std::uint32_t tempo) : tempo_(tempo) {
        // Shortest spellings first, so that the first one found for a byte is the one to use.
        static constexpr Spelling kByLength[] = {
            {1, false}, {2, false}, {4, false}, {8, false}, {16, false}, {32, false},
            {1, true},  {2, true},  {4, true},  {8, true},  {16, true},  {32, true},
        };
        for (std::size_t i = 0; i < spellings_.size(); ++i) {
            const Spelling& spelling = kByLength[i];
            spellings_[i] = {DurationByte(tempo, spelling.prefix, spelling.dotted), spelling};
        }
    }

    // The shortest spelling of `byte` with default duration `defaultDuration`, if there is one.
    bool Spell(std::uint8_t byte, std::uint32_t defaultDuration, Spelling& spelling) const {
        if (DurationByte(tempo_, defaultDuration, false) == byte) {
            spelling = {};
            return true;
        }
        const bool standard = StandardSpelling(byte, spelling);
        if (DurationByte(tempo_, defaultDuration, true) == byte &&
            (!standard || spelling.Length() > 1)) {
            spelling = {0, true};
            return true;
        }
        return standard;
    }

    // The spelling whose byte lies nearest `byte`, for a file that no spelling reproduces.
    Spelling Closest(std::uint8_t byte, std::uint32_t defaultDuration) const {
        Spelling closest{};
        int distance = std::abs(DurationByte(tempo_, defaultDuration, false) - byte);
        for (const auto& [other, spelling] : spellings_) {
            if (std::abs(other - byte) < distance) {
                closest = spelling;
                distance = std::abs(other - byte);
            }
        }
        return closest;
    }

    [[nodiscard]] bool Standard(std::uint8_t byte) const {
        Spelling spelling;
        return StandardSpelling(byte, spelling);
    }

    // The default durations that give `byte`, plain or dotted, as ranges: the quotient K / (T D)
    // must be `byte` plus a multiple of 256 (or 0, for the byte 1). The quotient equal to the
    // byte comes first.
    std::vector<DefaultRange> DefaultsGiving(std::uint8_t byte) const {
        std::vector<DefaultRange> ranges;
        for (const std::uint32_t units : {kPlainUnits, kDottedUnits}) {
            for (std::uint32_t quotient = byte; quotient <= units / tempo_; quotient += 256) {
                const std::uint32_t lowest = units / (tempo_ * (quotient + 1)) + 1;
                const std::uint32_t highest = units / (tempo_ * quotient);
                if (lowest <= highest) {
                    ranges.push_back({lowest, highest});
                }
            }
            if (byte == 1) {
                ranges.push_back({units / tempo_ + 1, units / tempo_ + 1});  // a quotient of 0
            }
        }
        return ranges;
    }

    [[nodiscard]] std::uint32_t Tempo() const { return tempo_; }

    // The shortest standard spelling of `byte`, without a default, if there is one.
    bool StandardSpelling(std::uint8_t byte, Spelling& spelling) const {
        for (const auto& [standardByte, standard] : spellings_) {
            if (standardByte == byte) {
                spelling = standard;
                return true;
            }
        }
        return false;
    }

private:
    std::uint32_t tempo_;
    // Every standard duration, plain and dotted, with the byte it gives at this tempo.
    std::array<std::pair<std::uint8_t, Spelling>, 2 * kStandardDurations.size()> spellings_{};
};

// The durations' spellings at one tempo without a default, from which the cost of any default
// follows at once: a default only changes the spelling of the two bytes it gives.
class TempoCosts {
public:
    TempoCosts(const TempoTable& table, const DurationCounts& counts)
        : table_(table), counts_(counts) {
        for (const std::uint8_t byte : counts.distinct) {
            Spelling spelling;
            if (table.StandardSpelling(byte, spelling)) {
                length_[byte] = spelling.Length();
                baseLength_ += spelling.Length() * counts.count[byte];
            } else {
                length_[byte] = kUnspelled;
                baseDiffering_ += counts.count[byte];
                unspelled_.push_back(byte);
            }
        }
    }

    [[nodiscard]] const std::vector<std::uint8_t>& Unspelled() const { return unspelled_; }

    Choice With(std::uint32_t defaultDuration) const {
        const std::uint32_t tempo = table_.Tempo();
        Choice choice{tempo, defaultDuration, baseDiffering_,
                      baseLength_ + Digits(tempo) + Digits(defaultDuration)};
        const std::uint8_t plain = DurationByte(tempo, defaultDuration, false);
        const std::uint8_t dotted = DurationByte(tempo, defaultDuration, true);
        Respell(choice, plain, 0);
        if (dotted != plain) {
            Respell(choice, dotted, 1);
        }
        return choice;
    }

private:
    static constexpr std::size_t kUnspelled = SIZE_MAX;

    // `byte` spelled in `length` characters by the default, when that is shorter.
    void Respell(Choice& choice, std::uint8_t byte, std::size_t length) const {
        const std::size_t count = counts_.count[byte];
        if (count == 0) {
            return;
        }
        if (length_[byte] == kUnspelled) {
            choice.differing -= count;
            choice.length += length * count;
        } else if (length < length_[byte]) {
            choice.length -= (length_[byte] - length) * count;
        }
    }

    const TempoTable& table_;
    const DurationCounts& counts_;
    std::array<std::size_t, 256> length_{};  // meaningful for the bytes of the tune only
    std::size_t baseLength_ = 0;
    std::size_t baseDiffering_ = 0;
    std::vector<std::uint8_t> unspelled_;
};

// The best default duration at one tempo. With `exactOnly`, tempos at which more than two
// duration bytes have no standard spelling are passed over at once: a default gives two at most.
void TryTempo(std::uint32_t tempo, const DurationCounts& counts, bool exactOnly, Choice& best) {
    const TempoTable table(tempo);
    if (exactOnly) {
        std::size_t unspelled = 0;
        for (const std::uint8_t byte : counts.distinct) {
            if (!table.Standard(byte) && ++unspelled > 2) {
                return;
            }
        }
    }
    const TempoCosts costs(table, counts);
    const std::vector<std::uint8_t>& unspelled = costs.Unspelled();
    if (unspelled.empty()) {
        // The usual defaults first: of two equally short texts the first one found stays.
        for (const std::uint32_t defaultDuration : {4u, 8u, 2u, 16u, 1u, 32u}) {
            const Choice choice = costs.With(defaultDuration);
            if (choice.BetterThan(best)) {
                best = choice;
            }
        }
        return;
    }
    // A default that gives every byte without a spelling lies in the ranges of each; without
    // one, the most common byte matters most.
    std::vector<DefaultRange> ranges = table.DefaultsGiving(unspelled.front());
    if (unspelled.size() == 2) {
        ranges = Intersect(ranges, table.DefaultsGiving(unspelled.back()));
    }
    std::uint32_t tried = 0;
    for (const DefaultRange& range : ranges) {
        for (std::uint32_t d = range.lowest; d <= range.highest && tried < kMaxCandidates;
             ++d, ++tried) {
            const Choice choice = costs.With(d);
            if (choice.BetterThan(best)) {
                best = choice;
            }
        }
    }
}

Choice ChooseTempo(std::span<const NoteEntry> notes) {
    const DurationCounts counts(notes);
    Choice best;
    for (std::uint32_t tempo = 1; tempo <= kHighestTempo; ++tempo) {
        TryTempo(tempo, counts, true, best);
        if (tempo == kUsualTempos && best.differing == 0) {
            return best;
        }
    }
    if (best.differing != 0) {
        // No tempo gives every entry: the closest tune is looked for among the usual tempos.
        for (std::uint32_t tempo = 1; tempo <= kUsualTempos; ++tempo) {
            TryTempo(tempo, counts, false, best);
        }
    }
    return best;
}

bool IsTitleByte(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte >= 0x20 && byte <= 0x7F && byte != ':';
}

// The code that the title `title` gives.
std::array<std::uint8_t, kCodeLength> CodeOf(const std::string& title) {
    std::array<std::uint8_t, kCodeLength> code{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < kCodeLength && i < title.size(); ++i) {
        code[i] = static_cast<std::uint8_t>(title[i]) & 0xDF;
    }
    return code;
}

void AppendNote(std::string& text, const NoteEntry& note, const Spelling& spelling,
                std::int32_t defaultOctave) {
    if (spelling.prefix != 0) {
        text += std::to_string(spelling.prefix);
    }
    if (note.pitch == kPausePitch) {
        text += kPauseLetter;
    } else {
        const NoteName& name = kNoteNames[static_cast<std::size_t>(SemitoneOfPitch(note.pitch))];
        text += name.letter;
        if (name.sharp) {
            text += '#';
        }
        if (spelling.dotted) {
            text += '.';
        }
        if (const std::int32_t octave = OctaveOfPitch(note.pitch); octave != defaultOctave) {
            text += static_cast<char>('0' + octave);
        }
        return;
    }
    if (spelling.dotted) {
        text += '.';
    }
}

std::size_t CountDifferences(const std::string& text, std::span<const NoteEntry> expected) {
    auto tune = std::make_unique<Tune>();
    MemorySource source({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    ReadFailure failure;
    if (!ReadRttl(source, *tune, failure)) {
        return expected.size();
    }
    std::span<const NoteEntry> read = tune->notes.Entries();
    const std::size_t common = std::min(read.size(), expected.size());
    std::size_t differing = std::max(read.size(), expected.size()) - common;
    for (std::size_t i = 0; i < common; ++i) {
        differing += read[i] == expected[i] ? 0 : 1;
    }
    return differing;
}

}  // namespace

RttlLine WriteRttl(const Tune& tune, bool pauseAdded) {
    std::span<const NoteEntry> stream = tune.notes.Entries();
    if (pauseAdded && !stream.empty()) {
        stream = stream.first(stream.size() - 1);
    }

    // The notes to write: the stream without the one-unit pauses that reading puts between two
    // equal notes.
    std::vector<NoteEntry> notes;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const bool separator = stream[i] == NoteEntry{kPausePitch, 1} && i > 0 &&
                               i + 1 < stream.size() && stream[i - 1].pitch != kPausePitch &&
                               stream[i - 1].pitch == stream[i + 1].pitch;
        if (!separator) {
            notes.push_back(stream[i]);
        }
    }

    // A file that no converter wrote may hold two equal notes with no pause between them.
    // Reading puts one there, so its text could read into more entries than a tune may hold:
    // the closest tune that reads is then cut short at the end.
    std::size_t entries = pauseAdded ? 1 : 0;
    std::size_t fitting = 0;
    for (; fitting < notes.size(); ++fitting) {
        const bool split = fitting > 0 && notes[fitting].pitch != kPausePitch &&
                           notes[fitting - 1].pitch == notes[fitting].pitch;
        entries += split ? 2 : 1;
        if (entries > kMaxNoteEntries) {
            break;
        }
    }
    notes.resize(fitting);

    const Choice choice = ChooseTempo(notes);
    const TempoTable table(choice.tempo);

    std::array<std::size_t, 16> octaves{};
    for (const NoteEntry& note : notes) {
        if (note.pitch != kPausePitch) {
            ++octaves[static_cast<std::size_t>(OctaveOfPitch(note.pitch))];
        }
    }
    std::int32_t defaultOctave = 5;
    for (std::int32_t octave = kLowestOctave; octave <= kHighestOctave; ++octave) {
        if (octaves[static_cast<std::size_t>(octave)] >
            octaves[static_cast<std::size_t>(defaultOctave)]) {
            defaultOctave = octave;
        }
    }

    RttlLine line;
    std::string title;
    for (const char c : tune.name) {
        if (IsTitleByte(c)) {
            title += c;
        }
    }
    line.titleDiffers = title != tune.name || CodeOf(title) != tune.code;

    std::string& text = line.text;
    text = title + ":d=" + std::to_string(choice.defaultDuration) +
           ",o=" + std::to_string(defaultOctave) + ",b=" + std::to_string(choice.tempo) + ":";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        Spelling spelling;
        if (!table.Spell(notes[i].duration, choice.defaultDuration, spelling)) {
            spelling = table.Closest(notes[i].duration, choice.defaultDuration);
        }
        if (i > 0) {
            text += ',';
        }
        AppendNote(text, notes[i], spelling, defaultOctave);
    }
    if (pauseAdded) {
        // The writer leaves a tune's last pause out: this one stands for the pause it dropped.
        text += notes.empty() ? "p" : ",p";
    }
    text += '\n';

    std::vector<NoteEntry> expected(stream.begin(), stream.end());
    if (pauseAdded) {
        expected.push_back(
            {kPausePitch, DurationByte(choice.tempo, choice.defaultDuration, false)});
    }
    line.differingEntries = CountDifferences(text, expected);
    return line;
}

}  // namespace tunewright
