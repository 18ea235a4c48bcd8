/*
 * Splits a text of one-a-line tunes into lines, counts its tunes and derives file names from their
 * titles. Lines are streamed from a byte source, and counting keeps only a few flags and totals,
 * so neither needs the whole text in memory. A name is built by filtering the title, trimming and
 * cutting it, then stepping aside from device names; a number is added separately for later
 * attempts.
 */
#include "rttl/collection.h"

#include <algorithm>
#include <array>

namespace tunewright {

namespace {

// Explicit ASCII ranges keep the result independent of the locale; the bytes of a UTF-8 accented
// letter all drop out.
bool IsKeptInName(std::uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == ' ' || byte == '-' || byte == '_';
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names that Windows opens as devices whatever extension follows them.
bool IsDeviceName(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) {
        return true;
    }
    // Four characters exactly: "com1" matches, while "COM10" passes as an ordinary name.
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '0' && upper[3] <= '9';
}

}  // namespace

CollectionLines::Line CollectionLines::Next(std::vector<std::uint8_t>& line, std::size_t& number) {
    line.clear();
    if (source_.AtEnd()) {
        return Line::kEnd;
    }
    // Overlong and blank lines are numbered too, so the number matches the line's place in the
    // text.
    number = ++number_;
    bool tooLong = false;
    while (!source_.AtEnd()) {
        const std::uint8_t byte = source_.ReadByte();
        if (!tooLong) {
            // Tested before the byte is added, so a line of exactly the limit, line end included,
            // is kept. Past it, bytes are still consumed up to '\n', so the next call starts on a
            // fresh line.
            if (line.size() == lineLimit_) {
                tooLong = true;
                line.clear();
                line.shrink_to_fit();
            } else {
                line.push_back(byte);
            }
        }
        if (byte == '\n') {
            break;
        }
    }
    return tooLong ? Line::kTooLong : Line::kRead;
}

void CollectionScanner::LineEnd(std::uint64_t length) noexcept {
    // An overlong line is left out here, yet its header still counts below.
    if (titled_ && length <= kMaxCollectionLine) {
        ++titledLines_;
    }
    if (headerEnded_) {
        ++headerLines_;
    }
    titled_ = false;
    equals_ = 0;
    headerEnded_ = false;
}

std::size_t CollectionScanner::Tunes() const noexcept {
    // Once two lines hold headers, every titled line of allowed length counts, even one without a
    // full header.
    return headerLines_ >= 2 ? titledLines_ : 0;
}

std::size_t CollectionScanner::TunesWithLastLine(std::uint64_t length) const noexcept {
    // Ending the line on a copy leaves this scanner free to go on with the unfinished line.
    CollectionScanner ended = *this;
    ended.LineEnd(length);
    return ended.Tunes();
}

std::size_t CountCollectionTunes(ByteSource& source) {
    CollectionScanner scanner;
    std::uint64_t lineStart = source.Position();
    while (!source.AtEnd()) {
        switch (source.ReadByte()) {
            case ':':
                scanner.Colon();
                break;
            case '=':
                scanner.Equals();
                break;
            case '\n':
                scanner.LineEnd(source.Position() - lineStart);
                lineStart = source.Position();
                break;
            default:
                break;
        }
    }
    // After a final '\n' the two positions are equal, so no empty last line is counted.
    return source.Position() > lineStart ? scanner.TunesWithLastLine(source.Position() - lineStart)
                                         : scanner.Tunes();
}

std::string CollectionHint(std::size_t tunes) {
    return "it holds " + std::to_string(tunes) +
           " tunes, one a line: `tunewright-cli split` makes one file of each";
}

bool IsBlankLine(std::span<const std::uint8_t> line) noexcept {
    return std::all_of(line.begin(), line.end(), [](std::uint8_t byte) {
        return byte == '\n' || byte == '\r' || byte == ' ' || byte == '\t';
    });
}

bool HasTitle(std::span<const std::uint8_t> line) noexcept {
    return std::find(line.begin(), line.end(), std::uint8_t{':'}) != line.end();
}

std::string StemForTitle(std::span<const std::uint8_t> line) {
    std::string stem;
    for (const std::uint8_t byte : line) {
        if (byte == ':') {
            break;
        }
        if (IsKeptInName(byte) && !(byte == ' ' && stem.empty())) {
            stem += static_cast<char>(byte);
        }
    }
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    if (stem.size() > kMaxStemLength) {
        stem.resize(kMaxStemLength);
        // The cut can fall just after a space, so the end is trimmed again.
        while (!stem.empty() && stem.back() == ' ') {
            stem.pop_back();
        }
    }
    if (stem.empty()) {
        return "tune";
    }
    // Device names have at most four characters, so the '_' cannot push the stem past its limit.
    if (IsDeviceName(stem)) {
        stem += '_';
    }
    return stem;
}

std::string NumberedFileName(std::string_view stem, unsigned attempt) {
    std::string name(stem);
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".txt";
    return name;
}

}  // namespace tunewright
