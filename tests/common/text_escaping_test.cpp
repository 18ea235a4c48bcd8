// The one escaping function, each policy on the bytes it is for: control characters of every
// kind, the quote and the backslash, bytes beyond ASCII and bytes that are not UTF-8.
#include "common/text_escaping.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// On a terminal line, what a terminal would act on or read in another order beyond ASCII: C1
// controls and controls of direction written in UTF-8, and every byte that is no part of
// well-formed UTF-8, each byte as \xNN; the characters around them stay.
TEST(Escape, TerminalLinesEscapeControlsBeyondAsciiAndBytesThatAreNotUtf8) {
    const Case cases[] = {
        {"CSI (U+009B)",
         "a\xC2\x9B"
         "2Jb",
         EscapePolicy::kTerminalLine, "a\\xc2\\x9b2Jb"},
        {"NEL (U+0085)", "\xC2\x85", EscapePolicy::kTerminalLine, "\\xc2\\x85"},
        {"first C1 (U+0080)", "\xC2\x80", EscapePolicy::kTerminalLine, "\\xc2\\x80"},
        {"no-break space after the C1 controls", "\xC2\xA0", EscapePolicy::kTerminalLine,
         "\xC2\xA0"},
        {"right-to-left override", "txt.\xE2\x80\xAEgpj.exe", EscapePolicy::kTerminalLine,
         "txt.\\xe2\\x80\\xaegpj.exe"},
        {"embeddings and pop", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
         EscapePolicy::kTerminalLine,
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
        {"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
         EscapePolicy::kTerminalLine,
         "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
        {"neighbours of the direction controls", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         EscapePolicy::kTerminalLine, "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"lone bytes", "\x80-\x9B-\xBF-\xFF", EscapePolicy::kTerminalLine,
         "\\x80-\\x9b-\\xbf-\\xff"},
        {"Latin-1", "caf\xE9.txt", EscapePolicy::kTerminalLine, "caf\\xe9.txt"},
        {"overlong forms", "\xC0\xAF \xC1\xBF \xE0\x80\xAF \xF0\x80\x80\xAF",
         EscapePolicy::kTerminalLine, "\\xc0\\xaf \\xc1\\xbf \\xe0\\x80\\xaf \\xf0\\x80\\x80\\xaf"},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", EscapePolicy::kTerminalLine,
         "\\xed\\xa0\\x80\\xed\\xbf\\xbf"},
        {"past U+10FFFF", "\xF4\x90\x80\x80 \xF5\x80\x80\x80", EscapePolicy::kTerminalLine,
         "\\xf4\\x90\\x80\\x80 \\xf5\\x80\\x80\\x80"},
        {"cut sequences", "\xE2\x82-\xF0\x9F\x8E-\xE2", EscapePolicy::kTerminalLine,
         "\\xe2\\x82-\\xf0\\x9f\\x8e-\\xe2"},
        {"edges of UTF-8 that stay",
         "\xC2\xA9\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\xF0\x9F\x8E\xB5",
         EscapePolicy::kTerminalLine,
         "\xC2\xA9\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\xF0\x9F\x8E\xB5"},
        {"backslash beside one", "a\\\xC2\x9B\xC3\xA9", EscapePolicy::kTerminalLine,
         "a\\\\\\xc2\\x9b\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escape(c.text, c.policy), c.shown) << c.what;
        EXPECT_EQ(HasControlCharacters(c.text), c.shown != c.text) << c.what;
    }
}

// UTF-8 as the test writes it, apart from the code under test.
std::string Utf8(std::uint32_t code) {
    std::string text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

// Every single byte and every code point below U+10000 (and the edges above): a control
// character is a byte below 0x20 or 0x7F, a C1 control, a control of direction, or a byte that
// is no part of well-formed UTF-8 (a lone byte beyond ASCII, a surrogate's encoding).
TEST(Escape, ControlCharactersOfEveryKind) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        EXPECT_EQ(HasControlCharacters(text), byte < 0x20 || byte >= 0x7F) << byte;
    }
    for (std::uint32_t code : {0x10000u, 0x1F3B5u, 0xE0001u, 0x10FFFFu}) {
        EXPECT_FALSE(HasControlCharacters(Utf8(code))) << code;
    }
    for (std::uint32_t code = 0x80; code < 0x10000; ++code) {
        const bool control = code <= 0x9F || (code >= 0x202A && code <= 0x202E) ||
                             (code >= 0x2066 && code <= 0x2069) ||
                             (code >= 0xD800 && code <= 0xDFFF);
        ASSERT_EQ(HasControlCharacters(Utf8(code)), control) << code;
    }
}

}  // namespace
}  // namespace tunewright
