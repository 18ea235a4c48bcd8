/*
 * Turns the packed bits of a ringing tone into a tune's name and notes in two passes. The first
 * reads the commands, title, patterns and end in file order, each step starting at the bit where
 * the one before stopped, and stores the patterns as checked instructions. The second walks the
 * stored patterns with their loops and appends sounds to the tune, carrying scale, style and tempo
 * from one pattern into the next. A broken layout thus ends the reading before a note is appended,
 * while things merely changed or left out become warnings. A probe compares a file's opening bytes
 * without reading the song.
 */
#include "ott/ott_reader.h"

#include <algorithm>
#include <array>
#include <optional>

#include "ott/ott_layout.h"
#include "tune/title.h"

namespace tunewright {

namespace {

using namespace ott;

// The first three bytes of every ringing tone: the count of command parts, the programming
// command with its filler bit, the sound command and the first bit of the song type.
constexpr std::array<std::uint8_t, 3> kOpening = {kCommandParts, kProgrammingCommand << 1,
                                                  kSoundCommand << 1 | kBasicSong >> 2};
// The smallest ringing tone: the opening, the song type, an empty title, no patterns and the
// filler; the command end may be left out.
constexpr std::uint64_t kSmallestOttFile = 5;

// One instruction of a pattern, kept so that a loop can play it again.
struct Instruction {
    std::uint32_t id = 0;
    std::uint32_t value = 0;  // the note value, scale, style, tempo index or volume
    // Duration and specifier are filled for notes alone; other instructions leave them 0.
    std::uint32_t duration = 0;
    std::uint32_t specifier = 0;
};

// A pattern as it will be played: one that repeats an earlier pattern holds a copy of that one's
// instructions but keeps its own loop value.
struct Pattern {
    std::uint32_t id = 0;
    std::uint32_t loop = 0;
    std::vector<Instruction> instructions;
};

// Bits from a byte source, most significant first, with the place of each.
class BitSource {
public:
    // Starting from the source's position keeps bit numbers counted from the file's start even
    // when reading begins further in.
    explicit BitSource(ByteSource& source) : source_(source), start_(source.Position() * 8) {}

    // The bit about to be read, counted from the file's first bit.
    [[nodiscard]] std::uint64_t Bit() const noexcept { return start_ + read_; }
    [[nodiscard]] std::uint64_t BitsLeft() const noexcept {
        // Bytes not fetched yet, plus what remains of the byte in hand.
        return (source_.Size() - source_.Position()) * 8 + held_;
    }

    // False, reading nothing, when fewer than `count` bits are left.
    bool Read(int count, std::uint32_t& value) {
        // Checked before a bit is taken, so a failed read leaves the place unchanged and no byte
        // is fetched past the end.
        if (BitsLeft() < static_cast<std::uint64_t>(count)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < count; ++i) {
            // A byte is fetched when its first bit is needed, not sooner. After a field that ends
            // on a byte boundary nothing is held, and SkipToByte then skips nothing.
            if (held_ == 0) {
                byte_ = source_.ReadByte();
                held_ = 8;
            }
            --held_;
            // From the byte 01001010, a read of 7 bits gives 0100101 and leaves held_ at 1, with
            // the last 0 still to come.
            value = value << 1 | ((byte_ >> held_) & 1u);
        }
        read_ += static_cast<std::uint64_t>(count);
        return true;
    }

    // Skips to the next byte; false when the bits skipped are not all zero.
    bool SkipToByte() {
        // The mask covers just the unread low bits: with 2 held it is 0b11, with none held it is 0
        // and the answer is true.
        const bool zero = (byte_ & ((1u << held_) - 1)) == 0;
        read_ += held_;
        held_ = 0;
        return zero;
    }

private:
    ByteSource& source_;
    std::uint64_t start_;
    std::uint64_t read_ = 0;
    std::uint32_t byte_ = 0;
    unsigned held_ = 0;  // bits of `byte_` not read yet
};

// Serves one reading: the stored patterns, the playing state and the counts are not reset, so a
// second Read on the same object would start from what the first left.
class OttReader {
public:
    OttReader(ByteSource& source, Tune& tune, std::vector<std::string>& warnings,
              ReadFailure& failure)
        : bits_(source), source_(source), tune_(tune), warnings_(warnings), failure_(failure) {}

    bool Read() {
        tune_.name.clear();
        tune_.notes.Clear();
        if (source_.Size() - source_.Position() > kLargestOttFile) {
            failure_.reason = "the file is larger than " + std::to_string(kLargestOttFile >> 10) +
                              " KiB, more than any ringing tone";
            // The first byte past the limit. No field has been read yet, so the failure names a
            // byte and no bit.
            failure_.offset = source_.Position() + kLargestOttFile;
            failure_.bit.reset();
            return false;
        }
        // The order is that of the file, and the first step to fail stops the rest, so its reason
        // is not overwritten.
        if (!ReadCommands() || !ReadTitle() || !ReadPatterns() || !ReadEnd()) {
            return false;
        }
        // Nothing can fail from here on; a song that is too long is cut with a warning instead.
        Play();
        return true;
    }

private:
    // Returns false so that a caller can report and leave in one statement. The byte offset
    // follows from the bit: bit 43 lies in byte 5.
    bool Fail(std::string reason, std::uint64_t bit) {
        failure_.reason = std::move(reason);
        failure_.bit = bit;
        failure_.offset = bit / 8;
        failure_.line = 0;
        failure_.column = 0;
        return false;
    }

    // Reads a field of `count` bits called `what`; the file may not end inside it.
    bool Field(int count, std::uint32_t& value, const char* what) {
        const std::uint64_t at = bits_.Bit();
        if (!bits_.Read(count, value)) {
            return Fail(std::string("the file ends inside ") + what, at);
        }
        return true;
    }

    bool ReadCommands() {
        std::uint32_t value = 0;
        // Taken again before each field, so that a wrong value is reported at the field's first
        // bit and not at the place after it.
        std::uint64_t at = bits_.Bit();
        if (!Field(kCommandPartsBits, value, "the count of its command parts")) {
            return false;
        }
        if (value != kCommandParts) {
            return Fail("the file says it holds " + std::to_string(value) +
                            " command parts; a ringing tone holds 2, the programming command "
                            "and the sound command",
                        at);
        }
        at = bits_.Bit();
        if (!Field(kCommandBits, value, "the programming command")) {
            return false;
        }
        if (value != kProgrammingCommand) {
            return Fail("the first command part is not the ringing-tone programming command", at);
        }
        at = bits_.Bit();
        // The programming command takes 7 bits, so in a file read from its start this skips the
        // single bit 15.
        if (!bits_.SkipToByte()) {
            return Fail("the filler after the programming command is not zero", at);
        }
        at = bits_.Bit();
        if (!Field(kCommandBits, value, "the sound command")) {
            return false;
        }
        if (value != kSoundCommand) {
            return Fail("the second command part is not the sound command", at);
        }
        // Nothing is aligned from here to the song's end: in a file read from its start, the type
        // takes bits 23 to 25 and the title's length begins at bit 26.
        at = bits_.Bit();
        if (!Field(kSongTypeBits, value, "the song type")) {
            return false;
        }
        if (value == kTemporarySong) {
            return Fail("the song is a temporary song; only a basic song is read", at);
        }
        if (value != kBasicSong) {
            return Fail("the song type " + std::to_string(value) + " is not a basic song (1)", at);
        }
        return true;
    }

    bool ReadTitle() {
        std::uint32_t length = 0;
        if (!Field(kTitleLengthBits, length, "the title's length")) {
            return false;
        }
        // The characters go in as raw bytes, one by one; Finish must follow the last of them.
        TitleBuilder title(tune_);
        for (std::uint32_t i = 0; i < length; ++i) {
            std::uint32_t character = 0;
            if (!Field(kCharacterBits, character, "the title")) {
                return false;
            }
            title.Add(static_cast<std::uint8_t>(character));
        }
        title.Finish();
        return true;
    }

    bool ReadPatterns() {
        std::uint32_t count = 0;
        if (!Field(kPatternCountBits, count, "the song's count of patterns")) {
            return false;
        }
        patterns_.reserve(count);
        // Patterns are numbered from 1 for the messages. A count of 0 is accepted and gives a tune
        // without notes.
        for (std::uint32_t number = 1; number <= count; ++number) {
            if (!ReadPattern(number)) {
                return false;
            }
        }
        return true;
    }

    bool ReadPattern(std::uint32_t number) {
        const std::string which = "pattern " + std::to_string(number);
        std::uint32_t header = 0;
        const std::uint64_t at = bits_.Bit();
        if (!Field(kInstructionIdBits, header, "a pattern header")) {
            return false;
        }
        // The pattern before may have held more instructions than its count says; the id found
        // here is then that of an instruction, not 0.
        if (header != kPatternHeader) {
            return Fail(which + " does not begin with a pattern header (0) but with " +
                            std::to_string(header),
                        at);
        }
        Pattern pattern;
        std::uint32_t count = 0;
        if (!Field(kPatternIdBits, pattern.id, "a pattern header") ||
            !Field(kLoopBits, pattern.loop, "a pattern header") ||
            !Field(kInstructionCountBits, count, "a pattern header")) {
            return false;
        }
        pattern.instructions.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            Instruction instruction;
            if (!ReadInstruction(which, instruction)) {
                return false;
            }
            pattern.instructions.push_back(instruction);
        }
        // A pattern of no instructions plays the last pattern of its id again.
        if (count == 0) {
            // Searched from the back to find the latest one. The new pattern is not stored yet, so
            // it cannot find itself, and an earlier repeat already holds its copied instructions,
            // so repeats of repeats work. With no earlier pattern of this id the list stays empty
            // and plays nothing.
            const auto earlier = std::find_if(patterns_.rbegin(), patterns_.rend(),
                                              [&](const Pattern& p) { return p.id == pattern.id; });
            if (earlier != patterns_.rend()) {
                pattern.instructions = earlier->instructions;
            }
        }
        patterns_.push_back(std::move(pattern));
        return true;
    }

    // The id decides how many bits follow, so an unknown id cannot be skipped: the start of the
    // next instruction would be lost. With its id a note takes 12 bits, a tempo 8, a volume 7, a
    // scale or style 5.
    bool ReadInstruction(const std::string& which, Instruction& instruction) {
        const std::uint64_t at = bits_.Bit();
        if (!Field(kInstructionIdBits, instruction.id, "an instruction")) {
            return false;
        }
        switch (instruction.id) {
            case kNoteInstruction:
                return ReadNote(instruction);
            case kScaleInstruction:
                // Two bits hold 0 to 3, which are the four scales, so no range check is needed.
                return Field(kScaleBits, instruction.value, "a scale instruction");
            case kStyleInstruction: {
                const std::uint64_t valueAt = bits_.Bit();
                if (!Field(kStyleBits, instruction.value, "a style instruction")) {
                    return false;
                }
                if (instruction.value > kStaccato) {
                    return Fail(
                        "the style 3 is none of natural (0), continuous (1) and staccato (2)",
                        valueAt);
                }
                return true;
            }
            case kTempoInstruction:
                // Five bits hold 0 to 31, just the places in kTempos, which PlayNote relies on
                // when it indexes the table.
                return Field(kTempoBits, instruction.value, "a tempo instruction");
            case kVolumeInstruction:
                return Field(kVolumeBits, instruction.value, "a volume instruction");
            case kPatternHeader:
                return Fail(which + " ends before the count of instructions its header gives", at);
            default:
                return Fail(
                    "the instruction id " + std::to_string(instruction.id) +
                        " is none of note (1), scale (2), style (3), tempo (4) and volume (5)",
                    at);
        }
    }

    bool ReadNote(Instruction& note) {
        const std::uint64_t valueAt = bits_.Bit();
        if (!Field(kNoteValueBits, note.value, "a note")) {
            return false;
        }
        // Four bits reach 15, so 13 to 15 must be refused here; PlayNote turns the value into a
        // pitch without checking it again.
        if (note.value > kHighestNoteValue) {
            return Fail("the note value " + std::to_string(note.value) +
                            " is neither a pause (0) nor a note (1 to 12)",
                        valueAt);
        }
        const std::uint64_t durationAt = bits_.Bit();
        if (!Field(kDurationBits, note.duration, "a note")) {
            return false;
        }
        if (note.duration > kShortestDuration) {
            return Fail("the note duration " + std::to_string(note.duration) +
                            " is none of a full note (0) to a 32nd (5)",
                        durationAt);
        }
        // The four values of this field are the four modifiers, so each is valid.
        return Field(kSpecifierBits, note.specifier, "a note");
    }

    // After the song: zero bits up to the next byte and the command end. Anything else there is
    // left out with a warning.
    bool ReadEnd() {
        const std::uint64_t at = bits_.Bit();
        bool zero = bits_.SkipToByte();
        std::uint64_t extra = 0;
        // After the skip whole bytes remain, so reading 8 bits at a time cannot fail.
        while (bits_.BitsLeft() > 0) {
            std::uint32_t byte = 0;
            bits_.Read(8, byte);
            // Only the first byte is tested, as the command end. A second byte brings the warning
            // through the count whatever it holds, and a missing command end brings none.
            zero = zero && (extra > 0 || byte == 0);
            ++extra;
        }
        if (!zero || extra > 1) {
            warnings_.push_back("the file goes on after its song's end at bit " +
                                std::to_string(at) + ": what follows is left out");
        }
        return true;
    }

    // The patterns in playing order, into entries.
    void Play() {
        for (std::size_t i = 0; i < patterns_.size() && !cut_; ++i) {
            const Pattern& pattern = patterns_[i];
            const std::string which = "pattern " + std::to_string(i + 1);
            std::uint32_t plays = 1;
            // Tested before the endless loop, so a last pattern with the value 15 gets the warning
            // about repeated ringing and not the other one.
            if (i + 1 == patterns_.size()) {
                if (pattern.loop != 0) {
                    warnings_.push_back(
                        "the last pattern's loop value " + std::to_string(pattern.loop) +
                        " says how often a phone repeats the ringing: the song is played once");
                }
            } else if (pattern.loop == kLoopForEver) {
                warnings_.push_back(which + " repeats for ever (loop value 15): it is played once");
            } else {
                // The loop value counts repeats after the first playing: a value of 2 gives 3
                // plays.
                plays += pattern.loop;
            }
            for (std::uint32_t play = 0; play < plays && !cut_; ++play) {
                for (const Instruction& instruction : pattern.instructions) {
                    PlayInstruction(instruction);
                }
            }
        }
        // Counted as played, not as written: one volume instruction in a pattern played 3 times
        // counts 3. The same holds for the raised notes below.
        if (volumes_ > 0) {
            warnings_.push_back(std::to_string(volumes_) + " volume instruction" +
                                (volumes_ == 1 ? " is" : "s are") + " left out");
        }
        if (raisedNotes_ > 0) {
            warnings_.push_back(std::to_string(raisedNotes_) + " note" +
                                (raisedNotes_ == 1 ? "" : "s") +
                                " below f4 (c4 to e4) moved up an octave: notes go from f4 up");
        }
        if (cut_) {
            warnings_.push_back("the song plays more than the " + std::to_string(kMaxNoteEntries) +
                                " notes and pauses an RE file holds: it is cut after the " +
                                std::to_string(kMaxNoteEntries) + "th");
        }
    }

    void PlayInstruction(const Instruction& instruction) {
        switch (instruction.id) {
            case kNoteInstruction:
                PlayNote(instruction);
                break;
            case kScaleInstruction:
                // Scale, style and tempo stay in force until changed, across patterns too. A
                // pattern that changes its scale midway therefore starts its next loop in the
                // changed one.
                scale_ = instruction.value;
                break;
            case kStyleInstruction:
                style_ = instruction.value;
                break;
            case kTempoInstruction:
                tempoIndex_ = instruction.value;
                break;
            // Only volume instructions arrive here, since ReadInstruction refuses the ids 0, 6 and
            // 7.
            default:
                ++volumes_;
                break;
        }
    }

    void PlayNote(const Instruction& note) {
        // The rest of a pattern still runs after the cut; leaving here keeps notes that are
        // dropped out of the count of raised notes.
        if (cut_) {
            return;
        }
        const std::uint32_t units = NoteUnits(kTempos[tempoIndex_], note.duration, note.specifier);
        // Pauses must leave before PitchOf, which takes 1 to 12 and subtracts 1 from the value.
        if (note.value == kPauseValue) {
            AppendRun(kPausePitch, units);
            return;
        }
        int pitch = PitchOf(note.value, scale_);
        // In scale 0 the values 1 to 5 lie below f4: value 5, e4, becomes e5, while value 6 is f4
        // and stays.
        if (pitch < kLowestPitch) {
            pitch += kSemitonesPerOctave;
            ++raisedNotes_;
        }
        if (style_ == kStaccato) {
            // Half rounded down, but at least one unit, so that a very short note is still heard.
            // The pause takes the rest to keep the rhythm: 25 units become 12 of sound and 13 of
            // pause.
            const std::uint32_t sounding = std::max(units / 2, 1u);
            AppendRun(static_cast<std::uint8_t>(pitch), sounding);
            AppendRun(kPausePitch, units - sounding);
        } else {
            AppendRun(static_cast<std::uint8_t>(pitch), units);
        }
    }

    // One sound of `units` units, as in RTTL; once the tune is full, no more.
    void AppendRun(std::uint8_t pitch, std::uint32_t units) {
        // Once cut_ is set AppendSound is not called again, so a later, shorter sound cannot slip
        // in after one that did not fit.
        if (!cut_ && !AppendSound(tune_.notes, pitch, units)) {
            cut_ = true;
        }
    }

    // Reads through the same source as source_, which is used directly only for the size check,
    // before a bit is read.
    BitSource bits_;
    ByteSource& source_;
    Tune& tune_;
    // Added to, not cleared, so a caller's earlier warnings remain.
    std::vector<std::string>& warnings_;
    ReadFailure& failure_;
    std::vector<Pattern> patterns_;
    // These three begin at the layout's defaults, for a song whose first note comes before any
    // instruction that sets them.
    std::uint32_t scale_ = kFirstScale;
    std::uint32_t style_ = kNatural;
    std::uint32_t tempoIndex_ = kFirstTempoIndex;
    std::size_t volumes_ = 0;
    std::size_t raisedNotes_ = 0;
    bool cut_ = false;
};

}  // namespace

bool LooksLikeOtt(std::span<const std::uint8_t> head, std::uint64_t size) noexcept {
    // The sizes are tested first, so that std::equal does not run past a short head. The opening
    // bytes are 2, 74 and 58. The song type's last two bits top the fourth byte and must be 01,
    // which turns a temporary song (10) away; a head of three bytes passes without that test.
    return size >= kSmallestOttFile && size <= kLargestOttFile && head.size() >= kOpening.size() &&
           std::equal(kOpening.begin(), kOpening.end(), head.begin()) &&
           (head.size() < 4 || (head[3] >> 6) == (kBasicSong & 3));
}

bool ReadOtt(ByteSource& source, Tune& tune, std::vector<std::string>& warnings,
             ReadFailure& failure) {
    return OttReader(source, tune, warnings, failure).Read();
}

}  // namespace tunewright
