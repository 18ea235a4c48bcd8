/*
 * Works in two passes over a whole name: the bytes become code points, then each code point is
 * appended as zero or more ASCII letters. DecodeUtf8 judges the string as a whole, so one
 * malformed sequence sends every byte through the Windows-1252 path instead. AddLetters then looks
 * in a dense table for the accented Latin range and in a short list for the rest.
 */
#include "tune/ascii_letters.h"

#include <array>
#include <cstdint>

namespace tunewright {

namespace {

// U+00C0 to U+017F, one ASCII letter each; '*' for the few spelt with two, in kTwoLetters.
constexpr std::string_view kLatinLetters =
    "AAAAAA*CEEEEIIIIDNOOOOOxOUUUUY**aaaaaa*ceeeeiiiidnooooo/ouuuuy*y"  // U+00C0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo**"
    "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";  // to U+017F
constexpr char32_t kFirstLatin = 0xC0;
// AddLetters indexes by distance from U+00C0, so one letter too many or too few would shift every
// character after it.
static_assert(kLatinLetters.size() == 0x180 - kFirstLatin, "one letter for each character");

struct Spelling {
    char32_t character;
    std::string_view letters;
};

// Ligatures, letters spelt with two, and the punctuation that names often hold.
constexpr std::array<Spelling, 25> kTwoLetters = {{
    {0x00A0, " "},  {0x00B4, "'"},  {0x00C6, "AE"},  {0x00DE, "Th"}, {0x00DF, "ss"},
    {0x00E6, "ae"}, {0x00FE, "th"}, {0x0132, "IJ"},  {0x0133, "ij"}, {0x0152, "OE"},
    {0x0153, "oe"}, {0x0192, "f"},  {0x1E9E, "SS"},  {0x2013, "-"},  {0x2014, "-"},
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},   {0x201C, "\""}, {0x201D, "\""},
    {0x201E, "\""}, {0x2022, "-"},  {0x2026, "..."}, {0x2039, "<"},  {0x203A, ">"},
}};

// Windows-1252's bytes 0x80 to 0x9F; 0 where it has none. The bytes above are Latin-1's.
constexpr std::array<char16_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Appends nothing for a character found in neither table, such as the euro sign U+20AC.
void AddLetters(std::string& text, char32_t character) {
    if (character < 0x80) {
        text += static_cast<char>(character);
        return;
    }
    // The range test has to come first, as it keeps the index inside the table: U+00FC gives 0xFC
    // - 0xC0 = 60, a 'u'.
    if (character >= kFirstLatin && character < kFirstLatin + kLatinLetters.size() &&
        kLatinLetters[character - kFirstLatin] != '*') {
        text += kLatinLetters[character - kFirstLatin];
        return;
    }
    for (const Spelling& spelling : kTwoLetters) {
        if (spelling.character == character) {
            text += spelling.letters;
            return;
        }
    }
}

// The characters of `bytes` as UTF-8; false when they are not valid UTF-8 (overlong forms and
// surrogates included).
bool DecodeUtf8(std::string_view bytes, std::u32string& characters) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        std::size_t length = 1;
        char32_t character = lead;
        // The smallest code point that needs this many bytes; anything below it is an overlong
        // form.
        char32_t least = 0;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            character = lead & 0x07u;
            least = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            character = lead & 0x0Fu;
            // 0xC0 and 0xC1 are shut out, as they could only start overlong forms of ASCII.
            least = 0x800;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            character = lead & 0x1Fu;
            least = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        // `at` is below the size here, so the subtraction cannot wrap.
        if (bytes.size() - at < length) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<std::uint8_t>(bytes[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each following byte adds six bits: 0xC3 0xBC gives 3, then 3 x 64 + 0x3C = 0xFC.
            character = (character << 6) | (next & 0x3Fu);
        }
        if (character < least || character > 0x10FFFF ||
            (character >= 0xD800 && character <= 0xDFFF)) {
            return false;
        }
        characters += character;
        at += length;
    }
    return true;
}

}  // namespace

std::string AsciiLetters(std::string_view bytes) {
    std::u32string characters;
    if (!DecodeUtf8(bytes, characters)) {
        // A failed decoding leaves the characters before the fault behind; without this they would
        // appear twice.
        characters.clear();
        for (const char c : bytes) {
            const auto byte = static_cast<std::uint8_t>(c);
            const char32_t character =
                byte >= 0x80 && byte < 0xA0 ? char32_t{kWindows1252[byte - 0x80]} : char32_t{byte};
            // The five bytes that Windows-1252 leaves without a character are left out.
            if (character != 0 || byte == 0) {
                // A zero byte in the input is kept, although 0 also marks the gaps in
                // kWindows1252.
                characters += character;
            }
        }
    }
    std::string text;
    for (const char32_t character : characters) {
        AddLetters(text, character);
    }
    return text;
}

}  // namespace tunewright
