// The parts of a MIDI file, the words that name a melody part, the names that say nothing of a
// song, and the part the default takes.
#include "midi/midi_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;

TEST(MidiParts, NamesAMelodyPartByWholeWords) {
    const struct {
        const char* name;
        bool melody;
    } cases[] = {
        {"Melody", true},         {"Lead Vocal", true},  {"Piano RH", true},
        {"R.H.", true},           {"right:", true},      {":soprano", true},
        {"M\xC3\xA9lodie", true}, {"Mano destra", true}, {"Rechte Hand", true},
        {"Solo Violin", true},    {"TREBLE", true},      {"Melodie 1", true},
        {"Left hand", false},     {"Bass", false},       {"Chords", false},
        {"Piano", false},         {"Leader", false},     {"Melodic Tom", false},
        {"Brightness", false},    {"Voice Oohs", false}, {"Lead 1 (square)", true},
        {"Rhythm", false},        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamedAsMelody(c.name), c.melody) << c.name;
    }
}

TEST(MidiParts, KnowsTheNamesThatSayNothingOfASong) {
    const struct {
        const char* name;
        bool generic;
    } cases[] = {
        {"control track", true},
        {"Track 1", true},
        {"TRACK 12", true},
        {"Untitled", true},
        {"MIDI", true},
        {"Sequence", true},
        {"Piano", true},
        {"Acoustic Grand Piano", true},
        {"Electric Piano 1", true},
        {"Lead 1 (square)", true},
        {"Honky-tonk Piano", true},
        {"F\xC3\xBCr Elise", false},
        {"Harbour Lights", false},
        {"Piano Man", false},
        {"Track of the Cat", false},
        {"1999", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GenericTrackName(c.name), c.generic) << c.name;
    }
}

Bytes Fixture(const std::string& name) {
    return testing::ReadFile(std::string(TUNEWRIGHT_TEST_DATA) + "/midi/" + name);
}

// A type 1 file of `tracks` tracks at 96 ticks a quarter, each playing one note on each channel
// of `channels`.
Bytes ManyParts(int tracks, int channels) {
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    file.push_back(static_cast<std::uint8_t>(tracks >> 8));
    file.push_back(static_cast<std::uint8_t>(tracks));
    file.insert(file.end(), {0, 96});
    for (int track = 0; track < tracks; ++track) {
        Bytes events;
        for (int channel = 0; channel < channels; ++channel) {
            const auto on = static_cast<std::uint8_t>(0x90 | channel);
            const auto off = static_cast<std::uint8_t>(0x80 | channel);
            events.insert(events.end(), {0x00, on, 0x48, 0x40, 0x60, off, 0x48, 0x40});
        }
        file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0});
        file.push_back(static_cast<std::uint8_t>(events.size() >> 8));
        file.push_back(static_cast<std::uint8_t>(events.size()));
        file.insert(file.end(), events.begin(), events.end());
    }
    return file;
}

TEST(MidiParts, ListsScoresAndChoosesTheParts) {
    MidiPartChoice choice;
    ReadFailure failure;
    // A track of several channels gives a part for each; the percussion scores nothing.
    ASSERT_TRUE(ChooseMidiPart(Fixture("melody-chords-drums.mid"), choice, failure));
    ASSERT_EQ(choice.parts.size(), 4u);
    const struct {
        int track;
        int channel;
        bool sharesTrack;
        std::size_t notes;
        bool percussion;
    } listed[] = {{2, 1, false, 18, false},
                  {3, 2, true, 8, false},
                  {3, 3, true, 24, false},
                  {4, 10, false, 16, true}};
    for (std::size_t i = 0; i < std::size(listed); ++i) {
        const MidiPart& part = choice.parts[i];
        EXPECT_EQ(part.track, listed[i].track) << i;
        EXPECT_EQ(part.channel, listed[i].channel) << i;
        EXPECT_EQ(part.sharesTrack, listed[i].sharesTrack) << i;
        EXPECT_EQ(part.notes, listed[i].notes) << i;
        EXPECT_EQ(part.percussion, listed[i].percussion) << i;
        EXPECT_LE(part.score, part.percussion ? 0.0 : 1.0) << i;
    }
    ASSERT_EQ(choice.chosen, 0u);
    EXPECT_GT(choice.parts[0].score, choice.parts[2].score + 0.1);
    EXPECT_EQ(choice.reason, "one note at a time, the highest part, mostly in steps");
    EXPECT_EQ(PartLabel(choice.parts[0]), "track 2 \"Harbour Lights\"");
    EXPECT_EQ(PartLabel(choice.parts[2]), "track 3, channel 3");

    // A name counts before how the part looks: the melody of five notes over chords of more.
    ASSERT_TRUE(ChooseMidiPart(Fixture("strummed.mid"), choice, failure));
    ASSERT_TRUE(choice.chosen.has_value());
    EXPECT_EQ(choice.parts[*choice.chosen].name, "Melody");
    EXPECT_EQ(choice.reason, "named as a melody");

    // One part alone; the same notes on two channels, where none stands out.
    ASSERT_TRUE(ChooseMidiPart(Fixture("low-tune.mid"), choice, failure));
    EXPECT_EQ(choice.chosen, 0u);
    EXPECT_EQ(choice.reason, "the only part");
    ASSERT_TRUE(ChooseMidiPart(ManyParts(1, 2), choice, failure));
    EXPECT_FALSE(choice.chosen.has_value());
    EXPECT_TRUE(choice.everyPart);
    EXPECT_EQ(choice.reason, "no part stands out as the melody");

    // Drums alone leave nothing to choose.
    ASSERT_TRUE(ChooseMidiPart(Fixture("drums-only.mid"), choice, failure));
    EXPECT_FALSE(choice.chosen.has_value());
    EXPECT_FALSE(choice.everyPart);

    // More parts than a song has are not listed: the default takes them all.
    ASSERT_TRUE(ChooseMidiPart(ManyParts(65, 16), choice, failure));
    EXPECT_TRUE(choice.parts.empty());
    EXPECT_TRUE(choice.everyPart);
    EXPECT_EQ(choice.reason, "the file has more than 1024 parts, far more than a song");
    ASSERT_TRUE(ChooseMidiPart(ManyParts(64, 16), choice, failure));
    EXPECT_EQ(choice.parts.size(), 1024u);

    // A file that does not parse fails as ReadMidi fails.
    EXPECT_FALSE(ChooseMidiPart(Fixture("truncated.mid"), choice, failure));
    EXPECT_NE(failure.reason.find("length field"), std::string::npos) << failure.reason;
}

}  // namespace
}  // namespace tunewright
