/*
 * Runs one table of byte strings through AsciiLetters and compares each result with the ASCII text
 * expected, for valid UTF-8 and for bytes that are not.
 */
#include "tune/ascii_letters.h"

#include <gtest/gtest.h>

#include <string>

namespace tunewright {
namespace {

TEST(AsciiLetters, WritesLettersOutsideAsciiInAscii) {
    // The last three expectations follow from Windows-1252: C0 AF is À and a macron, giving "A";
    // ED A0 80 is í, a no-break space and a euro sign, giving "i ".
    const struct {
        const char* label;
        // A literal is split where a hex digit follows an escape: "\x9F" "e" unsplit would read as
        // the single escape \x9Fe.
        std::string bytes;
        std::string letters;
    } cases[] = {
        {"an umlaut", "F\xC3\xBCr Elise", "Fur Elise"},
        {"a sharp s",
         "Lindenstra\xC3\x9F"
         "e",
         "Lindenstrasse"},
        {"ligatures and strokes",
         "\xC3\x86r\xC3\xB8sk\xC3\xB8"
         "bing \xC5\x92uvre",
         "AEroskobing OEuvre"},
        {"Latin Extended-A",
         "Dvo\xC5\x99\xC3\xA1k, \xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "Dvorak, Lodz"},
        {"typographic punctuation", "\xE2\x80\x9CSmile\xE2\x80\x9D \xE2\x80\x93 Live\xE2\x80\xA6",
         "\"Smile\" - Live..."},
        {"characters with no letters left out", "\xE2\x99\xAB Song \xE6\x9B\xB2", " Song "},
        {"ASCII as it is, controls too", "a\tb\x7F", "a\tb\x7F"},
        {"Windows-1252 where not UTF-8",
         "Caf\xE9 \x93"
         "bl\xFC"
         "e\x94",
         "Cafe \"blue\""},
        {"Windows-1252's holes left out",
         "a\x81"
         "b\x8D",
         "ab"},
        {"an overlong form is no UTF-8", "\xC0\xAF", "A"},
        {"a surrogate is no UTF-8", "\xED\xA0\x80", "i "},
        {"a sequence cut short is no UTF-8", "\xC3", "A"},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the label is what tells which row
        // failed.
        EXPECT_EQ(AsciiLetters(c.bytes), c.letters) << c.label;
    }
}

}  // namespace
}  // namespace tunewright
