#include "common/text_escaping.h"

#include <algorithm>
#include <cstddef>

namespace tunewright {

namespace {

bool IsControl(unsigned char byte) noexcept {
    return byte < 0x20 || byte == 0x7F;
}

bool IsContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character that starts `text`, or 0: an overlong form, a
// surrogate, a value past U+10FFFF, a stray continuation byte and a cut sequence have none.
std::size_t CharacterLength(std::string_view text) noexcept {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    // The range of the second byte, narrower than a continuation byte's where the lead byte
    // alone does not rule out the forms that are not allowed.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            return 0;
        }
    }
    return length;
}

// A character beyond ASCII that a terminal acts on or that changes how the line reads: a C1
// control (U+0080 to U+009F, CSI and NEL among them), or a control of the text's direction
// (U+202A to U+202E, U+2066 to U+2069), which would show a name's letters in another order.
bool IsWideControl(std::string_view character) noexcept {
    const auto byte = [character](std::size_t i) {
        return static_cast<unsigned char>(character[i]);
    };
    if (character.size() == 2) {
        return byte(0) == 0xC2 && byte(1) <= 0x9F;
    }
    if (character.size() == 3 && byte(0) == 0xE2) {
        return (byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||
               (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
    }
    return false;
}

// How many bytes from the start of `text` are shown as they are: 0 when the first byte is to be
// escaped (a control character, or a byte that is no part of a well-formed UTF-8 character).
std::size_t ShownAsIs(std::string_view text) noexcept {
    const std::size_t length = CharacterLength(text);
    if (length == 0 || (length == 1 && IsControl(static_cast<unsigned char>(text[0])))) {
        return 0;
    }
    return IsWideControl(text.substr(0, length)) ? 0 : length;
}

bool IsPrintableAscii(unsigned char byte) noexcept {
    return byte >= 0x20 && byte < 0x7F;
}

void AppendHex(std::string& text, unsigned char byte, const char* digits) {
    text += "\\x";
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
}

// The C escape of a control character that has a letter of its own, or nullptr.
const char* LetterEscape(char c) noexcept {
    switch (c) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            return nullptr;
    }
}

std::string TerminalLine(std::string_view text) {
    if (!HasControlCharacters(text)) {
        return std::string(text);
    }
    std::string shown;
    shown.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t asIs = ShownAsIs(text.substr(i));
        if (c == '\\') {
            shown += "\\\\";
        } else if (const char* letter = LetterEscape(c); letter != nullptr) {
            shown += letter;
        } else if (asIs == 0) {
            AppendHex(shown, static_cast<unsigned char>(c), "0123456789abcdef");
        } else {
            shown.append(text.substr(i, asIs));
        }
        i += std::max<std::size_t>(asIs, 1);
    }
    return shown;
}

std::string AsciiBytes(std::string_view text, std::string_view alsoEscaped) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsPrintableAscii(byte) && alsoEscaped.find(c) == std::string_view::npos) {
            shown += c;
        } else {
            AppendHex(shown, byte, "0123456789ABCDEF");
        }
    }
    return shown;
}

}  // namespace

bool HasControlCharacters(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t asIs = ShownAsIs(text.substr(i));
        if (asIs == 0) {
            return true;
        }
        i += asIs;
    }
    return false;
}

std::string Escape(std::string_view text, EscapePolicy policy) {
    switch (policy) {
        case EscapePolicy::kTerminalLine:
            return TerminalLine(text);
        case EscapePolicy::kAsciiBytes:
            return AsciiBytes(text, {});
        case EscapePolicy::kQuotedName:
            return AsciiBytes(text, "\"\\");
    }
    return std::string(text);
}

}  // namespace tunewright
