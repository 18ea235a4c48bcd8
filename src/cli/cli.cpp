#include "cli/cli.h"

#include <cerrno>
#include <cstdio>

namespace tunewright::cli {

namespace {

bool IsControl(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

bool HasControlCharacters(std::string_view text) noexcept {
    for (const char c : text) {
        if (IsControl(c)) {
            return true;
        }
    }
    return false;
}

std::string Escaped(std::string_view text) {
    if (!HasControlCharacters(text)) {
        return std::string(text);
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
            case '\\':
                shown += "\\\\";
                break;
            case '\a':
                shown += "\\a";
                break;
            case '\b':
                shown += "\\b";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\v':
                shown += "\\v";
                break;
            case '\f':
                shown += "\\f";
                break;
            case '\r':
                shown += "\\r";
                break;
            default:
                if (IsControl(c)) {
                    const auto byte = static_cast<unsigned char>(c);
                    shown += "\\x";
                    shown += kHexDigits[byte >> 4];
                    shown += kHexDigits[byte & 0xF];
                } else {
                    shown += c;
                }
        }
    }
    return shown;
}

void ReportError(std::string_view message) {
    std::fflush(stdout);
    const std::string shown = Escaped(message);
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kProgramName.size()), kProgramName.data(),
                 static_cast<int>(shown.size()), shown.data());
}

int FinishStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

}  // namespace tunewright::cli
