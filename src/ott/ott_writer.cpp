#include "ott/ott_writer.h"

#include <algorithm>
#include <optional>
#include <span>

#include "files/byte_source.h"
#include "ott/ott_layout.h"
#include "ott/ott_reader.h"
#include "tune/note_values.h"

namespace tunewright {

namespace {

using namespace ott;

// One sound to write: a pitch (or a pause) and how long it lasts in units, which may be more
// than one entry's 255, and the entries it stands for.
struct Sound {
    std::uint8_t pitch = 0;
    std::uint32_t units = 0;
    std::size_t first = 0;
    std::size_t entries = 1;
};

// The sounds to write: runs of one pitch whose entries but the last are 255 units long are one
// long sound, and the one-unit pauses that reading puts between two equal notes are left out.
std::vector<Sound> SoundsOf(std::span<const NoteEntry> entries) {
    std::vector<Sound> sounds;
    bool runOpen = false;  // the last sound's entries so far are all 255 units long
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NoteEntry& entry = entries[i];
        if (IsSeparatorPause(entries, i)) {
            runOpen = false;
            continue;
        }
        if (runOpen && sounds.back().pitch == entry.pitch) {
            sounds.back().units += entry.duration;
            ++sounds.back().entries;
        } else {
            sounds.push_back({entry.pitch, entry.duration, i, 1});
        }
        runOpen = entry.duration == kLongestEntry;
    }
    return sounds;
}

// The lengths of all 32 tempos, made once.
const std::vector<TempoValues>& AllTempos() {
    static const std::vector<TempoValues> all = [] {
        std::vector<TempoValues> tempos;
        for (const std::uint32_t tempo : kTempos) {
            tempos.emplace_back(tempo);
        }
        return tempos;
    }();
    return all;
}

// Whether a run of pauses that no one length gives is given by one pause per entry: a pause of
// 255 units followed by another pause is such a run.
bool PausesOneByOne(const TempoValues& lengths, const Sound& sound,
                    std::span<const NoteEntry> entries) {
    return sound.pitch == kPausePitch && sound.entries > 1 &&
           std::all_of(entries.begin() + static_cast<std::ptrdiff_t>(sound.first),
                       entries.begin() + static_cast<std::ptrdiff_t>(sound.first + sound.entries),
                       [&](const NoteEntry& e) { return lengths.Exact(e.duration).has_value(); });
}

bool GivesExactly(const TempoValues& lengths, const Sound& sound,
                  std::span<const NoteEntry> entries) {
    return lengths.Exact(sound.units).has_value() || PausesOneByOne(lengths, sound, entries);
}

// The tempo other than the song's own that gives the sound exactly, the nearest to it in the
// table; none when no tempo does.
std::optional<std::uint32_t> OtherTempo(const Sound& sound, std::span<const NoteEntry> entries,
                                        std::uint32_t song) {
    const auto& tempos = AllTempos();
    for (std::uint32_t step = 1; step < kTempos.size(); ++step) {
        for (const std::uint32_t index : {song + step, song - step}) {
            if (index < kTempos.size() && GivesExactly(tempos[index], sound, entries)) {
                return index;
            }
        }
    }
    return std::nullopt;
}

// The song's tempo: the standard one whose note values give the most sounds exactly
// (ChooseNoteValues, shared with the other formats that write note values).
std::uint32_t ChooseTempoIndex(std::span<const Sound> sounds) {
    std::vector<std::uint32_t> durations;
    durations.reserve(sounds.size());
    for (const Sound& sound : sounds) {
        durations.push_back(sound.units);
    }
    const NoteValueChoice choice = ChooseNoteValues(durations, kStandardTempos);
    const auto at = std::find(kStandardTempos.begin(), kStandardTempos.end(), choice.tempo);
    return at == kStandardTempos.end() ? kFirstTempoIndex
                                       : static_cast<std::uint32_t>(at - kStandardTempos.begin());
}

// Bits, most significant first, into bytes.
class BitSink {
public:
    void Write(int count, std::uint32_t value) {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ == 0) {
                bytes_.push_back(0);
            }
            bytes_.back() =
                static_cast<std::uint8_t>(bytes_.back() | ((value >> i) & 1u) << (7 - used_));
            used_ = (used_ + 1) % 8;
        }
    }
    // Zero bits up to the next byte.
    void Fill() { used_ = 0; }

    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// One instruction of the song, before the song is cut into patterns.
struct Instruction {
    std::uint32_t id = 0;
    std::uint32_t value = 0;
    NoteValue length;
};

std::vector<Instruction> InstructionsOf(std::span<const Sound> sounds,
                                        std::span<const NoteEntry> entries,
                                        std::uint32_t songTempo) {
    std::vector<Instruction> instructions;
    // Every value stated at the start, as phones expect.
    std::uint32_t scale = kFirstScale;
    for (const Sound& sound : sounds) {
        if (sound.pitch != kPausePitch) {
            scale = static_cast<std::uint32_t>((sound.pitch - kPitchOfC4) / kSemitonesPerOctave);
            break;
        }
    }
    instructions.push_back({kScaleInstruction, scale, {}});
    instructions.push_back({kStyleInstruction, kNatural, {}});
    instructions.push_back({kTempoInstruction, songTempo, {}});
    std::uint32_t tempo = songTempo;
    for (const Sound& sound : sounds) {
        // The tempo in force where it gives the sound, else the song's, else another one that
        // does, else the song's nearest length.
        std::uint32_t wanted = songTempo;
        if (GivesExactly(AllTempos()[tempo], sound, entries)) {
            wanted = tempo;
        } else if (!GivesExactly(AllTempos()[songTempo], sound, entries)) {
            wanted = OtherTempo(sound, entries, songTempo).value_or(songTempo);
        }
        if (wanted != tempo) {
            tempo = wanted;
            instructions.push_back({kTempoInstruction, tempo, {}});
        }
        const TempoValues& lengths = AllTempos()[tempo];
        const std::optional<NoteValue> exact = lengths.Exact(sound.units);
        if (!exact && PausesOneByOne(lengths, sound, entries)) {
            for (const NoteEntry& entry : entries.subspan(sound.first, sound.entries)) {
                instructions.push_back(
                    {kNoteInstruction, kPauseValue, *lengths.Exact(entry.duration)});
            }
            continue;
        }
        const NoteValue length = exact ? *exact : lengths.Nearest(sound.units).value;
        if (sound.pitch == kPausePitch) {
            instructions.push_back({kNoteInstruction, kPauseValue, length});
            continue;
        }
        const auto offset = static_cast<std::uint32_t>(sound.pitch - kPitchOfC4);
        const std::uint32_t noteScale = offset / kSemitonesPerOctave;
        if (noteScale != scale) {
            scale = noteScale;
            instructions.push_back({kScaleInstruction, scale, {}});
        }
        instructions.push_back({kNoteInstruction, offset % kSemitonesPerOctave + 1, length});
    }
    return instructions;
}

std::vector<std::uint8_t> SongBytes(const std::string& name,
                                    std::span<const Instruction> instructions) {
    BitSink bits;
    bits.Write(kCommandPartsBits, kCommandParts);
    bits.Write(kCommandBits, kProgrammingCommand);
    bits.Fill();
    bits.Write(kCommandBits, kSoundCommand);
    bits.Write(kSongTypeBits, kBasicSong);
    const std::size_t titleLength = std::min(name.size(), kLongestTitle);
    bits.Write(kTitleLengthBits, static_cast<std::uint32_t>(titleLength));
    for (std::size_t i = 0; i < titleLength; ++i) {
        bits.Write(kCharacterBits, static_cast<std::uint8_t>(name[i]));
    }
    const std::size_t patterns =
        std::max<std::size_t>(1, (instructions.size() + kMostInstructions - 1) / kMostInstructions);
    bits.Write(kPatternCountBits, static_cast<std::uint32_t>(patterns));
    for (std::size_t p = 0; p < patterns; ++p) {
        const std::span<const Instruction> part = instructions.subspan(
            p * kMostInstructions,
            std::min<std::size_t>(kMostInstructions, instructions.size() - p * kMostInstructions));
        bits.Write(kInstructionIdBits, kPatternHeader);
        bits.Write(kPatternIdBits, static_cast<std::uint32_t>(p % 4));
        bits.Write(kLoopBits, 0);
        bits.Write(kInstructionCountBits, static_cast<std::uint32_t>(part.size()));
        for (const Instruction& instruction : part) {
            bits.Write(kInstructionIdBits, instruction.id);
            switch (instruction.id) {
                case kNoteInstruction:
                    bits.Write(kNoteValueBits, instruction.value);
                    bits.Write(kDurationBits, instruction.length.duration);
                    bits.Write(kSpecifierBits,
                               static_cast<std::uint32_t>(instruction.length.modifier));
                    break;
                case kScaleInstruction:
                    bits.Write(kScaleBits, instruction.value);
                    break;
                case kStyleInstruction:
                    bits.Write(kStyleBits, instruction.value);
                    break;
                default:
                    bits.Write(kTempoBits, instruction.value);
                    break;
            }
        }
    }
    bits.Fill();
    bits.Write(kCommandEndBits, 0);
    return bits.Take();
}

std::size_t CountDifferences(std::span<const std::uint8_t> bytes,
                             std::span<const NoteEntry> expected) {
    Tune tune;
    MemorySource source(bytes);
    std::vector<std::string> warnings;
    ReadFailure failure;
    if (!ReadOtt(source, tune, warnings, failure)) {
        return std::max<std::size_t>(expected.size(), 1);
    }
    return DifferingEntries(tune.notes.Entries(), expected);
}

}  // namespace

OttBytes WriteOtt(const Tune& tune, bool pauseAdded) {
    OttBytes out;
    std::span<const NoteEntry> stream = tune.notes.Entries();
    if (pauseAdded && !stream.empty()) {
        stream = stream.first(stream.size() - 1);
    }
    std::vector<NoteEntry> entries(stream.begin(), stream.end());

    // c8 to d8: the whole tune an octave down where all of it then fits f4 to b7, else those
    // notes alone.
    const auto tooHigh = [](const NoteEntry& e) {
        return e.pitch != kPausePitch && e.pitch > kHighestOttPitch;
    };
    const std::size_t high =
        static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), tooHigh));
    if (high > 0) {
        const bool wholeTune = std::none_of(entries.begin(), entries.end(), [](const NoteEntry& e) {
            return e.pitch != kPausePitch && e.pitch < kLowestPitch + kSemitonesPerOctave;
        });
        for (NoteEntry& entry : entries) {
            if (entry.pitch != kPausePitch && (wholeTune || entry.pitch > kHighestOttPitch)) {
                entry.pitch = static_cast<std::uint8_t>(entry.pitch - kSemitonesPerOctave);
            }
        }
        out.warnings.push_back(
            wholeTune ? "the tune reaches above b7, which a ringing tone does not hold: it is "
                        "moved down an octave"
                      : std::to_string(high) + " note" + (high == 1 ? "" : "s") +
                            " above b7, which a ringing tone does not hold, moved down an octave");
    }

    std::vector<Sound> sounds = SoundsOf(entries);
    const std::uint32_t tempoIndex = ChooseTempoIndex(sounds);
    if (pauseAdded) {
        // Any closing pause stands for the one the tune's file left out: the shortest.
        sounds.push_back({kPausePitch, NoteUnits(kTempos[tempoIndex], kShortestDuration, 0)});
    }
    const std::vector<Instruction> instructions = InstructionsOf(sounds, entries, tempoIndex);
    // Cut at the most patterns a song holds; a tune's entries never need that many.
    out.bytes = SongBytes(
        tune.name,
        std::span(instructions)
            .first(std::min<std::size_t>(instructions.size(), kMostInstructions * kMostPatterns)));

    std::vector<NoteEntry> expected(stream.begin(), stream.end());
    if (pauseAdded) {
        expected.push_back({kPausePitch, static_cast<std::uint8_t>(sounds.back().units)});
    }
    out.differingEntries = CountDifferences(out.bytes, expected);
    if (out.differingEntries > 0) {
        out.warnings.push_back(std::to_string(out.differingEntries) + " of " +
                               std::to_string(expected.size()) +
                               " entries read back differently: this is the closest ringing tone");
    }
    return out;
}

}  // namespace tunewright
