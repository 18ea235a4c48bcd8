/*
 * Cuts a byte stream into lines and turns a line's title into a file name. CollectionLines::Next
 * pulls from the source and carries the line count from call to call; the other functions keep no
 * state. StemForTitle makes the stem, to which NumberedFileName adds the attempt number and the
 * extension.
 */
#include "rttl/collection.h"

#include <algorithm>
#include <array>

namespace tunewright {

namespace {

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
    // Exactly one digit must follow: "com1" matches, "COM" and "COM10" do not.
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '0' && upper[3] <= '9';
}

}  // namespace

CollectionLines::Line CollectionLines::Next(std::vector<std::uint8_t>& line, std::size_t& number) {
    line.clear();
    if (source_.AtEnd()) {
        return Line::kEnd;
    }
    number = ++number_;
    bool tooLong = false;
    while (!source_.AtEnd()) {
        const std::uint8_t byte = source_.ReadByte();
        if (!tooLong) {
            // The limit includes the line end: with a limit of 4, "abc\n" is kept and "abcd\n" is
            // too long. The rest of a long line is still consumed, so the next call starts at a
            // new line.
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
        // A space is leading until something has been kept, so "! Hey" gives "Hey".
        if (IsKeptInName(byte) && !(byte == ' ' && stem.empty())) {
            stem += static_cast<char>(byte);
        }
    }
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    // The cut can expose a space at the new end, hence the second trim: 39 letters, a space and
    // another word leave 39 characters.
    if (stem.size() > kMaxStemLength) {
        stem.resize(kMaxStemLength);
        while (!stem.empty() && stem.back() == ' ') {
            stem.pop_back();
        }
    }
    if (stem.empty()) {
        return "tune";
    }
    // Tested on the finished stem, since dropping characters can create a device name: "c.o.n"
    // becomes "con", then "con_".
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
