// Bytes of a name or a source shown as text on one line: every place that shows a byte which a
// terminal would act on, or which would end the text it stands in, goes through Escape.
#pragma once

#include <string>
#include <string_view>

namespace tunewright {

enum class EscapePolicy {
    // For a terminal line (a log line, a message naming a file): unchanged unless the text holds
    // a control character; then control characters are C escapes (\n, \t, \x1b, lower-case hex)
    // and a backslash is \\, so that the line can be read back. Letters beyond ASCII stay.
    kTerminalLine,
    // For bytes quoted in a reader's reason: printable ASCII as it is, any other byte \xNN
    // (upper-case hex).
    kAsciiBytes,
    // For a name shown between double quotes: as kAsciiBytes, and the quote and the backslash
    // too (\x22, \x5C), so that the closing quote is the only '"' after the opening one.
    kQuotedName,
};

// True when `text` holds a control character: a byte below 0x20, or 0x7F.
bool HasControlCharacters(std::string_view text) noexcept;

std::string Escape(std::string_view text, EscapePolicy policy);

}  // namespace tunewright
