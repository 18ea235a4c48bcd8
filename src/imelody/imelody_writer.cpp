#include "imelody/imelody_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "common/read_failure.h"
#include "files/byte_source.h"
#include "imelody/imelody_notation.h"
#include "imelody/imelody_reader.h"
#include "tune/note_values.h"
#include "tune/title.h"

namespace tunewright {

namespace {

// Every BEAT the format allows, for the search.
const std::vector<std::uint32_t>& Beats() {
    static const std::vector<std::uint32_t> beats = [] {
        std::vector<std::uint32_t> all;
        for (std::uint32_t beat = kImelodyLowestBeat; beat <= kImelodyHighestBeat; ++beat) {
            all.push_back(beat);
        }
        return all;
    }();
    return beats;
}

// A note or rest to write: a pitch code and its whole length in units.
struct Sound {
    std::uint8_t pitch;
    std::uint32_t units;
};

// The sounds that read into `stream`: the one-unit pauses that reading puts between two equal
// notes are left out, and a run of one pitch whose entries but the last are 255 units long is
// one sound, as reading cuts a long one. Such a run of pauses may also be pauses of their own,
// so it is joined only with `joinPauses`.
std::vector<Sound> SoundsOf(std::span<const NoteEntry> stream, bool joinPauses) {
    std::vector<Sound> sounds;
    bool separated = false;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const NoteEntry& entry = stream[i];
        if (IsSeparatorPause(stream, i)) {
            separated = true;
            continue;
        }
        if (!separated && i > 0 && (joinPauses || entry.pitch != kPausePitch) &&
            stream[i - 1].pitch == entry.pitch && stream[i - 1].duration == kLongestEntry) {
            sounds.back().units += entry.duration;
        } else {
            sounds.push_back({entry.pitch, entry.duration});
        }
        separated = false;
    }
    return sounds;
}

// The sounds and the BEAT and values that give the most of them.
struct Plan {
    std::vector<Sound> sounds;
    NoteValueChoice choice;
};

Plan PlanOf(std::span<const NoteEntry> stream, bool joinPauses) {
    Plan plan{SoundsOf(stream, joinPauses), {}};
    std::vector<std::uint32_t> durations;
    for (const Sound& sound : plan.sounds) {
        durations.push_back(sound.units);
    }
    plan.choice = ChooseNoteValues(durations, Beats());
    return plan;
}

void AppendValue(std::string& text, const NoteValue& value) {
    text += static_cast<char>('0' + value.duration);
    switch (value.modifier) {
        case NoteModifier::kDotted:
            text += '.';
            break;
        case NoteModifier::kDoubleDotted:
            text += ':';
            break;
        case NoteModifier::kTriplet:
            text += ';';
            break;
        case NoteModifier::kPlain:
            break;
    }
}

void AppendSound(std::string& text, const Sound& sound, const NoteValue& value) {
    if (sound.pitch == kPausePitch) {
        text += 'r';
    } else {
        const int above = sound.pitch - ImelodyPitch(0, 0);  // semitones above *0c
        const int octave = above / kSemitonesPerOctave;
        const SemitoneName& name =
            kSemitoneNames[static_cast<std::size_t>(above % kSemitonesPerOctave)];
        if (octave != kImelodyDefaultOctave) {
            text += '*';
            text += static_cast<char>('0' + octave);
        }
        if (name.sharp) {
            text += '#';
        }
        text += name.letter;
    }
    AppendValue(text, value);
}

// The value for the rest that stands for the pause an RE file left out: the one most sounds of
// at most 255 units take, so that it reads as a single entry.
NoteValue CommonValue(const std::vector<Sound>& sounds, const NoteValueChoice& choice) {
    std::array<std::size_t, 4 * (kShortestNoteValue + 1)> counts{};
    NoteValue common{kShortestNoteValue, NoteModifier::kPlain};
    std::size_t most = 0;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const NoteValue& value = choice.values[i];
        if (UnitsOf(value, choice.tempo) > kLongestEntry) {
            continue;
        }
        const std::size_t slot =
            static_cast<std::size_t>(value.modifier) * (kShortestNoteValue + 1) + value.duration;
        if (++counts[slot] > most) {
            most = counts[slot];
            common = value;
        }
    }
    return common;
}

std::size_t CountDifferences(const std::string& text, std::span<const NoteEntry> expected) {
    Tune tune;
    std::vector<std::string> warnings;
    ReadFailure failure;
    MemorySource source({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!ReadImelody(source, tune, warnings, failure)) {
        return std::max<std::size_t>(expected.size(), 1);
    }
    return DifferingEntries(tune.notes.Entries(), expected);
}

}  // namespace

ImelodyText WriteImelody(const Tune& tune, bool pauseAdded) {
    std::span<const NoteEntry> stream = tune.notes.Entries();
    if (pauseAdded && !stream.empty()) {
        stream = stream.first(stream.size() - 1);
    }
    // Long rests read as runs of pauses, and so do rests in a row: both ways are tried.
    Plan plan = PlanOf(stream, true);
    if (plan.choice.differing > 0) {
        Plan apart = PlanOf(stream, false);
        if (apart.choice.differing < plan.choice.differing) {
            plan = std::move(apart);
        }
    }
    const std::vector<Sound>& sounds = plan.sounds;
    const NoteValueChoice& choice = plan.choice;

    ImelodyText out;
    std::string name;
    for (const char c : tune.name) {
        if (CountsInTitle(static_cast<std::uint8_t>(c))) {
            name += c;
        }
    }
    out.text = "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:" + name +
               "\r\nBEAT:" + std::to_string(choice.tempo) + "\r\nSTYLE:S0\r\nMELODY:";
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        AppendSound(out.text, sounds[i], choice.values[i]);
    }
    std::vector<NoteEntry> expected(stream.begin(), stream.end());
    if (pauseAdded) {
        // Stands for the pause that the tune's RE file left out, as WriteRttl's last 'p' does.
        const NoteValue rest = CommonValue(sounds, choice);
        AppendSound(out.text, {kPausePitch, 0}, rest);
        expected.push_back({kPausePitch, static_cast<std::uint8_t>(UnitsOf(rest, choice.tempo))});
    }
    out.text += "\r\nEND:IMELODY\r\n";

    Tune named;
    TitleTune(named, name);
    if (named.name != tune.name || named.code != tune.code) {
        out.warnings.push_back(
            "the tune's name and code cannot come from an iMelody NAME: "
            "they are read back as the NAME's first bytes");
    }
    out.differingEntries = CountDifferences(out.text, expected);
    if (out.differingEntries > 0) {
        out.warnings.push_back(
            "no BEAT and note values give every entry back: " +
            std::to_string(out.differingEntries) + " of " + std::to_string(expected.size()) +
            " entries read back differently (BEAT:" + std::to_string(choice.tempo) + ")");
    }
    return out;
}

}  // namespace tunewright
