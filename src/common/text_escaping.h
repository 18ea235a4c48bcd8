// Bytes of a name or a source shown as text on one line: every place that shows a byte which a
// terminal would act on, or which would end the text it stands in, goes through Escape.
#pragma once

#include <string>
#include <string_view>

namespace tunewright {

enum class EscapePolicy {
    // For a terminal line (a log line, a message naming a file): unchanged unless the text holds
    // a control character; then control characters are C escapes (\n, \t, \x1b, lower-case hex)
    // and a backslash is \\, so that the line can be read back. Letters beyond ASCII stay; a
    // control character beyond ASCII is escaped byte by byte (U+009B is \xc2\x9b), as is every
    // byte that is no part of well-formed UTF-8, whatever the locale.
    kTerminalLine,
    // For bytes quoted in a reader's reason: printable ASCII as it is, any other byte \xNN
    // (upper-case hex).
    kAsciiBytes,
    // For a name shown between double quotes: as kAsciiBytes, and the quote and the backslash
    // too (\x22, \x5C), so that the closing quote is the only '"' after the opening one.
    kQuotedName,
};

// True when `text` holds a control character: a byte below 0x20 or 0x7F; in UTF-8, a C1 control
// (U+0080 to U+009F) or a control of the text's direction (U+202A to U+202E, U+2066 to U+2069);
// or a byte that is no part of well-formed UTF-8 (a terminal that does not read UTF-8 may take
// 0x80 to 0x9F for C1 controls).
bool HasControlCharacters(std::string_view text) noexcept;

std::string Escape(std::string_view text, EscapePolicy policy);

}  // namespace tunewright
