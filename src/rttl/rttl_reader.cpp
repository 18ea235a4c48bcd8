#include "rttl/rttl_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/text_escaping.h"
#include "rttl/collection.h"
#include "rttl/notation.h"
#include "tune/title.h"

namespace tunewright {

namespace {

constexpr int kNoSemitone = -1;
// The farthest a tune is moved: further than the notes of any tune reach.
constexpr std::int64_t kMostSemitones = 127;

// The names that read (kSemitoneNames, then kOtherNoteNames) by letter ('a' to 'h') and
// sharpness, so that a note costs one look-up.
constexpr auto kSemitoneByLetter = [] {
    std::array<std::array<int, 2>, 8> byLetter{};
    for (auto& row : byLetter) {
        row = {kNoSemitone, kNoSemitone};
    }
    for (int semitone = 0; semitone < kSemitonesPerOctave; ++semitone) {
        const SemitoneName& name = kSemitoneNames[static_cast<std::size_t>(semitone)];
        byLetter[static_cast<std::size_t>(name.letter - 'a')][name.sharp ? 1 : 0] = semitone;
    }
    for (const NoteName& name : kOtherNoteNames) {
        byLetter[static_cast<std::size_t>(name.letter - 'a')][name.sharp ? 1 : 0] = name.semitone;
    }
    return byLetter;
}();

int SemitoneOf(char letter, bool sharp) {
    if (letter < 'a' || letter > 'h') {
        return kNoSemitone;
    }
    return kSemitoneByLetter[static_cast<std::size_t>(letter - 'a')][sharp ? 1 : 0];
}

// Characters that may begin a note: a duration digit or a note letter. Upper-case letters have
// already been folded to lower case when they get here.
bool StartsNote(unsigned c) {
    return c == '1' || c == '2' || c == '3' || c == '4' || c == '8' || (c >= 'a' && c <= 'h') ||
           c == static_cast<unsigned>(kPauseLetter);
}

bool IsDigit(unsigned c) {
    return c >= '0' && c <= '9';
}

bool IsOctaveDigit(unsigned c) {
    return c >= static_cast<unsigned>('0' + kLowestOctave) &&
           c <= static_cast<unsigned>('0' + kHighestOctave);
}

std::uint8_t FoldCase(std::uint8_t c) {
    return c >= 'A' && c <= 'Z' ? c | 0x20 : c;
}

// A byte that shows as nothing, in words: most people cannot read "'\x0D'".
std::string ByteInWords(std::uint8_t byte) {
    switch (byte) {
        case 0x00:
            return "a NUL byte";
        case '\t':
            return "a tab";
        case '\n':
            return "a line break (LF)";
        case '\r':
            return "a line break (CR)";
        case '\v':
            return "a vertical tab";
        case '\f':
            return "a form feed";
        case 0x1B:
            return "an escape character (ESC)";
        case ' ':
            return "a space";
        case 0x7F:
            return "a delete character (DEL)";
        default:
            return byte < 0x20 ? "the control character " + Hex(byte) : std::string();
    }
}

// Bytes of the source as a reason shows them: between quotes, or a first byte that shows as
// nothing in words, the rest quoted after it.
std::string Quoted(std::string_view text) {
    if (!text.empty()) {
        if (std::string words = ByteInWords(static_cast<std::uint8_t>(text.front()));
            !words.empty()) {
            return text.size() == 1 ? words : words + " followed by " + Quoted(text.substr(1));
        }
    }
    std::string quoted(1, '\'');
    quoted += Escape(text, EscapePolicy::kAsciiBytes);
    quoted += '\'';
    return quoted;
}

// "an octave", "2 octaves".
std::string Octaves(std::int64_t count) {
    return count == 1 ? "an octave" : std::to_string(count) + " octaves";
}

// The name of a note moved outside the octaves that read, such as "c3" or "a#-1".
std::string NoteNameOf(std::int64_t pitch) {
    const std::int64_t steps = pitch - kPitchOfC4;
    const std::int64_t octave =
        kLowestOctave + (steps >= 0 ? steps / kSemitonesPerOctave
                                    : -((-steps + kSemitonesPerOctave - 1) / kSemitonesPerOctave));
    const auto semitone =
        static_cast<std::size_t>(steps - (octave - kLowestOctave) * kSemitonesPerOctave);
    const SemitoneName& name = kSemitoneNames[semitone];
    std::string text(1, name.letter);
    if (name.sharp) {
        text += '#';
    }
    return text + std::to_string(octave);
}

// What is left of the source after a reading helper's step. The helpers answer this, while the
// Read... steps and the checks answer success.
enum class Remaining { More, None };

class RttlReader {
public:
    RttlReader(ByteSource& source, Tune& tune, ReadFailure& failure, const RttlOptions& options)
        : source_(source),
          tune_(tune),
          failure_(failure),
          moved_(options.transpose.has_value()),
          transpose_(options.transpose.value_or(0)) {}

    bool Read() {
        tune_.name.clear();
        tune_.notes.Clear();
        failure_.hint.clear();
        failure_.fittingTranspose.reset();
        failure_.collectionTunes = 0;
        const bool read = ReadTitle() && ReadHeader() && ReadNotes();
        if (read && !surveying_) {
            return true;
        }
        return FailWithHints(read);
    }

private:
    // Reads one byte into the current character unless the source is at its end, where the
    // current character stays as it was. Letters are folded so that "C" reads as "c".
    Remaining NextChar() {
        if (source_.AtEnd()) {
            return Remaining::None;
        }
        current_ = FoldCase(source_.ReadByte());
        CountLineEnd(current_);
        return Remaining::More;
    }

    // Keeps count of the lines read, so that a failure can say on which line it lies.
    void CountLineEnd(unsigned byte) {
        if (byte == '\n') [[unlikely]] {
            EndLine();
        }
    }

    void EndLine() {
        if (line_ == 1) {
            firstLineHoldsHeader_ = lines_.LineHoldsHeader();
        }
        lines_.LineEnd(source_.Position() - lineStart_);
        ++line_;
        previousLineStart_ = lineStart_;
        lineStart_ = source_.Position();
    }

    // Passes a ':' or '=' that the reading steps skip to the collection's scanner; the line ends
    // reach it through CountLineEnd.
    void Notice(unsigned c) {
        // One test on the way of every separator: ':' and '=' lie in 0x38..0x3F, with digits
        // and signs that are no separator's business.
        if ((c | 7u) == 0x3Fu) [[unlikely]] {
            if (c == ':') {
                lines_.Colon();
            } else if (c == '=') {
                lines_.Equals();
            }
        }
    }

    // Reads up to and including the next `wanted` byte. Remaining::More means that it was found
    // and more bytes follow it; otherwise the source is used up, the byte found last or not.
    Remaining SkipPast(std::uint8_t wanted) {
        bool found = false;
        while (!found && !source_.AtEnd()) {
            const std::uint8_t byte = source_.ReadByte();
            CountLineEnd(byte);
            Notice(byte);
            found = byte == wanted;
        }
        return found && !source_.AtEnd() ? Remaining::More : Remaining::None;
    }

    // Reads decimal digits into `value`, wrapping like a signed 32-bit integer; the character
    // that ends the number is consumed.
    Remaining ReadNumber(std::int32_t& value) {
        std::uint32_t number = 0;
        for (;;) {
            NextChar();
            if (!IsDigit(current_)) {
                break;
            }
            number = number * 10u + static_cast<std::uint32_t>(current_ - '0');
            if (source_.AtEnd()) {
                break;
            }
        }
        value = static_cast<std::int32_t>(number);
        return source_.AtEnd() ? Remaining::None : Remaining::More;
    }

    bool Fail(std::string reason, std::uint64_t offset) {
        failure_.reason = std::move(reason);
        failure_.offset = offset;
        // The place lies on the line being read, or on the one before when the line end that
        // closed its note has been read since.
        const bool onThisLine = offset >= lineStart_;
        const std::uint64_t line = onThisLine ? line_ : line_ - 1;
        const std::uint64_t lineStart = onThisLine ? lineStart_ : previousLineStart_;
        failure_.line = line > 1 ? line : 0;
        failure_.column = line > 1 ? offset - lineStart + 1 : 0;
        return false;
    }

    // A failure because the file ends: the end is the place, and its line adds nothing.
    bool FailAtEnd(std::string reason) {
        failure_.reason = std::move(reason);
        failure_.offset = source_.Position();
        failure_.line = 0;
        failure_.column = 0;
        return false;
    }

    // Offset of the current character, the byte read last.
    std::uint64_t Here() const { return source_.Position() - 1; }

    bool ReadTitle() {
        if (source_.AtEnd()) {
            // No byte shows it: an empty file has no place to name.
            FailAtEnd("the file is empty");
            failure_.offset = std::nullopt;
            return false;
        }
        TitleBuilder title(tune_);
        for (;;) {
            current_ = source_.ReadByte();
            CountLineEnd(current_);
            if (source_.AtEnd()) {
                return FailAtEnd(current_ == ':'
                                     ? "the file ends right after the title's ':'; the d=, o= and "
                                       "b= values and the notes are missing"
                                     : "the file has no ':' after the title, so it holds no d=, "
                                       "o= and b= values and no notes");
            }
            if (current_ == ':') {
                lines_.Colon();
                break;
            }
            title.Add(static_cast<std::uint8_t>(current_));
        }
        title.Finish();
        return true;
    }

    bool ReadHeader() {
        // The keys are not looked at: the first three values are the default duration, the
        // default octave and the tempo, in that order.
        static constexpr const char* kMissing[] = {
            "the header has no d=, o= and b= values",
            "the header stops after its first value (d=); the o= and b= values are missing",
            "the header stops after its second value (o=); the b= value is missing"};
        std::int32_t* const values[] = {&defaultDuration_, &defaultOctave_, &tempo_};
        for (int i = 0; i < 3; ++i) {
            if (SkipPast('=') == Remaining::None) {
                return FailAtEnd(kMissing[i]);
            }
            const Remaining after = ReadNumber(*values[i]);
            if (i < 2) {
                Notice(current_);
            }
            if (after == Remaining::None && i == 2) {
                return FailAtEnd(IsDigit(current_)
                                     ? "the file ends right after the b= value; a ':' and the "
                                       "notes should follow it"
                                     : EndsAfterHeader(static_cast<std::uint8_t>(current_)));
            }
        }
        return true;
    }

    // "the file ends right after the header's ','", or "..., with a line break (LF)".
    static std::string EndsAfterHeader(std::uint8_t last) {
        const std::string words = ByteInWords(last);
        return "the file ends right after the header" +
               (words.empty() ? "'s " + Quoted(std::string(1, static_cast<char>(last)))
                              : ", with " + words) +
               "; the notes are missing";
    }

    // Reads after a duration digit; the prefix may not be the last thing in the file. Answers
    // success, as the Read... steps do.
    bool NextInPrefix(std::string_view prefix) {
        return NextChar() == Remaining::More || FailInPrefix(prefix);
    }

    // Out of line, so that the reading path stays small enough to be inlined.
    [[gnu::noinline]] bool FailInPrefix(std::string_view prefix) {
        return FailAtEnd("the file ends after the duration " + Quoted(prefix) +
                         ", before the note's name");
    }

    // Points at the '3' itself, the byte before the current one.
    [[gnu::noinline]] bool FailThree() {
        return Fail("'3' is neither a duration (1, 2, 4, 8, 16, 32) nor an octave (4 to 8)",
                    Here() - 1);
    }

    // The optional duration prefix ("1", "16", "2", "4", "8", "32") before a note's letter.
    // The five tests run one after the other on whatever character is current, so a malformed
    // prefix such as "12" passes more than one; the last one passed sets the duration.
    bool ReadDurationPrefix(std::int32_t& duration) {
        if (current_ == '1') {
            if (!NextInPrefix("1")) {
                return false;
            }
            if (current_ == '6') {
                if (!NextInPrefix("16")) {
                    return false;
                }
                duration = 16;
            } else {
                duration = 1;
            }
        }
        for (const char digit : {'2', '4', '8'}) {
            if (current_ == static_cast<unsigned>(digit)) {
                if (!NextInPrefix(std::string_view(&digit, 1))) {
                    return false;
                }
                duration = digit - '0';
            }
        }
        if (current_ == '3') {
            if (!NextInPrefix("3")) {
                return false;
            }
            if (current_ != '2') {
                return FailThree();
            }
            if (!NextInPrefix("32")) {
                return false;
            }
            duration = 32;
        }
        return true;
    }

    // The note's pitch code, its range checked. In the notation's way the octave in force is
    // checked for every note, pauses included, then the pitch; moved, only the moved note's
    // pitch. A note out of range fails, and reading goes on to see whether a move by octaves
    // would fit the whole tune (the survey): the range is then no longer checked.
    bool PitchOf(std::uint8_t letter, bool sharp, std::int32_t octave, std::uint64_t noteStart,
                 std::uint64_t nameOffset, std::uint8_t& pitch) {
        // Only the default can be outside: a digit outside 4..8 is not read as an octave.
        if ((octave < kLowestOctave || octave > kHighestOctave) && !moved_ && !surveying_)
            [[unlikely]] {
            FailOctave(octave, noteStart);
        }
        if (letter == kPauseLetter && !sharp) {
            pitch = kPausePitch;
            return true;
        }
        const int semitone = SemitoneOf(static_cast<char>(letter), sharp);
        if (semitone == kNoSemitone) {
            return FailUnknownName(letter, sharp, nameOffset);
        }
        // Wide enough for any default octave and move.
        const std::int64_t moved =
            semitone + std::int64_t{kSemitonesPerOctave} * (std::int64_t{octave} - kLowestOctave) +
            kPitchOfC4 + transpose_;
        pitch = static_cast<std::uint8_t>(moved);
        if (surveying_) [[unlikely]] {
            Survey(moved);
        } else if (moved < kLowestPitch || moved > kHighestPitch) [[unlikely]] {
            FailOutOfRange(letter, sharp, octave, moved, nameOffset);
            Survey(moved);
        }
        return true;
    }

    void Survey(std::int64_t moved) {
        lowest_ = std::min(lowest_, moved);
        highest_ = std::max(highest_, moved);
    }

    [[gnu::noinline]] void FailOctave(std::int32_t octave, std::uint64_t noteStart) {
        Fail("the default octave o=" + std::to_string(octave) +
                 " is outside 4 to 8, and the note has no octave of its own",
             noteStart);
        StartSurvey();
    }

    // The notes before the failure are in the table, all in range: the survey starts from them.
    void StartSurvey() {
        rangeFailure_ = failure_;
        surveying_ = true;
        for (const NoteEntry& entry : tune_.notes.Entries()) {
            if (entry.pitch != kPausePitch) {
                lowest_ = std::min<std::int64_t>(lowest_, entry.pitch);
                highest_ = std::max<std::int64_t>(highest_, entry.pitch);
            }
        }
    }

    // The failures below are out of line, so that building their messages costs the reading
    // path nothing.
    [[gnu::noinline]] bool FailUnknownName(std::uint8_t letter, bool sharp, std::uint64_t offset) {
        if (letter == kPauseLetter) {
            return Fail("'p#' is not a note name: a pause 'p' takes no '#'", offset);
        }
        if (letter < 'a' || letter > 'z') {
            return Fail(QuotedName(letter, sharp) +
                            " stands where the note's name should follow its duration",
                        offset);
        }
        return Fail(QuotedName(letter, sharp) +
                        " is not a note name; notes are c, d, e, f, g, a and b (or h), each with "
                        "or without '#', and p is a pause",
                    offset);
    }

    [[gnu::noinline]] void FailOutOfRange(std::uint8_t letter, bool sharp, std::int32_t octave,
                                          std::int64_t moved, std::uint64_t offset) {
        std::string note(1, static_cast<char>(letter));
        if (sharp) {
            note += '#';
        }
        note += std::to_string(octave);
        if (moved_) {
            note += ", moved to " + NoteNameOf(moved) + ",";
        }
        Fail("the note " + note + (moved < kLowestPitch ? " is too low" : " is too high") +
                 ": notes go from f4 up to d8",
             offset);
        StartSurvey();
    }

    // After a failure: the first failure is the one told, with what the rest of the source
    // shows. A tune that failed on its range alone and fits once moved by octaves says by how
    // much; a source whose first line held a tune says whether it is a collection, reading the
    // rest for it.
    // `surveyed` says that the survey read to the end with nothing else amiss.
    [[gnu::noinline]] bool FailWithHints(bool surveyed) {
        if (surveying_) {
            failure_ = rangeFailure_;
        }
        if (surveyed) {
            AddHint(OctaveHint());
        }
        if (line_ == 1 ? lines_.LineHoldsHeader() : firstLineHoldsHeader_) {
            AddHint(CollectionHintFromTheRest());
        }
        return false;
    }

    void AddHint(const std::string& hint) {
        if (hint.empty()) {
            return;
        }
        failure_.hint += failure_.hint.empty() ? hint : "; " + hint;
    }

    // The move by whole octaves, beyond the one given, that fits every note into range: the
    // smallest, and none when no move of at most kMostSemitones does. The move, the given one
    // included, goes into the failure's fittingTranspose too.
    std::string OctaveHint() {
        if (lowest_ > highest_) {
            return {};  // no notes, only pauses
        }
        const std::int64_t least = kLowestPitch - lowest_;
        const std::int64_t most = kHighestPitch - highest_;
        if (least > most) {
            return {};
        }
        // The whole octaves from least to most, the one nearest no move.
        const auto floorDiv = [](std::int64_t a, std::int64_t b) {
            return a >= 0 ? a / b : -((-a + b - 1) / b);
        };
        const std::int64_t up = -floorDiv(-least, kSemitonesPerOctave);
        const std::int64_t down = floorDiv(most, kSemitonesPerOctave);
        if (up > down) {
            return {};
        }
        const std::int64_t octaves = up > 0 ? up : (down < 0 ? down : 0);
        const std::int64_t total = transpose_ + octaves * kSemitonesPerOctave;
        if (total < -kMostSemitones || total > kMostSemitones) {
            return {};
        }
        failure_.fittingTranspose = static_cast<std::int32_t>(total);
        const std::string option = "--transpose " + std::to_string(total);
        if (octaves == 0) {
            // Only a pause's octave failed: moved, pauses are exempt.
            return "every note fits as it is, and " + option +
                   " leaves the pauses out of the check";
        }
        if (total % kSemitonesPerOctave != 0) {
            return std::string("moving it ") + (total > 0 ? "up " : "down ") +
                   std::to_string(total > 0 ? total : -total) + " semitones fits: " + option;
        }
        const std::int64_t totalOctaves = total / kSemitonesPerOctave;
        return std::string("moving it ") + (total > 0 ? "up " : "down ") +
               Octaves(totalOctaves > 0 ? totalOctaves : -totalOctaves) + " fits: " + option;
    }

    // The rest of the source read through the collection's scanner: the tunes of the
    // collection, as a hint, or nothing.
    std::string CollectionHintFromTheRest() {
        // The character current at a failure is one that no step has passed on yet.
        Notice(current_);
        while (!source_.AtEnd()) {
            const std::uint8_t byte = source_.ReadByte();
            CountLineEnd(byte);
            Notice(byte);
        }
        const std::size_t tunes = source_.Position() > lineStart_
                                      ? lines_.TunesWithLastLine(source_.Position() - lineStart_)
                                      : lines_.Tunes();
        failure_.collectionTunes = tunes;
        return tunes == 0 ? std::string() : CollectionHint(tunes);
    }

    static std::string QuotedName(std::uint8_t letter, bool sharp) {
        const char name[] = {static_cast<char>(letter), '#'};
        return Quoted(std::string_view(name, sharp ? 2 : 1));
    }

    [[gnu::noinline]] bool FailNoLength(std::int32_t duration, std::uint64_t noteStart) {
        if (tempo_ == 0) {
            return Fail("the tempo b=0 gives the notes no length", noteStart);
        }
        if (duration == 0) {
            return Fail(
                "the default duration d=0 gives a note without a duration of its own no "
                "length",
                noteStart);
        }
        return Fail("the tempo b=" + std::to_string(tempo_) + " is too large: times the duration " +
                        std::to_string(duration) + " it leaves the note no length",
                    noteStart);
    }

    // The note's length in time units: a quarter note at tempo 120 is 62 units.
    bool UnitsOf(std::int32_t duration, bool dotted, std::uint64_t noteStart, std::uint8_t& units) {
        // Tempo and duration multiply like signed 32-bit integers, wrapping on overflow.
        const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(tempo_) *
                                                       static_cast<std::uint32_t>(duration));
        if (product == 0) {
            return FailNoLength(duration, noteStart);
        }
        const double quotient =
            (dotted ? kDottedUnits : kPlainUnits) / static_cast<double>(product);
        // The low 8 bits of the truncated quotient, as two's complement; no clamping to 255.
        units = static_cast<std::uint8_t>(static_cast<std::int32_t>(std::trunc(quotient)));
        if (units == 0) {
            units = 1;
        }
        return true;
    }

    bool Append(NoteEntry entry, std::uint64_t noteStart) {
        // A note's units fit one entry; two equal notes in a row are split by a pause of one
        // unit, two pauses are not.
        if (!AppendSound(tune_.notes, entry.pitch, entry.duration)) {
            return Fail("the tune is longer than " + std::to_string(kMaxNoteEntries) +
                            " notes and pauses (two equal notes in a row take a short pause "
                            "between them)",
                        noteStart);
        }
        return true;
    }

    bool ReadNotes() {
        for (;;) {
            while (!StartsNote(current_)) {
                Notice(current_);
                if (NextChar() == Remaining::None) {
                    return true;
                }
            }
            const std::uint64_t noteStart = Here();

            std::int32_t duration = defaultDuration_;
            if (!ReadDurationPrefix(duration)) {
                return false;
            }
            const auto letter = static_cast<std::uint8_t>(current_);
            const std::uint64_t nameOffset = Here();

            // After the letter: an optional "#", an optional "." and an optional octave digit,
            // in this order; the file may end after any of them.
            bool sharp = false;
            bool dotted = false;
            std::int32_t octave = defaultOctave_;
            Remaining after = NextChar();
            if (after == Remaining::More && current_ == '#') {
                sharp = true;
                after = NextChar();
            }
            if (after == Remaining::More && current_ == '.') {
                dotted = true;
                after = NextChar();
            }
            if (after == Remaining::More && IsOctaveDigit(current_)) {
                octave = static_cast<std::int32_t>(current_ - '0');
                NextChar();
            }

            std::uint8_t pitch = 0;
            std::uint8_t units = 0;
            if (!PitchOf(letter, sharp, octave, noteStart, nameOffset, pitch) ||
                !UnitsOf(duration, dotted, noteStart, units) ||
                !Append({pitch, units}, noteStart)) {
                return false;
            }
            if (source_.AtEnd()) {
                return true;
            }
        }
    }

    ByteSource& source_;
    Tune& tune_;
    ReadFailure& failure_;
    // Whether the notes are moved, and by how many semitones.
    const bool moved_;
    const std::int64_t transpose_;
    // While surveying: the lowest and highest note, moved, of the tune so far.
    std::int64_t lowest_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest_ = std::numeric_limits<std::int64_t>::min();
    // After a note out of range: the failure, while the rest is read to see what would fit.
    bool surveying_ = false;
    ReadFailure rangeFailure_;
    // The lines seen as a collection's, and whether the first held a title and a header.
    CollectionScanner lines_;
    bool firstLineHoldsHeader_ = false;
    // Wider than a byte on purpose: a store to a byte-sized member may alias any object, so the
    // compiler would reload the source's read position after every character.
    unsigned current_ = 0;
    std::int32_t defaultDuration_ = 0;
    std::int32_t defaultOctave_ = 0;
    std::int32_t tempo_ = 0;
    // The line being read, counted from 1, and where it and the line before it start.
    std::uint64_t line_ = 1;
    std::uint64_t lineStart_ = 0;
    std::uint64_t previousLineStart_ = 0;
};

}  // namespace

bool ReadRttl(ByteSource& source, Tune& tune, ReadFailure& failure, const RttlOptions& options) {
    return RttlReader(source, tune, failure, options).Read();
}

bool ReadRttl(ByteSource& source, Tune& tune, ReadFailure& failure) {
    return ReadRttl(source, tune, failure, RttlOptions{});
}

}  // namespace tunewright
