#include "midi/midi_parts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>

#include "common/text_escaping.h"
#include "midi/midi_layout.h"
#include "midi/midi_score.h"
#include "tune/ascii_letters.h"

namespace tunewright {

namespace {

using midi::Score;
using midi::ScoreNote;

// Words that name the part carrying the tune, in the languages scores are written in, with
// their usual abbreviations; each is matched as whole words of a name ("Piano RH", "Lead
// vocal", "Melodie 1"), letters only and in any case.
constexpr std::string_view kMelodyWords[] = {
    "melody", "melodie", "melodia", "melodies", "mel",         "lead",    "vocal",      "vocals",
    "voc",    "vox",     "voice",   "voce",     "voix",        "gesang",  "singstimme", "canto",
    "cantus", "chant",   "soprano", "sopran",   "soprani",     "sopr",    "solo",       "tune",
    "theme",  "thema",   "tema",    "descant",  "discant",     "diskant", "right",      "rh",
    "r h",    "upper",   "treble",  "rechts",   "rechte hand", "droite",  "md",         "m d",
    "destra", "derecha", "primo",   "singer",
};

// General MIDI programs whose names hold a melody word but that sound chords and pads.
constexpr std::string_view kPadNames[] = {"voice oohs", "synth voice", "pad choir"};

// Names that a sequencer or notation program gives a track by itself, and the General MIDI
// instruments' names, which say what plays rather than what the song is. Matched as the whole
// name, letters only and in any case: "Track 12" and "Electric Piano 1" are among them.
constexpr std::string_view kGenericNames[] = {
    // What programs call a track of their own.
    "control track",
    "track",
    "tempo track",
    "tempo",
    "conductor",
    "conductor track",
    "untitled",
    "unnamed",
    "noname",
    "no name",
    "new song",
    "new track",
    "midi",
    "midi file",
    "general midi",
    "gm",
    "sequence",
    "seq",
    "staff",
    "instrument",
    "part",
    "voice",
    // Instruments by their family, as programs and people shorten them.
    "piano",
    "grand piano",
    "electric piano",
    "acoustic grand",
    "bright acoustic",
    "electric grand",
    "honky tonk",
    "guitar",
    "electric guitar",
    "acoustic guitar",
    "bass",
    "electric bass",
    "strings",
    "drums",
    "drum",
    "drum kit",
    "drumkit",
    "percussion",
    "organ",
    "synth",
    "brass",
    "keyboard",
    "keys",
    "choir",
    "orchestra",
    // The 128 General MIDI programs.
    "acoustic grand piano",
    "bright acoustic piano",
    "electric grand piano",
    "honky tonk piano",
    "electric piano",
    "harpsichord",
    "clavinet",
    "celesta",
    "glockenspiel",
    "music box",
    "vibraphone",
    "marimba",
    "xylophone",
    "tubular bells",
    "dulcimer",
    "drawbar organ",
    "percussive organ",
    "rock organ",
    "church organ",
    "reed organ",
    "accordion",
    "harmonica",
    "tango accordion",
    "acoustic guitar nylon",
    "acoustic guitar steel",
    "electric guitar jazz",
    "electric guitar clean",
    "electric guitar muted",
    "overdriven guitar",
    "distortion guitar",
    "guitar harmonics",
    "acoustic bass",
    "electric bass finger",
    "electric bass pick",
    "fretless bass",
    "slap bass",
    "synth bass",
    "violin",
    "viola",
    "cello",
    "contrabass",
    "tremolo strings",
    "pizzicato strings",
    "orchestral harp",
    "timpani",
    "string ensemble",
    "synth strings",
    "choir aahs",
    "voice oohs",
    "synth voice",
    "synth choir",
    "orchestra hit",
    "trumpet",
    "trombone",
    "tuba",
    "muted trumpet",
    "french horn",
    "brass section",
    "synth brass",
    "soprano sax",
    "alto sax",
    "tenor sax",
    "baritone sax",
    "oboe",
    "english horn",
    "bassoon",
    "clarinet",
    "piccolo",
    "flute",
    "recorder",
    "pan flute",
    "blown bottle",
    "shakuhachi",
    "whistle",
    "ocarina",
    "lead square",
    "lead sawtooth",
    "lead calliope",
    "lead chiff",
    "lead charang",
    "lead voice",
    "lead fifths",
    "lead bass lead",
    "pad new age",
    "pad warm",
    "pad polysynth",
    "pad choir",
    "pad bowed",
    "pad metallic",
    "pad halo",
    "pad sweep",
    "fx rain",
    "fx soundtrack",
    "fx crystal",
    "fx atmosphere",
    "fx brightness",
    "fx goblins",
    "fx echoes",
    "fx sci fi",
    "sitar",
    "banjo",
    "shamisen",
    "koto",
    "kalimba",
    "bagpipe",
    "fiddle",
    "shanai",
    "tinkle bell",
    "agogo",
    "steel drums",
    "woodblock",
    "taiko drum",
    "melodic tom",
    "synth drum",
    "reverse cymbal",
    "guitar fret noise",
    "breath noise",
    "seashore",
    "bird tweet",
    "telephone ring",
    "helicopter",
    "applause",
    "gunshot",
};

// A name's words: its letters in lower case, each run of them one word, one space between.
std::string Words(std::string_view name) {
    std::string words;
    bool inWord = false;
    for (const char c : AsciiLetters(name.substr(0, kLongestTrackName))) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            if (!inWord && !words.empty()) {
                words += ' ';
            }
            words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            inWord = true;
        } else {
            inWord = false;
        }
    }
    return words;
}

// A part stands out when it scores this much above every other; and counts at all only with a
// tenth of the busiest part's notes: a count-in or a last chord is no tune.
constexpr double kStandingOut = 0.1;
constexpr std::size_t kShareOfMostNotes = 10;

// Onsets closer than this to the end of the note before them still count as one note at a
// time: players and programs let notes overlap a little.
constexpr std::uint64_t kOverlapPerQuarter = 8;

// What one part's notes look like, gathered in one pass in the order of their note-on.
struct Gathered {
    MidiPart part;
    std::uint64_t keySum = 0;
    std::size_t alone = 0;  // notes struck when no other note of the part sounds
    std::uint64_t latestEnd = 0;
    // The top note of each onset against the one before: steps of at most 2 semitones.
    std::uint64_t onsetTick = 0;
    int onsetTop = -1;
    int previousTop = -1;
    std::size_t intervals = 0;
    std::size_t steps = 0;

    void Add(const ScoreNote& note, std::uint64_t overlap) {
        part.lowest = part.notes == 0 ? note.key : std::min<int>(part.lowest, note.key);
        part.highest = std::max<int>(part.highest, note.key);
        // Drums are no melody: they are counted, not measured.
        if (part.percussion) {
            ++part.notes;
            return;
        }
        keySum += note.key;
        if (part.notes == 0 || note.start + overlap >= latestEnd) {
            ++alone;
        }
        latestEnd = std::max(latestEnd, note.end);
        if (part.notes == 0 || note.start != onsetTick) {
            EndOnset();
            onsetTick = note.start;
            onsetTop = note.key;
        } else {
            onsetTop = std::max<int>(onsetTop, note.key);
        }
        ++part.notes;
    }

    void EndOnset() {
        if (onsetTop < 0) {
            return;
        }
        if (previousTop >= 0) {
            ++intervals;
            steps += std::abs(onsetTop - previousTop) <= 2 ? 1 : 0;
        }
        previousTop = onsetTop;
    }

    [[nodiscard]] double Mean() const {
        return static_cast<double>(keySum) / static_cast<double>(part.notes);
    }
};

// The parts of `score` with their notes gathered: the notes come track by track, each track's
// in the order of their note-on. Answers false, with no parts, past kMostParts.
bool GatherParts(const Score& score, std::vector<Gathered>& parts) {
    const std::uint64_t overlap = score.ticksPerQuarter / kOverlapPerQuarter;
    std::array<std::size_t, 16> slot{};
    std::size_t track = score.trackCount;
    std::size_t trackStart = 0;
    for (const ScoreNote& note : score.notes) {
        if (note.track != track) {
            track = note.track;
            trackStart = parts.size();
            slot.fill(0);
        }
        if (slot[note.channel] == 0) {
            if (parts.size() == kMostParts) {
                parts.clear();
                return false;
            }
            Gathered& gathered = parts.emplace_back();
            gathered.part.track = note.track + 1;
            gathered.part.channel = note.channel + 1;
            gathered.part.percussion = note.channel == midi::kPercussionChannel;
            slot[note.channel] = parts.size();
            for (std::size_t i = trackStart; i + 1 < parts.size(); ++i) {
                parts[i].part.sharesTrack = true;
                gathered.part.sharesTrack = true;
            }
        }
        parts[slot[note.channel] - 1].Add(note, overlap);
    }
    for (Gathered& gathered : parts) {
        gathered.EndOnset();
    }
    // A part's channels in order within its track.
    std::stable_sort(parts.begin(), parts.end(), [](const Gathered& a, const Gathered& b) {
        return a.part.track != b.part.track ? a.part.track < b.part.track
                                            : a.part.channel < b.part.channel;
    });
    return true;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

// Scores the parts that count (`eligible`), from their features weighed together, and says
// why each scores as it does.
void ScoreParts(std::vector<Gathered>& parts, const std::vector<std::size_t>& eligible) {
    double lowestMean = 128;
    double highestMean = -1;
    std::size_t mostNotes = 0;
    for (const std::size_t i : eligible) {
        lowestMean = std::min(lowestMean, parts[i].Mean());
        highestMean = std::max(highestMean, parts[i].Mean());
        mostNotes = std::max(mostNotes, parts[i].part.notes);
    }
    for (const std::size_t i : eligible) {
        Gathered& gathered = parts[i];
        MidiPart& part = gathered.part;
        const double alone = static_cast<double>(gathered.alone) / static_cast<double>(part.notes);
        const double height = highestMean > lowestMean
                                  ? (gathered.Mean() - lowestMean) / (highestMean - lowestMean)
                                  : 1.0;
        const double steps = gathered.intervals == 0 ? 0.0
                                                     : static_cast<double>(gathered.steps) /
                                                           static_cast<double>(gathered.intervals);
        const double share = static_cast<double>(part.notes) / static_cast<double>(mostNotes);
        part.score = 0.3 * alone + 0.35 * height + 0.2 * steps + 0.15 * share;
        std::vector<std::string> why;
        if (alone >= 0.9) {
            why.emplace_back("one note at a time");
        } else if (alone >= 0.6) {
            why.emplace_back("mostly one note at a time");
        }
        if (gathered.Mean() == highestMean && eligible.size() > 1) {
            why.emplace_back("the highest part");
        }
        if (steps >= 0.5) {
            why.emplace_back("mostly in steps");
        }
        if (part.notes == mostNotes && eligible.size() > 1) {
            why.emplace_back("the most notes");
        }
        part.reason = part.namedAsMelody ? "named as a melody"
                      : why.empty()      ? "the most like a melody"
                                         : Joined(why);
    }
}

}  // namespace

bool NamedAsMelody(std::string_view name) {
    const std::string words = Words(name);
    const std::string_view text = words;
    if (std::find(std::begin(kPadNames), std::end(kPadNames), text) != std::end(kPadNames)) {
        return false;
    }
    return std::any_of(std::begin(kMelodyWords), std::end(kMelodyWords),
                       [&](std::string_view word) {
                           // Whole words only: a space or an end on either side.
                           for (std::size_t at = text.find(word); at != std::string_view::npos;
                                at = text.find(word, at + 1)) {
                               const std::size_t after = at + word.size();
                               if ((at == 0 || text[at - 1] == ' ') &&
                                   (after == text.size() || text[after] == ' ')) {
                                   return true;
                               }
                           }
                           return false;
                       });
}

bool GenericTrackName(std::string_view name) {
    const std::string words = Words(name);
    return std::find(std::begin(kGenericNames), std::end(kGenericNames), words) !=
           std::end(kGenericNames);
}

std::string MidiNoteName(int key) {
    static constexpr const char* kNames[] = {"c",  "c#", "d",  "d#", "e",  "f",
                                             "f#", "g",  "g#", "a",  "a#", "b"};
    return std::string(kNames[key % 12]) + std::to_string(key / 12 - 1);
}

std::string PartLabel(const MidiPart& part) {
    std::string label = "track " + std::to_string(part.track);
    if (!part.name.empty()) {
        label += " \"" + Escape(part.name, EscapePolicy::kQuotedName) + "\"";
    }
    if (part.sharesTrack) {
        label += ", channel " + std::to_string(part.channel);
    }
    return label;
}

std::string PartTakenWarning(const MidiPart& part) {
    return "the tune is " + PartLabel(part) + " alone (" + part.reason + ")";
}

namespace midi {

MidiPartChoice ChoosePart(const Score& score) {
    MidiPartChoice choice;
    std::vector<Gathered> parts;
    if (!GatherParts(score, parts)) {
        choice.everyPart = !score.ownMark;
        choice.reason =
            "the file has more than " + std::to_string(kMostParts) + " parts, far more than a song";
        return choice;
    }
    std::size_t mostNotes = 0;
    for (Gathered& gathered : parts) {
        if (const auto& name =
                score.trackNames[static_cast<std::size_t>(gathered.part.track - 1)]) {
            gathered.part.name = std::string_view(*name).substr(0, kLongestTrackName);
        }
        // A track's name speaks for the track, not for one of its channels.
        gathered.part.namedAsMelody = !gathered.part.sharesTrack && !gathered.part.percussion &&
                                      NamedAsMelody(gathered.part.name);
        if (!gathered.part.percussion) {
            mostNotes = std::max(mostNotes, gathered.part.notes);
        }
    }
    std::vector<std::size_t> eligible;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].part.percussion && parts[i].part.notes >= mostNotes / kShareOfMostNotes) {
            eligible.push_back(i);
        }
    }
    ScoreParts(parts, eligible);
    // The named parts first, then the best score.
    std::stable_sort(eligible.begin(), eligible.end(), [&](std::size_t a, std::size_t b) {
        if (parts[a].part.namedAsMelody != parts[b].part.namedAsMelody) {
            return parts[a].part.namedAsMelody;
        }
        return parts[a].part.score > parts[b].part.score;
    });
    if (score.ownMark) {
        choice.reason = "written by Tunewright: its tune is taken as written";
    } else if (eligible.empty()) {
        choice.reason = "no part but the percussion has enough notes";
    } else if (eligible.size() == 1) {
        choice.chosen = eligible.front();
        const bool alone = std::count_if(parts.begin(), parts.end(),
                                         [](const Gathered& g) { return !g.part.percussion; }) == 1;
        parts[eligible.front()].part.reason =
            alone ? "the only part" : "the only part with enough notes";
    } else if (parts[eligible[0]].part.namedAsMelody ||
               parts[eligible[0]].part.score - parts[eligible[1]].part.score >= kStandingOut) {
        choice.chosen = eligible.front();
    } else {
        choice.everyPart = true;
        choice.reason = "no part stands out as the melody";
    }
    for (Gathered& gathered : parts) {
        choice.parts.push_back(std::move(gathered.part));
    }
    if (choice.chosen) {
        choice.reason = choice.parts[*choice.chosen].reason;
    }
    return choice;
}

}  // namespace midi

bool ChooseMidiPart(std::span<const std::uint8_t> bytes, MidiPartChoice& choice,
                    ReadFailure& failure) {
    choice = MidiPartChoice{};
    midi::Score score;
    if (!midi::ParseScore(bytes, score, failure)) {
        return false;
    }
    choice = midi::ChoosePart(score);
    return true;
}

}  // namespace tunewright
