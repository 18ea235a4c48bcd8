/*
 * Turns the text of an iMelody file into a tune in three passes that must run in order: take the
 * bytes into memory, split them into unfolded lines and read the header values, then parse the
 * melody and write its sounds as tune entries. The melody line is only noted while the headers are
 * read and parsed after them, so a BEAT that stands below it still counts. Sounds are gathered in
 * a flat list, repeats already played out, because the octave move is chosen from all the notes
 * together. A breach of the format stops reading with a reason and a place; what a tune cannot
 * carry becomes a warning.
 */
#include "imelody/imelody_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "common/text_escaping.h"
#include "imelody/imelody_notation.h"
#include "tune/note_values.h"
#include "tune/title.h"

namespace tunewright {

namespace {

// A repeat count past this plays as often as this: the tune is full long before.
constexpr std::uint32_t kMostRepeats = 100000;
// A BEAT past this is refused; the format's own go from 25 to 900.
constexpr std::uint32_t kHighestReadBeat = 100000;

// Upper case, because both users fold the file's characters to upper case before comparing.
constexpr std::string_view kBegin = "BEGIN:IMELODY";

// The range test matters: setting the bit on every byte would turn '@' (0x40) into '`' (0x60), and
// repeat counts would no longer be found.
std::uint8_t Lower(std::uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c | 0x20) : c;
}

// Bytes from 0x80 up pass unchanged, whether char is signed or not, so UTF-8 text is not altered.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c & ~0x20) : c;
}

// Line ends are not blanks here: SplitLines tells the two apart to find continued lines, and
// LooksLikeImelody tests for line ends itself.
bool IsBlank(std::uint8_t c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// The text comes from the file, so it goes through Escape before it stands in a message.
std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted += Escape(text, EscapePolicy::kAsciiBytes);
    quoted += '\'';
    return quoted;
}

// Zero takes the plural.
std::string Count(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// One line of the file after unfolding: its bytes, and where in the file each one stands.
struct Line {
    std::string text;
    // As long as `text`, with at[i] the place of text[i], counted in the bytes read (Fail adds
    // base_). Folding leaves gaps: "A", CR, LF, space, "B" gives the text "AB" with the places 0
    // and 4.
    std::vector<std::size_t> at;
    // Gives a line without characters a place, since its `at` is empty.
    std::size_t start = 0;  // where the line starts in the file
};

// The lines of `bytes` after a BOM: CR LF, LF or CR end a line, unless a space or a tab follows,
// which continues it (the line end and that one white space are left out).
std::vector<Line> SplitLines(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::vector<Line> lines;
    Line line;
    line.start = from;
    for (std::size_t i = from; i < bytes.size();) {
        const std::uint8_t c = bytes[i];
        if (c != '\r' && c != '\n') {
            line.text += static_cast<char>(c);
            line.at.push_back(i);
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        // CR LF is taken as one line end; otherwise the LF would end a second, empty line, and the
        // white space after it would continue that one.
        if (c == '\r' && next < bytes.size() && bytes[next] == '\n') {
            ++next;
        }
        // The current line is not closed here, so what follows is added to it. A line that starts
        // with a blank therefore never stands alone, even when it holds nothing else.
        if (next < bytes.size() && IsBlank(bytes[next])) {
            i = next + 1;
            continue;
        }
        lines.push_back(std::move(line));
        // The moved-from line is replaced by a fresh one, so that no text or places carry over.
        line = Line{};
        line.start = next;
        i = next;
    }
    // Keeps a last line that has no line end. After a final line end `start` equals the size, and
    // no empty line is added.
    if (line.start < bytes.size()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// The part of a line between `first` and `last` without the white space at either end.
std::pair<std::size_t, std::size_t> Trimmed(const std::string& text, std::size_t first,
                                            std::size_t last) {
    // Positions are returned instead of text so that the caller can still look up places in
    // Line::at. For a part that is all blank both are equal.
    while (first < last && IsBlank(static_cast<std::uint8_t>(text[first]))) {
        ++first;
    }
    while (last > first && IsBlank(static_cast<std::uint8_t>(text[last - 1]))) {
        --last;
    }
    return {first, last};
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = Upper(c);
    }
    return upper;
}

// A sound of the melody before it becomes entries: a note's pitch code (outside f4 to d8 still
// possible) or a rest, and its length in units.
struct Sound {
    int pitch = kPausePitch;
    std::uint64_t units = 0;
    // This flag tells a rest from a note, not the pitch: until MakeEntries has moved them, notes
    // may have pitches outside a tune's range.
    bool rest = true;
};

// Only kStaccato changes the entries made; the other two are read alike.
enum class Style { kNatural, kContinuous, kStaccato };

// The commands of the melody that a tune cannot carry, counted for one warning each.
struct LeftOut {
    // Counted as written in the file: a command inside a repeat block counts once however often
    // the block plays, since only sounds are copied.
    std::size_t volume = 0;
    std::size_t vibration = 0;
    std::size_t backlight = 0;
    std::size_t led = 0;
    std::size_t forever = 0;
};

// Made for a single Read(): the members gathered on the way are not reset, so a second call would
// stop at "a second MELODY line". It keeps references to the caller's objects, which must outlive
// it.
class ImelodyReader {
public:
    ImelodyReader(ByteSource& source, Tune& tune, std::vector<std::string>& warnings,
                  ReadFailure& failure, ImelodyDetails& details)
        : source_(source), tune_(tune), warnings_(warnings), failure_(failure), details_(details) {}

    // Title, notes and warnings are reset first, so nothing of an earlier read remains. On failure
    // the tune may already have the title of a NAME line, while `details` is left as it was.
    bool Read() {
        TitleTune(tune_, "");
        tune_.notes.Clear();
        warnings_.clear();
        if (!ReadBytes() || !ReadLines() || !MakeEntries()) {
            return false;
        }
        // Filled last, because MakeEntries may still set full_.
        details_ = {beat_, style_ == Style::kStaccato, full_};
        return true;
    }

private:
    bool ReadBytes() {
        // Reading may begin past the start of the source; places are counted from here and moved
        // by base_ when reported.
        base_ = source_.Position();
        const std::uint64_t size = source_.Size() - base_;
        // Judged before AppendRest, so that an oversized file is never taken into memory. The
        // place reported is the first byte past the limit.
        if (size > kLargestImelodyFile) {
            failure_ = {"the file is larger than " + std::to_string(kLargestImelodyFile / 1024) +
                            " KiB, far more than any iMelody file",
                        base_ + kLargestImelodyFile, 0, 0};
            return false;
        }
        bytes_.clear();
        source_.AppendRest(bytes_);
        return true;
    }

    // `at` counts from where reading began; the line and column as the RTTL reader gives them.
    bool Fail(std::string reason, std::size_t at) {
        failure_.reason = std::move(reason);
        failure_.offset = base_ + at;
        std::uint64_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < at && i < bytes_.size(); ++i) {
            if (bytes_[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        failure_.line = line > 1 ? line : 0;
        failure_.column = line > 1 ? at - lineStart + 1 : 0;
        return false;
    }

    // For failures that no character of the file shows: the place is just past the last byte,
    // without line or column.
    bool FailAtEnd(std::string reason) {
        failure_ = {std::move(reason), base_ + bytes_.size(), 0, 0};
        return false;
    }

    // Header lines may come in any order between BEGIN and END. For BEAT a later line replaces an
    // earlier one, while a second MELODY or BEGIN is a failure.
    bool ReadLines() {
        const bool bom =
            bytes_.size() >= 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF;
        // The BOM is skipped by index and not removed, so places still count from the first byte
        // read.
        lines_ = SplitLines(bytes_, bom ? 3 : 0);
        std::size_t k = 0;
        while (k < lines_.size() && IsBlankLine(lines_[k])) {
            ++k;
        }
        if (k == lines_.size()) {
            return FailAtEnd(bytes_.empty() ? "the file is empty"
                                            : "the file holds only white space");
        }
        {
            // The line is not blank, so at[first] exists. The whole trimmed line is compared:
            // blanks round the colon do not match.
            const Line& line = lines_[k];
            const auto [first, last] = Trimmed(line.text, 0, line.text.size());
            if (UpperCase(std::string_view(line.text).substr(first, last - first)) != kBegin) {
                return Fail("the file does not begin with BEGIN:IMELODY", line.at[first]);
            }
        }
        // Holds a few distinct names for the warning, while unknownLines counts every such line.
        std::vector<std::string> unknown;
        std::size_t unknownLines = 0;
        bool ended = false;
        // The step still runs after END was met, so k then stands on the line after it; the check
        // for trailing lines below relies on that.
        for (++k; k < lines_.size() && !ended; ++k) {
            const Line& line = lines_[k];
            if (IsBlankLine(line)) {
                continue;
            }
            // The first colon splits the line; later ones belong to the value. Without a colon the
            // whole line is the key, and it is left out as unknown.
            const std::size_t colon = line.text.find(':');
            const auto [keyFirst, keyEnd] =
                Trimmed(line.text, 0, colon == std::string::npos ? line.text.size() : colon);
            std::string key =
                UpperCase(std::string_view(line.text).substr(keyFirst, keyEnd - keyFirst));
            // Parameters after the key ("NAME;CHARSET=UTF-8") change nothing that is read here.
            key = key.substr(0, key.find(';'));
            const auto [valueFirst, valueEnd] =
                colon == std::string::npos ? std::pair<std::size_t, std::size_t>{0, 0}
                                           : Trimmed(line.text, colon + 1, line.text.size());
            const std::string_view value =
                std::string_view(line.text).substr(valueFirst, valueEnd - valueFirst);
            // An empty value has no character of its own, so its place is one past the line's
            // last: for "BEAT:" at 10 to 14 it is 15.
            const std::size_t valueAt = valueFirst < line.at.size() ? line.at[valueFirst]
                                        : line.at.empty()           ? line.start
                                                                    : line.at.back() + 1;
            if (colon == std::string::npos) {
                ++unknownLines;
                AddUnknown(unknown, key);
            } else if (key == "END" && UpperCase(value) == "IMELODY") {
                // An END line with another value does not come here: it falls through to the
                // unknown lines, and reading goes on.
                ended = true;
                endAt_ = line.at[keyFirst];
            } else if (key == "BEGIN") {
                return Fail("a second BEGIN line before END:IMELODY", line.at[keyFirst]);
            } else if (key == "VERSION") {
                // The version changes nothing in how the file is read, so another one only gives a
                // warning.
                if (value != "1.0" && value != "1.2") {
                    warnings_.push_back("VERSION:" + Escape(value, EscapePolicy::kAsciiBytes) +
                                        " is neither 1.0 nor 1.2: the file is read as 1.2");
                }
            } else if (key == "NAME") {
                // Given everything after the colon, untrimmed, unlike the other values.
                TitleTune(tune_, std::string_view(line.text).substr(colon + 1));
            } else if (key == "BEAT") {
                if (!ReadBeat(value, valueAt)) {
                    return false;
                }
            } else if (key == "STYLE") {
                ReadStyle(value);
            } else if (key == "MELODY") {
                if (melodyLine_ != kNoLine) {
                    return Fail("a second MELODY line", line.at[keyFirst]);
                }
                // Only the position is kept: the durations need the final BEAT, which may stand
                // further down.
                melodyLine_ = k;
                melodyFirst_ = colon + 1;
            } else if (key != "FORMAT" && key != "COMPOSER" && key != "COPYRIGHT" &&
                       key != "VOLUME") {
                // The four keys named in the condition are known but have no use here, so they
                // pass without a warning.
                ++unknownLines;
                AddUnknown(unknown, key);
            }
        }
        if (unknownLines > 0) {
            std::string names;
            for (const std::string& name : unknown) {
                names += (names.empty() ? "" : ", ") + Quoted(name);
            }
            warnings_.push_back(Count(unknownLines, "line", "lines") +
                                " that iMelody does not define left out (" + names +
                                (unknown.size() < unknownLines ? ", ...)" : ")"));
        }
        // With an END line the failure points at it, since MELODY had to come before; otherwise it
        // points at the end of the file.
        if (melodyLine_ == kNoLine) {
            return ended ? Fail("the file has no MELODY line", endAt_)
                         : FailAtEnd("the file ends without a MELODY line");
        }
        if (!ended) {
            warnings_.push_back("the file ends without END:IMELODY: it may have been cut short");
        }
        // One warning covers all trailing lines. When END was never met, k is already at the end
        // and the loop does nothing.
        for (; k < lines_.size(); ++k) {
            if (!IsBlankLine(lines_[k])) {
                warnings_.push_back("the lines after END:IMELODY are left out");
                break;
            }
        }
        return ReadMelody();
    }

    // True for an empty line too, as all_of is for an empty range.
    static bool IsBlankLine(const Line& line) {
        return std::all_of(line.text.begin(), line.text.end(),
                           [](char c) { return IsBlank(static_cast<std::uint8_t>(c)); });
    }

    // Names are cut to 20 bytes before they are compared, so long keys that begin alike are shown
    // once; at most three keep the warning short.
    static void AddUnknown(std::vector<std::string>& unknown, const std::string& key) {
        const std::string shown = key.substr(0, 20);
        if (unknown.size() < 3 &&
            std::find(unknown.begin(), unknown.end(), shown) == unknown.end()) {
            unknown.push_back(shown);
        }
    }

    // Takes digits only, so a sign, an inner blank or an empty value is refused, and so is 0.
    // Tempos above the format's 900 are accepted up to kHighestReadBeat.
    bool ReadBeat(std::string_view value, std::size_t at) {
        std::uint32_t beat = 0;
        bool digits = !value.empty();
        for (const char c : value) {
            if (!IsDigit(static_cast<std::uint8_t>(c))) {
                digits = false;
                break;
            }
            // Held at 100001, one past the limit, so a long row of digits cannot wrap round to a
            // valid tempo: the largest step, 100001 * 10 + 9, fits 32 bits.
            beat = std::min(kHighestReadBeat + 1, beat * 10 + static_cast<std::uint32_t>(c - '0'));
        }
        if (!digits || beat == 0 || beat > kHighestReadBeat) {
            return Fail("BEAT:" + Escape(value, EscapePolicy::kAsciiBytes) +
                            " is not a tempo (the format's go from 25 to 900 beats a minute)",
                        at);
        }
        beat_ = beat;
        return true;
    }

    void ReadStyle(std::string_view value) {
        const std::string style = UpperCase(value);
        if (style == "S0") {
            style_ = Style::kNatural;
        } else if (style == "S1") {
            style_ = Style::kContinuous;
        } else if (style == "S2") {
            style_ = Style::kStaccato;
        } else {
            warnings_.push_back("STYLE:" + Escape(value, EscapePolicy::kAsciiBytes) +
                                " is none of S0, S1 and S2: the notes are read as S0 (natural)");
        }
    }

    // The melody's characters, folded to lower case, with their places in the file.
    [[nodiscard]] std::uint8_t At(std::size_t j) const {
        // Needs melodyLine_ set and j inside the line. Messages that quote the melody take the
        // line's text directly, so that they show the file's own case.
        return Lower(static_cast<std::uint8_t>(lines_[melodyLine_].text[j]));
    }
    // j may be the line's length, for a melody that stops too early: the place is then one past
    // its last character.
    [[nodiscard]] std::size_t Where(std::size_t j) const {
        const Line& line = lines_[melodyLine_];
        return j < line.at.size() ? line.at[j] : line.at.empty() ? line.start : line.at.back() + 1;
    }
    // `word` must be in lower case, as At folds the melody. j must not pass the end of the line,
    // or the unsigned subtraction would wrap.
    [[nodiscard]] bool Word(std::size_t j, std::string_view word) const {
        const std::string& text = lines_[melodyLine_].text;
        if (text.size() - j < word.size()) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (At(j + i) != static_cast<std::uint8_t>(word[i])) {
                return false;
            }
        }
        return true;
    }

    // The readers called here move j past what they take. As blocks cannot nest, one flag and one
    // start index are enough. "(c2d2@2)" puts c and d into sounds_, and ReadRepeat then adds them
    // once more: c d c d.
    bool ReadMelody() {
        const std::size_t end = lines_[melodyLine_].text.size();
        bool inBlock = false;
        std::size_t blockOpen = 0;   // where the open block's '(' stands
        std::size_t blockFirst = 0;  // its first sound
        for (std::size_t j = melodyFirst_; j < end;) {
            const std::uint8_t c = At(j);
            if (IsBlank(c)) {
                ++j;
                continue;
            }
            if (c == '(') {
                if (inBlock) {
                    return Fail(
                        "a repeat block opens inside another one, which iMelody does "
                        "not allow",
                        Where(j));
                }
                inBlock = true;
                blockOpen = j;
                // An index and not a pointer, since sounds_ may move in memory as it grows.
                blockFirst = sounds_.size();
                ++j;
            } else if (c == '@') {
                if (!inBlock) {
                    return Fail("'@' stands outside a repeat block '( ... @n)'", Where(j));
                }
                if (!ReadRepeat(j, end, blockFirst)) {
                    return false;
                }
                // ReadRepeat has taken the closing ')' as well, so the block is over.
                inBlock = false;
            } else if (c == ')') {
                // The ')' of a well-formed block is taken by ReadRepeat, so one met here is an
                // error in either case.
                return Fail(inBlock ? "the repeat block ends without its count '@n'"
                                    : "')' closes no repeat block",
                            Where(j));
            } else if (!ReadCommand(j) && !ReadSound(j, end)) {
                // Commands are tried first: "backon" begins with a note's letter and would
                // otherwise fail as a b without a duration. ReadSound has filled in the failure.
                return false;
            }
        }
        if (inBlock) {
            return Fail("the melody ends inside the repeat block that opens here",
                        Where(blockOpen));
        }
        return true;
    }

    // After '@': the count, an optional volume change, then ')'. Plays the block's sounds as
    // often as the count says (@0, for ever, once).
    bool ReadRepeat(std::size_t& j, std::size_t end, std::size_t blockFirst) {
        // The place of '@' is kept for the message below.
        const std::size_t at = j++;
        if (j == end || !IsDigit(At(j))) {
            return Fail("'@' is not followed by a repeat count", Where(at));
        }
        std::uint32_t count = 0;
        for (; j < end && IsDigit(At(j)); ++j) {
            // Held at kMostRepeats, so that the product cannot overflow; the digits beyond are
            // still passed over.
            count = std::min(kMostRepeats, count * 10 + static_cast<std::uint32_t>(At(j) - '0'));
        }
        // Only the signed forms are accepted in this place. The change is counted once, whatever
        // the repeat count.
        if (j + 1 < end && At(j) == 'v' && (At(j + 1) == '+' || At(j + 1) == '-')) {
            ++leftOut_.volume;
            j += 2;
        }
        while (j < end && IsBlank(At(j))) {
            ++j;
        }
        if (j == end || At(j) != ')') {
            return Fail("the repeat count is not followed by ')'", Where(j));
        }
        ++j;
        if (count == 0) {
            ++leftOut_.forever;
            count = 1;
        }
        // Fixed before copying, because Keep lengthens sounds_. The block has been played once
        // already, so the count starts at 1: @3 adds two copies. An empty block or a full tune
        // ends the loop at once instead of running up to 100000 rounds.
        const std::size_t blockEnd = sounds_.size();
        for (std::uint32_t again = 1; again < count && blockEnd > blockFirst && !full_; ++again) {
            for (std::size_t i = blockFirst; i < blockEnd; ++i) {
                Keep(sounds_[i]);
            }
        }
        return true;
    }

    // The sounds past the tune's last entry are not kept: each takes at least one entry.
    void Keep(const Sound& sound) {
        // Lets in one sound more than kMaxNoteEntries; later ones only set full_. Parsing goes on
        // regardless, so errors further on are still reported.
        if (sounds_.size() > kMaxNoteEntries) {
            full_ = true;
            return;
        }
        sounds_.push_back(sound);
    }

    // A volume, vibration, backlight or LED command, read and counted; false for anything else.
    bool ReadCommand(std::size_t& j) {
        // These words must be tried before the volume forms below, as two of them begin with v as
        // well. j moves only when a command was read, so ReadSound can start at the same character
        // after a false.
        static constexpr std::pair<std::string_view, std::size_t LeftOut::*> kWords[] = {
            {"vibeon", &LeftOut::vibration}, {"vibeoff", &LeftOut::vibration},
            {"backon", &LeftOut::backlight}, {"backoff", &LeftOut::backlight},
            {"ledon", &LeftOut::led},        {"ledoff", &LeftOut::led},
        };
        for (const auto& [word, counter] : kWords) {
            if (Word(j, word)) {
                ++(leftOut_.*counter);
                j += word.size();
                return true;
            }
        }
        if (At(j) != 'v') {
            return false;
        }
        const std::size_t end = lines_[melodyLine_].text.size();
        if (j + 1 < end && (At(j + 1) == '+' || At(j + 1) == '-')) {
            j += 2;
        } else if (j + 1 < end && IsDigit(At(j + 1))) {
            // Takes all the digits of the level; one left behind would be read as the start of a
            // sound and fail.
            for (++j; j < end && IsDigit(At(j)); ++j) {
            }
        } else {
            return false;
        }
        ++leftOut_.volume;
        return true;
    }

    // A note ("*5#c3." with its octave, accidental, duration and modifier) or a rest ("r2;").
    bool ReadSound(std::size_t& j, std::size_t end) {
        const std::size_t start = j;
        Sound sound;
        // A rest keeps the defaults of Sound and takes no octave or accidental.
        if (At(j) == 'r') {
            ++j;
        } else {
            int octave = kImelodyDefaultOctave;
            if (At(j) == '*') {
                if (++j == end || At(j) < '0' || At(j) > '8') {
                    return Fail("'*' is not followed by an octave 0 to 8", Where(start));
                }
                octave = At(j++) - '0';
            }
            int accidental = 0;
            if (j < end && (At(j) == '#' || At(j) == '&')) {
                // The accidental stands before the letter and is added to the semitone, so c flat
                // gives -1 and b sharp 12 in the same octave.
                accidental = At(j++) == '#' ? 1 : -1;
            }
            const int semitone = j < end ? SemitoneOfLetter(static_cast<char>(At(j))) : -1;
            if (semitone < 0) {
                // Nothing was taken yet, so the character itself is foreign. Otherwise an octave
                // or accidental came first, and the message quotes that.
                if (j == start) {
                    return Fail(Quoted(std::string(1, lines_[melodyLine_].text[j])) +
                                    " is not a note, a rest or a command of iMelody",
                                Where(j));
                }
                return Fail(Quoted(lines_[melodyLine_].text.substr(start, j - start)) +
                                " is not followed by a note's letter (c, d, e, f, g, a, b)",
                            Where(j));
            }
            ++j;
            sound = {ImelodyPitch(semitone + accidental, octave), 0, false};
        }
        // The duration has no default: a note or rest without one is a failure, also at the end of
        // the melody.
        if (j == end || At(j) < '0' || At(j) > '0' + kShortestNoteValue) {
            return Fail(Quoted(lines_[melodyLine_].text.substr(start, j - start)) +
                            " is not followed by a duration 0 to 5",
                        Where(j));
        }
        NoteValue value{static_cast<std::uint8_t>(At(j++) - '0'), NoteModifier::kPlain};
        if (j < end && (At(j) == '.' || At(j) == ':' || At(j) == ';')) {
            value.modifier = At(j) == '.'   ? NoteModifier::kDotted
                             : At(j) == ':' ? NoteModifier::kDoubleDotted
                                            : NoteModifier::kTriplet;
            ++j;
        }
        // beat_ is final by now, since the melody is parsed after all header lines.
        sound.units = UnitsOf(value, beat_);
        Keep(sound);
        return true;
    }

    // The whole tune moved by the octaves that fit the most notes into f4 to d8, the rest moved
    // by octaves into it; then the sounds as entries.
    bool MakeEntries() {
        WarnLeftOut();
        int shift = 0;
        std::size_t fitting = 0;
        std::size_t notes = 0;
        // The order decides ties: only a better count replaces the choice, so the smallest move
        // wins, and up wins over down. If two notes of three fit unmoved and two fit an octave up,
        // nothing moves. `notes` starts afresh each round and ends as the plain number of notes.
        for (const int octaves : {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8}) {
            std::size_t count = 0;
            notes = 0;
            for (const Sound& sound : sounds_) {
                if (!sound.rest) {
                    ++notes;
                    const int pitch = sound.pitch + kSemitonesPerOctave * octaves;
                    count += pitch >= kLowestPitch && pitch <= kHighestPitch ? 1 : 0;
                }
            }
            if (count > fitting) {
                fitting = count;
                shift = kSemitonesPerOctave * octaves;
            }
        }
        if (shift != 0) {
            warnings_.push_back(
                std::string("the tune is moved ") + (shift > 0 ? "up " : "down ") +
                Count(static_cast<std::size_t>(std::abs(shift / kSemitonesPerOctave)), "octave",
                      "octaves") +
                ", so that " +
                (fitting == notes ? "all its " : std::to_string(fitting) + " of its ") +
                Count(notes, "note", "notes") + " fit f4 to d8");
        }
        std::size_t folded = 0;
        for (Sound& sound : sounds_) {
            if (sound.rest) {
                sound.pitch = kPausePitch;
                continue;
            }
            int pitch = sound.pitch + shift;
            // Counted before folding, once per note however many octaves it moves.
            folded += pitch < kLowestPitch || pitch > kHighestPitch ? 1 : 0;
            // f4 to d8 spans more than an octave, so a step of one octave cannot jump over the
            // range.
            while (pitch < kLowestPitch) {
                pitch += kSemitonesPerOctave;
            }
            while (pitch > kHighestPitch) {
                pitch -= kSemitonesPerOctave;
            }
            // From here each note lies in a tune's range, as it must before it is narrowed to a
            // byte below.
            sound.pitch = pitch;
        }
        if (folded > 0) {
            warnings_.push_back(Count(folded, "note", "notes") +
                                " outside f4 to d8 moved by octaves into it");
        }

        for (const Sound& sound : sounds_) {
            // Staccato sounds for half the length, rounded down, and pauses for the rest: 25 units
            // become 12 and 13. A note of 1 unit keeps it, where halving would leave it silent.
            // Rests are not split.
            const std::uint64_t sounding = style_ == Style::kStaccato && !sound.rest
                                               ? std::max<std::uint64_t>(1, sound.units / 2)
                                               : sound.units;
            // The pause is tried only when the note went in. A false from either is taken to mean
            // that the tune is full.
            if (!AppendSound(tune_.notes, static_cast<std::uint8_t>(sound.pitch), sounding) ||
                !AppendSound(tune_.notes, kPausePitch, sound.units - sounding)) {
                full_ = true;
                break;
            }
        }
        // Set either by Keep, for too many sounds, or just above, when the entries ran out.
        if (full_) {
            // Where the melody is cut: every entry of the tune was appended above.
            std::uint64_t units = 0;
            for (const NoteEntry& entry : tune_.notes.Entries()) {
                units += entry.duration;
            }
            warnings_.push_back("the melody is longer than the " + std::to_string(kMaxNoteEntries) +
                                " notes and pauses an RE file holds: it is cut after " +
                                Seconds(units * kUnitMs));
        }
        // An empty melody is read successfully, with only this warning.
        if (sounds_.empty()) {
            warnings_.push_back("the melody holds no notes or rests");
        }
        return true;
    }

    // Kinds that did not occur give no warning. Blocks marked @0 have their own wording, as they
    // are played once and not left out.
    void WarnLeftOut() {
        const auto warn = [this](std::size_t count, std::string_view what) {
            if (count > 0) {
                warnings_.push_back(std::to_string(count) + " " + std::string(what) +
                                    " left out: a tune carries none");
            }
        };
        warn(leftOut_.volume,
             leftOut_.volume == 1 ? "volume change (V+, V-, Vn)" : "volume changes (V+, V-, Vn)");
        warn(leftOut_.vibration, leftOut_.vibration == 1 ? "vibration command (vibeon, vibeoff)"
                                                         : "vibration commands (vibeon, vibeoff)");
        warn(leftOut_.backlight, leftOut_.backlight == 1 ? "backlight command (backon, backoff)"
                                                         : "backlight commands (backon, backoff)");
        warn(leftOut_.led,
             leftOut_.led == 1 ? "LED command (ledon, ledoff)" : "LED commands (ledon, ledoff)");
        if (leftOut_.forever > 0) {
            warnings_.push_back(Count(leftOut_.forever, "repeat block", "repeat blocks") +
                                " marked @0 (for ever) played once");
        }
    }

    // Rounds to the nearest tenth in whole numbers: 1249 ms gives "1.2 s" and 1250 ms "1.3 s".
    static std::string Seconds(std::uint64_t ms) {
        const std::uint64_t tenths = (ms + 50) / 100;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
    }

    // The largest size_t, which no index into lines_ reaches.
    static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

    ByteSource& source_;
    Tune& tune_;
    std::vector<std::string>& warnings_;
    ReadFailure& failure_;
    ImelodyDetails& details_;
    std::uint64_t base_ = 0;
    // Kept after the lines are split, because Fail counts line feeds in it.
    std::vector<std::uint8_t> bytes_;
    std::vector<Line> lines_;
    std::size_t melodyLine_ = kNoLine;
    std::size_t melodyFirst_ = 0;  // the melody's first character in its line
    // Where the END key stands; it means something only once that line was met.
    std::size_t endAt_ = 0;
    // Stands when the file has no BEAT line.
    std::uint32_t beat_ = kImelodyDefaultBeat;
    Style style_ = Style::kNatural;
    std::vector<Sound> sounds_;
    bool full_ = false;  // more sounds than a tune holds entries
    LeftOut leftOut_;
};

}  // namespace

// Passes over the same BOM and white space as the reader, but tests a prefix only: text after
// IMELODY on that line is refused later, by ReadLines. In a head of 64 bytes the 13 characters
// leave room for 51 bytes before them.
bool LooksLikeImelody(std::span<const std::uint8_t> head) noexcept {
    std::size_t i = 0;
    if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        i = 3;
    }
    while (i < head.size() && (IsBlank(head[i]) || head[i] == '\r' || head[i] == '\n')) {
        ++i;
    }
    // i never passes the head's size, so the subtraction cannot wrap; a head too short for the
    // word is not claimed.
    if (head.size() - i < kBegin.size()) {
        return false;
    }
    for (std::size_t k = 0; k < kBegin.size(); ++k) {
        if (static_cast<char>(Upper(static_cast<char>(head[i + k]))) != kBegin[k]) {
            return false;
        }
    }
    return true;
}

bool ReadImelody(ByteSource& source, Tune& tune, std::vector<std::string>& warnings,
                 ReadFailure& failure) {
    // For callers with no use for the details: they are filled in and dropped.
    ImelodyDetails details;
    return ReadImelody(source, tune, warnings, failure, details);
}

bool ReadImelody(ByteSource& source, Tune& tune, std::vector<std::string>& warnings,
                 ReadFailure& failure, ImelodyDetails& details) {
    // A fresh reader for each call, as its state serves one file.
    return ImelodyReader(source, tune, warnings, failure, details).Read();
}

}  // namespace tunewright
