#include "reading/rttl_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <span>
#include <vector>

#include "common/byte_source.h"
#include "conversion/rttl_reader.h"

namespace tunewright {

namespace {

constexpr std::array<std::uint32_t, 6> kStandardDurations = {1, 2, 4, 8, 16, 32};
constexpr std::uint32_t kPlainUnits = 30000;   // a note of duration E at tempo T: 30000 / (T E)
constexpr std::uint32_t kDottedUnits = 45000;  // and dotted, 45000 / (T E)
// Past this tempo every note of any duration is one unit long, as at this tempo itself.
constexpr std::uint32_t kHighestTempo = kDottedUnits + 1;
// Tempos searched first; the rest only when none of these gives every entry.
constexpr std::uint32_t kUsualTempos = 1000;
// Bounds the default durations tried at one tempo.
constexpr std::uint32_t kMaxCandidates = 4096;

constexpr const char* kNoteNames[12] = {"c",  "c#", "d",  "d#", "e",  "f",
                                        "f#", "g",  "g#", "a",  "a#", "b"};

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
        for (const std::uint32_t duration : kStandardDurations) {
            for (const bool dotted : {false, true}) {
                const Spelling spelling{duration, dotted};
                Spelling& known = standard_[DurationByte(tempo, duration, dotted)];
                if (known.prefix == 0 || spelling.Length() < known.Length()) {
                    known = spelling;
                }
            }
        }
    }

    // The shortest spelling of `byte` with default duration `defaultDuration`, if there is one.
    bool Spell(std::uint8_t byte, std::uint32_t defaultDuration, Spelling& spelling) const {
        if (DurationByte(tempo_, defaultDuration, false) == byte) {
            spelling = {};
            return true;
        }
        spelling = standard_[byte];
        if (DurationByte(tempo_, defaultDuration, true) == byte &&
            (spelling.prefix == 0 || spelling.Length() > 1)) {
            spelling = {0, true};
            return true;
        }
        return spelling.prefix != 0;
    }

    // The spelling whose byte lies nearest `byte`, for a file that no spelling reproduces.
    Spelling Closest(std::uint8_t byte, std::uint32_t defaultDuration) const {
        Spelling closest{};
        int distance = std::abs(DurationByte(tempo_, defaultDuration, false) - byte);
        for (int other = 0; other < 256; ++other) {
            const Spelling& spelling = standard_[static_cast<std::size_t>(other)];
            if (spelling.prefix != 0 && std::abs(other - byte) < distance) {
                closest = spelling;
                distance = std::abs(other - byte);
            }
        }
        return closest;
    }

    [[nodiscard]] bool Standard(std::uint8_t byte) const { return standard_[byte].prefix != 0; }

    // The default durations that give `byte`, plain or dotted, at most kMaxCandidates of them:
    // the quotient K / (T D) must be `byte` plus a multiple of 256 (or 0 for the byte 1).
    std::vector<std::uint32_t> DefaultsGiving(std::uint8_t byte) const {
        std::vector<std::uint32_t> defaults;
        for (const std::uint32_t units : {kPlainUnits, kDottedUnits}) {
            if (byte == 1) {
                defaults.push_back(units / tempo_ + 1);  // a quotient of 0 reads as 1
            }
            for (std::uint32_t quotient = byte; quotient <= units / tempo_; quotient += 256) {
                const std::uint32_t lowest = units / (tempo_ * (quotient + 1)) + 1;
                const std::uint32_t highest = units / (tempo_ * quotient);
                for (std::uint32_t d = lowest; d <= highest; ++d) {
                    if (defaults.size() == kMaxCandidates) {
                        return defaults;
                    }
                    defaults.push_back(d);
                }
            }
        }
        return defaults;
    }

    [[nodiscard]] std::uint32_t Tempo() const { return tempo_; }

private:
    std::uint32_t tempo_;
    std::array<Spelling, 256> standard_{};  // prefix 0: no standard spelling
};

Choice Evaluate(const TempoTable& table, std::uint32_t defaultDuration,
                const DurationCounts& counts) {
    Choice choice{table.Tempo(), defaultDuration, 0,
                  Digits(table.Tempo()) + Digits(defaultDuration)};
    for (const std::uint8_t byte : counts.distinct) {
        Spelling spelling;
        if (table.Spell(byte, defaultDuration, spelling)) {
            choice.length += spelling.Length() * counts.count[byte];
        } else {
            choice.differing += counts.count[byte];
        }
    }
    return choice;
}

// The best default duration at one tempo. With `exactOnly`, tempos at which more than two
// duration bytes have no standard spelling are passed over at once: a default gives two at most.
void TryTempo(std::uint32_t tempo, const DurationCounts& counts, bool exactOnly, Choice& best) {
    const TempoTable table(tempo);
    std::vector<std::uint8_t> unspelled;
    for (const std::uint8_t byte : counts.distinct) {
        if (!table.Standard(byte)) {
            unspelled.push_back(byte);
            if (exactOnly && unspelled.size() > 2) {
                return;
            }
        }
    }
    std::vector<std::uint32_t> defaults;
    if (unspelled.empty()) {
        // The usual defaults first: of two equally short texts the first one found stays.
        defaults = {4, 8, 2, 16, 1, 32};
    } else {
        // A default that gives every byte must give each one: try those of the byte with the
        // fewest. Without an exact default, the most common byte matters most.
        defaults = table.DefaultsGiving(unspelled.front());
        if (unspelled.size() == 2) {
            std::vector<std::uint32_t> other = table.DefaultsGiving(unspelled.back());
            if (other.size() < defaults.size()) {
                defaults = std::move(other);
            }
        }
    }
    for (const std::uint32_t defaultDuration : defaults) {
        const Choice choice = Evaluate(table, defaultDuration, counts);
        if (choice.BetterThan(best)) {
            best = choice;
        }
    }
}

Choice ChooseTempo(std::span<const NoteEntry> notes) {
    const DurationCounts counts(notes);
    Choice best;
    for (const bool exactOnly : {true, false}) {
        for (std::uint32_t tempo = 1; tempo <= kHighestTempo; ++tempo) {
            TryTempo(tempo, counts, exactOnly, best);
            if (tempo == kUsualTempos && best.differing == 0) {
                return best;
            }
        }
        if (best.differing == 0) {
            return best;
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
        text += 'p';
    } else {
        const int value = note.pitch - 114;
        text += kNoteNames[value % 12];
        if (spelling.dotted) {
            text += '.';
        }
        if (const int octave = 4 + value / 12; octave != defaultOctave) {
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

RttlLine WriteRttl(const Tune& tune, const ReFileDetails& details) {
    const std::span<const NoteEntry> stream = StreamEntries(tune, details);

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

    const Choice choice = ChooseTempo(notes);
    const TempoTable table(choice.tempo);

    std::array<std::size_t, 16> octaves{};
    for (const NoteEntry& note : notes) {
        if (note.pitch != kPausePitch) {
            ++octaves[static_cast<std::size_t>(4 + (note.pitch - 114) / 12)];
        }
    }
    std::int32_t defaultOctave = 5;
    for (std::int32_t octave = 4; octave <= 8; ++octave) {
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
    if (details.pauseAdded) {
        // The writer leaves a tune's last pause out: this one stands for the pause it dropped.
        text += notes.empty() ? "p" : ",p";
    }
    text += '\n';

    std::vector<NoteEntry> expected(stream.begin(), stream.end());
    if (details.pauseAdded) {
        expected.push_back({kPausePitch, DurationByte(choice.tempo, choice.defaultDuration,
                                                      false)});
    }
    line.differingEntries = CountDifferences(text, expected);
    return line;
}

}  // namespace tunewright
