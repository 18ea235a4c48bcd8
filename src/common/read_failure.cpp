#include "common/read_failure.h"

#include <cstdio>

namespace tunewright {

std::string Describe(const ReadFailure& failure) {
    std::string text = failure.reason;
    if (failure.offset && failure.bit) {
        text += " at bit " + std::to_string(*failure.bit) + " (byte " +
                std::to_string(*failure.offset) + ")";
    } else if (failure.offset) {
        text += " at byte " + std::to_string(*failure.offset);
        if (failure.line > 1) {
            text += " (line " + std::to_string(failure.line) + ", column " +
                    std::to_string(failure.column) + ")";
        }
    }
    if (!failure.hint.empty()) {
        text += "; " + failure.hint;
    }
    return text;
}

std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

}  // namespace tunewright
