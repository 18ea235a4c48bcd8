// Ringing tones built field by field for tests: each field its width in bits and its value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tunewright::testing {

class OttBits {
public:
    // Fields in order: each its width in bits and its value.
    using Bits = std::vector<std::pair<int, std::uint32_t>>;

    // Exactly these fields, the last byte filled with zero bits.
    static OttBits Raw(Bits fields) { return OttBits(std::move(fields)); }

    // A whole ringing tone: the two command parts, a basic song with `title` and `patterns`,
    // zero bits to the next byte and the command end.
    static OttBits Song(const std::string& title, const std::vector<Bits>& patterns) {
        Bits fields = {{8, 2}, {7, 0b0100101},
                       {1, 0}, {7, 0b0011101},
                       {3, 1}, {4, static_cast<std::uint32_t>(title.size())}};
        for (const char c : title) {
            fields.push_back({8, static_cast<std::uint8_t>(c)});
        }
        fields.push_back({8, static_cast<std::uint32_t>(patterns.size())});
        for (const Bits& pattern : patterns) {
            fields.insert(fields.end(), pattern.begin(), pattern.end());
        }
        OttBits song(std::move(fields));
        song.endByte_ = true;
        return song;
    }

    static Bits Pattern(std::uint32_t id, std::uint32_t loop,
                        const std::vector<Bits>& instructions) {
        Bits fields = {
            {3, 0}, {2, id}, {4, loop}, {8, static_cast<std::uint32_t>(instructions.size())}};
        for (const Bits& instruction : instructions) {
            fields.insert(fields.end(), instruction.begin(), instruction.end());
        }
        return fields;
    }

    static Bits Note(std::uint32_t value, std::uint32_t duration, std::uint32_t specifier = 0) {
        return {{3, 1}, {4, value}, {3, duration}, {2, specifier}};
    }
    static Bits Pause(std::uint32_t duration) { return Note(0, duration); }
    static Bits Scale(std::uint32_t scale) { return {{3, 2}, {2, scale}}; }
    static Bits Style(std::uint32_t style) { return {{3, 3}, {2, style}}; }
    static Bits Tempo(std::uint32_t index) { return {{3, 4}, {5, index}}; }
    static Bits Volume(std::uint32_t volume) { return {{3, 5}, {4, volume}}; }

    [[nodiscard]] std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> bytes;
        int used = 0;
        for (const auto& [width, value] : fields_) {
            for (int i = width - 1; i >= 0; --i) {
                if (used == 0) {
                    bytes.push_back(0);
                }
                bytes.back() =
                    static_cast<std::uint8_t>(bytes.back() | ((value >> i) & 1u) << (7 - used));
                used = (used + 1) % 8;
            }
        }
        if (endByte_) {
            bytes.push_back(0);
        }
        return bytes;
    }

private:
    explicit OttBits(Bits fields) : fields_(std::move(fields)) {}

    Bits fields_;
    bool endByte_ = false;
};

}  // namespace tunewright::testing
