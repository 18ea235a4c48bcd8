// The one escaping function, each policy on the bytes it is for: control characters, the quote
// and the backslash, bytes beyond ASCII.
#include "common/text_escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace tunewright {
namespace {

struct Case {
    const char* what;
    std::string text;
    EscapePolicy policy;
    std::string shown;
};

TEST(Escape, EachPolicyShowsTheBytesItIsFor) {
    const Case cases[] = {
        // A terminal line: unchanged without control characters, backslash and letters too.
        {"plain name", "song \\ caf\xC3\xA9.txt", EscapePolicy::kTerminalLine,
         "song \\ caf\xC3\xA9.txt"},
        // With one, C escapes with lower-case hex, and the backslash doubled so that the line
        // reads back.
        {"control characters", "a\\b\tc\nd\x1b[31m\x7f\r\a\b\v\f\xC3\xA9",
         EscapePolicy::kTerminalLine, "a\\\\b\\tc\\nd\\x1b[31m\\x7f\\r\\a\\b\\v\\f\xC3\xA9"},
        {"NUL", std::string("a\0b", 3), EscapePolicy::kTerminalLine, "a\\x00b"},
        // A reader's quoted bytes: printable ASCII as it is, the rest upper-case hex.
        {"ascii bytes", "c\\\"\xE9\x01 ~", EscapePolicy::kAsciiBytes, "c\\\"\\xE9\\x01 ~"},
        // A name in double quotes: the quote and the backslash escaped as well.
        {"quoted name", "Say \"hi\\\x7F\xE9", EscapePolicy::kQuotedName,
         "Say \\x22hi\\x5C\\x7F\\xE9"},
        {"empty", "", EscapePolicy::kQuotedName, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escape(c.text, c.policy), c.shown) << c.what;
    }
}

TEST(Escape, ControlCharactersAreTheBytesBelowSpaceAndDelete) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        EXPECT_EQ(HasControlCharacters(text), byte < 0x20 || byte == 0x7F) << byte;
    }
}

}  // namespace
}  // namespace tunewright
