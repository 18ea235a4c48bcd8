#include "common/text_escaping.h"

namespace tunewright {

namespace {

bool IsControl(unsigned char byte) noexcept {
    return byte < 0x20 || byte == 0x7F;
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
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            shown += "\\\\";
        } else if (const char* letter = LetterEscape(c); letter != nullptr) {
            shown += letter;
        } else if (IsControl(byte)) {
            AppendHex(shown, byte, "0123456789abcdef");
        } else {
            shown += c;
        }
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
    for (const char c : text) {
        if (IsControl(static_cast<unsigned char>(c))) {
            return true;
        }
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
