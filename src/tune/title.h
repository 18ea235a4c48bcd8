// How a tune's name and code come from a title: the same rule for an RTTL title, a MIDI track
// name or a file name.
#pragma once

#include <cstdint>
#include <string_view>

#include "tune/tune.h"

namespace tunewright {

// The title bytes that count: printable ASCII and DEL. Others are skipped as if absent.
constexpr bool CountsInTitle(std::uint8_t byte) noexcept {
    return byte >= 0x20 && byte <= 0x7F;
}

// Builds a tune's name and code one title byte at a time, for a reader that meets the title
// byte by byte; TitleTune does it for a whole title.
class TitleBuilder {
public:
    // Empties the tune's name.
    explicit TitleBuilder(Tune& tune) noexcept;

    void Add(std::uint8_t byte) {
        if (!CountsInTitle(byte)) {
            return;
        }
        if (codeLength_ < kCodeLength) {
            tune_.code[codeLength_++] = static_cast<std::uint8_t>(byte & 0xDF);
        }
        if (tune_.name.size() < kMaxNameLength) {
            tune_.name += static_cast<char>(byte);
        }
    }

    // Pads the code with spaces when the title had fewer than four bytes that count.
    void Finish() noexcept;

private:
    Tune& tune_;
    std::size_t codeLength_ = 0;
};

// The tune's name is the title's first 12 bytes that count; its code is their first four, masked
// with 0xDF, padded with spaces.
void TitleTune(Tune& tune, std::string_view title);

}  // namespace tunewright
