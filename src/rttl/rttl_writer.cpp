#include "rttl/rttl_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "files/byte_source.h"
#include "rttl/notation.h"
#include "rttl/rttl_reader.h"
#include "tune/note_values.h"

namespace tunewright {

namespace {

// Past this tempo every note of any duration is one unit long, as at this tempo itself.
constexpr std::uint32_t kHighestTempo = kDottedUnits + 1;
// Tempos searched first; the rest only when none of these gives every entry.
constexpr std::uint32_t kUsualTempos = 1000;
// Bounds the default durations tried at one tempo: any of them gives the bytes it was picked
// for, and the others only choose the shortest text.
constexpr std::uint32_t kMaxCandidates = 64;

bool IsStandardDuration(std::uint32_t duration) {
    return std::find(kStandardDurations.begin(), kStandardDurations.end(), duration) !=
           kStandardDurations.end();
}

bool IsStandardTempo(std::uint32_t tempo) {
    return std::binary_search(kStandardTempos.begin(), kStandardTempos.end(), tempo);
}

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

// Values (tempos or default durations) from `lowest` to `highest`.
struct Range {
    std::uint32_t lowest;
    std::uint32_t highest;
};

// The values that lie in both lists of ranges.
std::vector<Range> Intersect(const std::vector<Range>& a, const std::vector<Range>& b) {
    std::vector<Range> both;
    for (const Range& x : a) {
        for (const Range& y : b) {
            const Range common{std::max(x.lowest, y.lowest), std::min(x.highest, y.highest)};
            if (common.lowest <= common.highest) {
                both.push_back(common);
            }
        }
    }
    return both;
}

// The same values, each once, in rising order.
std::vector<Range> Merge(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.lowest < b.lowest; });
    std::vector<Range> merged;
    for (const Range& range : ranges) {
        if (!merged.empty() && range.lowest <= merged.back().highest + 1) {
            merged.back().highest = std::max(merged.back().highest, range.highest);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// How one duration byte is written at a given tempo and default duration.
struct Spelling {
    std::uint32_t prefix = 0;  // 0: none, the default duration
    bool dotted = false;
    std::size_t Length() const { return (prefix == 0 ? 0 : Digits(prefix)) + (dotted ? 1 : 0); }
};

// What makes the notes of a text harder to read, the first most: dotted notes, notes with a
// duration of their own, then characters.
struct Quality {
    std::size_t dots = 0;
    std::size_t explicitDurations = 0;
    std::size_t characters = 0;

    static Quality Of(const Spelling& spelling, std::size_t notes) {
        return {spelling.dotted ? notes : 0, spelling.prefix != 0 ? notes : 0,
                spelling.Length() * notes};
    }
    Quality& operator+=(const Quality& other) {
        dots += other.dots;
        explicitDurations += other.explicitDurations;
        characters += other.characters;
        return *this;
    }
    Quality& operator-=(const Quality& other) {
        dots -= other.dots;
        explicitDurations -= other.explicitDurations;
        characters -= other.characters;
        return *this;
    }
    friend auto operator<=>(const Quality&, const Quality&) = default;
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

// Of equal texts, the usual defaults first.
int DefaultRank(std::uint32_t defaultDuration) {
    constexpr std::array<std::uint32_t, 6> kUsual = {4, 8, 2, 16, 1, 32};
    return static_cast<int>(std::find(kUsual.begin(), kUsual.end(), defaultDuration) -
                            kUsual.begin());
}

// One tempo and default duration, and how well they write the durations.
struct Choice {
    std::uint32_t tempo = 120;
    std::uint32_t defaultDuration = 4;
    std::size_t differing = SIZE_MAX;  // notes whose byte they cannot give
    Quality quality;

    // Exact first, then what every player reads: standard durations, then a standard tempo.
    // Among those, the text a person would write: few dots, few explicit durations, a usual
    // tempo, and the shortest text.
    auto Key() const {
        return std::tuple(differing, !IsStandardDuration(defaultDuration), !IsStandardTempo(tempo),
                          quality.dots, quality.explicitDurations, TempoDistance(tempo),
                          quality.characters, DefaultRank(defaultDuration), defaultDuration, tempo);
    }
    bool BetterThan(const Choice& other) const {
        // The closest tune is looked for among many choices: most differ here already.
        if (differing != other.differing) {
            return differing < other.differing;
        }
        return Key() < other.Key();
    }
};

// The best choice offered.
struct Best {
    Choice overall;

    void Offer(const Choice& choice) {
        if (choice.BetterThan(overall)) {
            overall = choice;
        }
    }
};

// The duration bytes at one tempo: the best standard spelling of each, and those of a default
// duration.
class TempoTable {
public:
    explicit TempoTable(std::uint32_t tempo) : tempo_(tempo) {
        // Plain before dotted, then shortest, so that the first spelling found for a byte is
        // the one to use.
        static constexpr Spelling kBest[] = {
            {1, false}, {2, false}, {4, false}, {8, false}, {16, false}, {32, false},
            {1, true},  {2, true},  {4, true},  {8, true},  {16, true},  {32, true},
        };
        for (std::size_t i = 0; i < spellings_.size(); ++i) {
            const Spelling& spelling = kBest[i];
            spellings_[i] = {DurationByte(tempo, spelling.prefix, spelling.dotted), spelling};
        }
    }

    // The best spelling of `byte` with default duration `defaultDuration`, if there is one:
    // the default, else a plain standard duration, else the default dotted, else a dotted one.
    bool Spell(std::uint8_t byte, std::uint32_t defaultDuration, Spelling& spelling) const {
        if (DurationByte(tempo_, defaultDuration, false) == byte) {
            spelling = {};
            return true;
        }
        const bool standard = StandardSpelling(byte, spelling);
        if (DurationByte(tempo_, defaultDuration, true) == byte && (!standard || spelling.dotted)) {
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
    std::vector<Range> DefaultsGiving(std::uint8_t byte) const {
        std::vector<Range> ranges;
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

    // The best standard spelling of `byte`, without a default, if there is one.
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

// The tempos at which `byte` is the byte of a standard duration, plain or dotted: those at
// which the quotient K / (T E) is `byte` plus a multiple of 256 (or 0, for the byte 1).
std::vector<Range> TemposGiving(std::uint8_t byte) {
    std::vector<Range> ranges;
    for (const std::uint32_t duration : kStandardDurations) {
        for (const std::uint32_t units : {kPlainUnits, kDottedUnits}) {
            for (std::uint32_t quotient = byte; quotient <= units / duration; quotient += 256) {
                const std::uint32_t lowest = units / (duration * (quotient + 1)) + 1;
                const std::uint32_t highest = units / (duration * quotient);
                if (lowest <= highest) {
                    ranges.push_back({lowest, highest});
                }
            }
            if (byte == 1) {
                ranges.push_back({units / duration + 1, kHighestTempo});
            }
        }
    }
    return Merge(std::move(ranges));
}

// The durations' spellings at one tempo without a default, from which the quality of any
// default follows at once: a default only changes the spelling of the two bytes it gives.
class TempoCosts {
public:
    TempoCosts(const TempoTable& table, const DurationCounts& counts)
        : table_(table), counts_(counts) {
        for (const std::uint8_t byte : counts.distinct) {
            Spelling spelling;
            if (table.StandardSpelling(byte, spelling)) {
                spelled_[byte] = true;
                best_[byte] = spelling;
                base_ += Quality::Of(spelling, counts.count[byte]);
            } else {
                baseDiffering_ += counts.count[byte];
                unspelled_.push_back(byte);
            }
        }
    }

    [[nodiscard]] const std::vector<std::uint8_t>& Unspelled() const { return unspelled_; }

    Choice With(std::uint32_t defaultDuration) const {
        const std::uint32_t tempo = table_.Tempo();
        Choice choice{tempo, defaultDuration, baseDiffering_, base_};
        const std::uint8_t plain = DurationByte(tempo, defaultDuration, false);
        const std::uint8_t dotted = DurationByte(tempo, defaultDuration, true);
        Respell(choice, plain, {});
        if (dotted != plain) {
            Respell(choice, dotted, {0, true});
        }
        return choice;
    }

private:
    // `byte` spelled by the default as `spelling`, when that reads better.
    void Respell(Choice& choice, std::uint8_t byte, const Spelling& spelling) const {
        const std::size_t count = counts_.count[byte];
        if (count == 0 ||
            (spelled_[byte] && Quality::Of(best_[byte], 1) <= Quality::Of(spelling, 1))) {
            return;
        }
        if (spelled_[byte]) {
            choice.quality -= Quality::Of(best_[byte], count);
        } else {
            choice.differing -= count;
        }
        choice.quality += Quality::Of(spelling, count);
    }

    const TempoTable& table_;
    const DurationCounts& counts_;
    // Meaningful for the bytes of the tune only.
    std::array<bool, 256> spelled_{};
    std::array<Spelling, 256> best_{};
    Quality base_;
    std::size_t baseDiffering_ = 0;
    std::vector<std::uint8_t> unspelled_;
};

// Every standard default duration at a tempo at which each byte has a standard spelling.
void OfferStandardDefaults(const TempoTable& table, const DurationCounts& counts, Best& best) {
    const TempoCosts costs(table, counts);
    for (const std::uint32_t defaultDuration : kStandardDurations) {
        best.Offer(costs.With(defaultDuration));
    }
}

bool Contains(const std::vector<Range>& ranges, std::uint32_t value) {
    return std::any_of(ranges.begin(), ranges.end(), [value](const Range& range) {
        return range.lowest <= value && value <= range.highest;
    });
}

// The texts whose default and notes all take standard durations. A tempo gives them when each
// byte is that of a standard duration, so the tempos are drawn from those giving the largest
// byte, which are the fewest, and checked for the others.
void OfferStandardTexts(const DurationCounts& counts, Best& best) {
    const std::vector<Range> tempos =
        counts.distinct.empty()
            ? std::vector<Range>{{1, kHighestTempo}}
            : TemposGiving(*std::max_element(counts.distinct.begin(), counts.distinct.end()));
    const auto offer = [&counts, &best](std::uint32_t tempo) {
        const TempoTable table(tempo);
        if (std::all_of(counts.distinct.begin(), counts.distinct.end(),
                        [&table](std::uint8_t byte) { return table.Standard(byte); })) {
            OfferStandardDefaults(table, counts, best);
        }
    };
    for (const std::uint32_t tempo : kStandardTempos) {
        if (Contains(tempos, tempo)) {
            offer(tempo);
        }
    }
    if (best.overall.differing == 0 && best.overall.quality.dots == 0) {
        return;  // another tempo could only do better with fewer dots
    }
    for (const Range& range : tempos) {
        for (std::uint32_t tempo = range.lowest; tempo <= range.highest; ++tempo) {
            if (!IsStandardTempo(tempo)) {
                offer(tempo);
            }
        }
    }
}

// The default durations of other lengths at one tempo that give the bytes without a standard
// spelling. Tempos at which more than two bytes have none are passed over at once: a default
// gives two at most.
void OfferOtherDefaults(std::uint32_t tempo, const DurationCounts& counts, Best& best) {
    const TempoTable table(tempo);
    std::size_t withoutSpelling = 0;
    for (const std::uint8_t byte : counts.distinct) {
        if (!table.Standard(byte) && ++withoutSpelling > 2) {
            return;
        }
    }
    const TempoCosts costs(table, counts);
    const std::vector<std::uint8_t>& unspelled = costs.Unspelled();
    // A default that gives every byte without a spelling lies in the ranges of each; without
    // one, the most common byte matters most.
    std::vector<Range> ranges = table.DefaultsGiving(unspelled.front());
    if (unspelled.size() == 2) {
        ranges = Intersect(ranges, table.DefaultsGiving(unspelled.back()));
    }
    std::uint32_t tried = 0;
    for (const Range& range : ranges) {
        for (std::uint32_t d = range.lowest; d <= range.highest && tried < kMaxCandidates;
             ++d, ++tried) {
            best.Offer(costs.With(d));
        }
    }
}

// The standard tempo and default duration whose standard durations give the most entries, and of
// those the ones nearest the others' bytes.
Best ClosestStandardText(const DurationCounts& counts) {
    Best best;
    std::uint64_t leastError = UINT64_MAX;
    for (const std::uint32_t tempo : kStandardTempos) {
        const TempoTable table(tempo);
        for (const std::uint32_t defaultDuration : kStandardDurations) {
            Choice choice{tempo, defaultDuration, 0, {}};
            std::uint64_t error = 0;
            for (const std::uint8_t byte : counts.distinct) {
                const std::size_t count = counts.count[byte];
                Spelling spelling;
                if (!table.Spell(byte, defaultDuration, spelling)) {
                    spelling = table.Closest(byte, defaultDuration);
                    const std::uint8_t written = DurationByte(
                        tempo, spelling.prefix == 0 ? defaultDuration : spelling.prefix,
                        spelling.dotted);
                    choice.differing += count;
                    error += count * static_cast<std::uint64_t>(std::abs(written - byte));
                }
                choice.quality += Quality::Of(spelling, count);
            }
            const bool nearer = choice.differing < best.overall.differing ||
                                (choice.differing == best.overall.differing && error < leastError);
            if (nearer || (choice.differing == best.overall.differing && error == leastError &&
                           choice.BetterThan(best.overall))) {
                best.overall = choice;
                leastError = error;
            }
        }
    }
    return best;
}

Best ChooseTempo(std::span<const NoteEntry> notes) {
    const DurationCounts counts(notes);
    Best best;
    OfferStandardTexts(counts, best);
    if (best.overall.differing == 0) {
        return best;
    }
    // No tempo gives every byte with standard durations alone: at some, a default of another
    // length gives the one or two bytes left.
    for (std::uint32_t tempo = 1; tempo <= kHighestTempo; ++tempo) {
        OfferOtherDefaults(tempo, counts, best);
        if (tempo == kUsualTempos && best.overall.differing == 0) {
            return best;
        }
    }
    if (best.overall.differing != 0) {
        // No text gives every entry (a tune made from a MIDI file): the closest is written as
        // every player reads it, standard durations at a standard tempo.
        return ClosestStandardText(counts);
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

// The notes to write: the stream without the one-unit pauses that reading puts between two
// equal notes. A file that no converter wrote may hold two equal notes with no pause between
// them; reading puts one there, so its text could read into more entries than a tune may hold:
// the closest tune that reads is then cut short at the end.
std::vector<NoteEntry> NotesToWrite(std::span<const NoteEntry> stream, bool pauseAdded) {
    std::vector<NoteEntry> notes;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (!IsSeparatorPause(stream, i)) {
            notes.push_back(stream[i]);
        }
    }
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
    return notes;
}

// The octave most notes are in.
std::int32_t DefaultOctave(std::span<const NoteEntry> notes) {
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
    return defaultOctave;
}

void AppendNote(std::string& text, const NoteEntry& note, const Spelling& spelling,
                std::int32_t defaultOctave) {
    if (spelling.prefix != 0) {
        text += std::to_string(spelling.prefix);
    }
    if (note.pitch == kPausePitch) {
        text += kPauseLetter;
    } else {
        const SemitoneName& name =
            kSemitoneNames[static_cast<std::size_t>(SemitoneOfPitch(note.pitch))];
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

// The notes' part of the text, each note spelled as `choice` says.
std::string NotesText(std::span<const NoteEntry> notes, const Choice& choice,
                      std::int32_t defaultOctave) {
    const TempoTable table(choice.tempo);
    std::string text;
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
    return text;
}

std::size_t CountDifferences(const std::string& text, std::span<const NoteEntry> expected) {
    Tune tune;
    MemorySource source({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    ReadFailure failure;
    if (!ReadRttl(source, tune, failure)) {
        return expected.size();
    }
    return DifferingEntries(tune.notes.Entries(), expected);
}

// What the header says of how players read the text.
void DescribeHeader(const Best& best, RttlLine& line) {
    const Choice& choice = best.overall;
    line.defaultDuration = choice.defaultDuration;
    line.tempo = choice.tempo;
    line.standardDurations = IsStandardDuration(choice.defaultDuration);
    line.standardTempo = IsStandardTempo(choice.tempo);
}

}  // namespace

RttlLine WriteRttl(const Tune& tune, bool pauseAdded) {
    std::span<const NoteEntry> stream = tune.notes.Entries();
    if (pauseAdded && !stream.empty()) {
        stream = stream.first(stream.size() - 1);
    }
    const std::vector<NoteEntry> notes = NotesToWrite(stream, pauseAdded);
    const Best best = ChooseTempo(notes);
    const Choice& choice = best.overall;
    const std::int32_t defaultOctave = DefaultOctave(notes);

    RttlLine line;
    std::string title;
    for (const char c : tune.name) {
        if (IsTitleByte(c)) {
            title += c;
        }
    }
    line.titleDiffers = title != tune.name || CodeOf(title) != tune.code;
    line.text = title + ":d=" + std::to_string(choice.defaultDuration) +
                ",o=" + std::to_string(defaultOctave) + ",b=" + std::to_string(choice.tempo) + ":" +
                NotesText(notes, choice, defaultOctave);
    if (pauseAdded) {
        // The writer leaves a tune's last pause out: this one stands for the pause it dropped.
        line.text += notes.empty() ? "p" : ",p";
    }
    line.text += '\n';
    DescribeHeader(best, line);

    std::vector<NoteEntry> expected(stream.begin(), stream.end());
    if (pauseAdded) {
        expected.push_back(
            {kPausePitch, DurationByte(choice.tempo, choice.defaultDuration, false)});
    }
    line.differingEntries = CountDifferences(line.text, expected);
    return line;
}

}  // namespace tunewright
