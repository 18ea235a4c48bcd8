// tunewright-cli show: one line per RE file, --json parsed back, --rtttl converted back, and
// files that are not RE files reported while the batch goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::RunCli;
using Json = nlohmann::ordered_json;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Converts `tunes` (name, RTTL source) into NAME.re with identifiers from `firstId`.
void Convert(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& tunes,
             int firstId) {
    std::vector<std::string> arguments = {"convert", "--first-id", std::to_string(firstId)};
    for (const auto& [name, source] : tunes) {
        WriteFile(dir / (name + ".txt"), source);
        arguments.push_back(name + ".txt");
    }
    const testing::ChildResult result = RunCli(dir, arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

class Show : public ::testing::Test {
protected:
    void SetUp() override {
        // 4 quarter notes at 120 (62 units each); a name with a byte the title loop keeps but
        // JSON escapes; a tune ending in two pauses; the empty tune.
        Convert(dir_,
                {{"cdef", "Test:d=4,o=5,b=120:c,d,e,f\n"},
                 {"quote", "Say \"hi\\\x7F:d=8,o=6,b=100:c,c,p\n"},
                 {"rests", "Rests:d=4,o=5,b=100:c,2p,p\n"},
                 {"empty", ":d=4,o=5,b=100:\n"}},
                100);
    }

    TempDir dir_;
};

TEST_F(Show, OneLinePerFile) {
    const testing::ChildResult result =
        RunCli(dir_, {"show", "cdef.re", "quote.re", "rests.re", "empty.re"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(
        result.out,
        "cdef.re: id 100, \"Test\" (code TEST), 4 notes, 0 pauses, 2.0 s\n"
        "quote.re: id 101, \"Say \\x22hi\\x5C\\x7F\" (code SAY\\x00), 2 notes, 1 pause, 0.6 s\n"
        "rests.re: id 102, \"Rests\" (code REST), 1 note, 1 pause, 1.8 s\n"
        "empty.re: id 103, \"\" (code     ), 0 notes, 0 pauses, 0.0 s\n");
}

// Every line is one JSON object with the keys in their documented order; parsed back, it holds
// the file's entries and the name's bytes as the characters of the same numbers.
TEST_F(Show, JsonParsesBackIntoTheFilesContents) {
    // A name with bytes no title gives, in a file whose own name is UTF-8.
    Bytes accent = ReadFile(dir_ / "cdef.re");
    accent[18] = 0xE9;  // "Test" becomes "T\xE9st\x01"
    accent[16] = 6;
    accent.insert(accent.begin() + 21, 0x01);
    accent.pop_back();  // one byte of fill fewer keeps the size
    WriteFile(dir_ / "\xC3\xA9t\xC3\xA9.re", accent);
    const testing::ChildResult result = RunCli(
        dir_,
        {"show", "--json", "cdef.re", "quote.re", "rests.re", "empty.re", "\xC3\xA9t\xC3\xA9.re"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<Json> objects;
    for (const std::string& line : Lines(result.out)) {
        objects.push_back(Json::parse(line));
    }
    ASSERT_EQ(objects.size(), 5u) << result.out;
    const Json& cdef = objects[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : cdef.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"file", "id", "name", "code", "notes", "pauses",
                                              "duration_ms", "entries"}));
    EXPECT_EQ(cdef["file"], "cdef.re");
    EXPECT_EQ(cdef["id"], 100);
    EXPECT_EQ(cdef["name"], "Test");
    EXPECT_EQ(cdef["code"], "TEST");
    EXPECT_EQ(cdef["entries"], Json::parse("[[126, 62], [128, 62], [130, 62], [131, 62]]"));
    EXPECT_EQ(cdef["notes"], 4);
    EXPECT_EQ(cdef["duration_ms"], 4 * 62 * 8);
    const Json& quote = objects[1];
    EXPECT_EQ(quote["name"], "Say \"hi\\\x7F");
    EXPECT_EQ(quote["code"], std::string("SAY\0", 4));
    EXPECT_EQ(quote["entries"], Json::parse("[[138, 37], [64, 1], [138, 37]]"));
    // "notes" counts every entry, as it always has for scripts; "pauses" the pauses among them,
    // the one-unit gap between repeated notes too.
    EXPECT_EQ(quote["notes"], 3);
    EXPECT_EQ(quote["pauses"], 1);
    EXPECT_EQ(cdef["pauses"], 0);
    const Json& rests = objects[2];
    EXPECT_EQ(rests["entries"], Json::parse("[[126, 75], [64, 150]]"));
    EXPECT_EQ(rests["duration_ms"], 225 * 8);
    const Json& empty = objects[3];
    EXPECT_EQ(empty["name"], "");
    EXPECT_EQ(empty["code"], "    ");
    EXPECT_EQ(empty["entries"], Json::array());
    const Json& accented = objects[4];
    EXPECT_EQ(accented["file"], "\xC3\xA9t\xC3\xA9.re");
    EXPECT_FALSE(accented.contains("file_bytes"));
    // The name's byte 0xE9 is the character U+00E9, the byte 0x01 the character U+0001.
    EXPECT_EQ(accented["name"], "T\xC3\xA9st\x01");
    EXPECT_EQ(accented["code"], "TEST");
    // The output is ASCII, whatever the names hold.
    EXPECT_EQ(std::count_if(result.out.begin(), result.out.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
              0);
}

// A file name that is not UTF-8 (here Latin-1) is never taken for the UTF-8 name that looks the
// same: "file" has U+FFFD where its bytes are not UTF-8, and "file_bytes" holds the bytes, by
// which a script opens the file.
TEST_F(Show, JsonTellsANameThatIsNotUtf8ByItsBytes) {
    const std::string latin1 = "caf\xE9.re";
    const std::string utf8 = "caf\xC3\xA9.re";
    std::filesystem::copy_file(dir_ / "cdef.re", dir_ / latin1);
    std::filesystem::copy_file(dir_ / "cdef.re", dir_ / utf8);
    const testing::ChildResult result = RunCli(dir_, {"show", "--json", latin1, utf8});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    const Json first = Json::parse(lines[0]);
    const Json second = Json::parse(lines[1]);
    EXPECT_EQ(first["file"], "caf\xEF\xBF\xBD.re");
    EXPECT_EQ(first["file_bytes"], Json::parse("[99, 97, 102, 233, 46, 114, 101]"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"file", "file_bytes", "id", "name", "code", "notes",
                                              "pauses", "duration_ms", "entries"}));
    const std::vector<std::uint8_t> bytes = first["file_bytes"];
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), latin1);
    EXPECT_EQ(second["file"], utf8);
    EXPECT_FALSE(second.contains("file_bytes"));
}

// A name that a terminal would act on stays on its line: the plain line shows a C1 control, a
// control of direction and bytes that are not UTF-8 as \xNN, byte by byte; --json stays valid
// JSON in ASCII, the controls as \u escapes and what is not UTF-8 as U+FFFD, with "file_bytes".
TEST_F(Show, NamesWithControlsBeyondAsciiStayOnTheirLine) {
    const std::string name =
        "csi\xC2\x9B"
        "2J-\xE2\x80\xAE"
        "er-lone\x9B"
        "1A-\xED\xA0\x80.re";
    std::filesystem::copy_file(dir_ / "cdef.re", dir_ / name);
    const testing::ChildResult plain = RunCli(dir_, {"show", name});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "csi\\xc2\\x9b2J-\\xe2\\x80\\xaeer-lone\\x9b1A-\\xed\\xa0\\x80.re: id 100, "
              "\"Test\" (code TEST), 4 notes, 0 pauses, 2.0 s\n");

    const testing::ChildResult json = RunCli(dir_, {"show", "--json", name});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    ASSERT_FALSE(json.out.empty());
    EXPECT_EQ(json.out.back(), '\n');
    EXPECT_TRUE(std::all_of(json.out.begin(), json.out.end() - 1, [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    })) << json.out;
    EXPECT_NE(json.out.find("\"file\":\"csi\\u009b2J-\\u202eer-lone"), std::string::npos)
        << json.out;
    ASSERT_TRUE(Json::accept(json.out)) << json.out;
    const Json line = Json::parse(json.out);
    // The well-formed characters as they are, the lone byte and the surrogate's bytes as U+FFFD.
    const std::string file = line["file"];
    const std::string wellFormed = name.substr(0, name.find("\x9B"
                                                            "1A"));
    EXPECT_EQ(file.substr(0, wellFormed.size()), wellFormed);
    EXPECT_EQ(file.find_first_of("\x9B\xED", wellFormed.size()), std::string::npos) << file;
    EXPECT_NE(file.find("\xEF\xBF\xBD"
                        "1A-\xEF\xBF\xBD"),
              std::string::npos)
        << file;
    const std::vector<std::uint8_t> bytes = line["file_bytes"];
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), name);
}

// The printed RTTL converts into the same bytes, with the same identifier.
TEST_F(Show, RtttlConvertsBackIntoTheSameBytes) {
    const std::vector<std::string> names = {"cdef", "quote", "rests", "empty"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const testing::ChildResult shown = RunCli(dir_, {"show", "--rtttl", names[i] + ".re"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.err, "");
        WriteFile(dir_ / ("back-" + names[i] + ".txt"), shown.out);
        const testing::ChildResult converted = RunCli(
            dir_, {"convert", "--first-id", std::to_string(100 + i), "back-" + names[i] + ".txt"});
        ASSERT_EQ(converted.exitCode, 0) << converted.err << shown.out;
        EXPECT_EQ(ReadFile(dir_ / ("back-" + names[i] + ".re")),
                  ReadFile(dir_ / (names[i] + ".re")))
            << shown.out;
    }
}

// Where no standard value gives every entry, the text takes another and standard error says so;
// the bytes are exact, so the exit code stays 0.
TEST_F(Show, RtttlNamesTheHeaderValuesThatAreNotStandard) {
    Convert(dir_, {{"odd", "Odd:d=4,o=5,b=108:c,8d,16e\n"}, {"five", "Five:d=5,o=5,b=100:c,4d\n"}},
            200);
    const testing::ChildResult shown = RunCli(dir_, {"show", "--rtttl", "odd.re", "five.re"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, "Odd:d=16,o=5,b=108:4c,8d,e\nFive:d=5,o=5,b=100:c,4d\n");
    EXPECT_EQ(shown.err,
              "odd.re: no standard tempo gives every entry; the tempo printed, b=108, is not one "
              "of the 32 standard ones\n"
              "five.re: no tempo gives every entry with the durations 1, 2, 4, 8, 16 and 32 "
              "alone; the default printed, d=5, is none of them\n");
}

// A file that no tempo reproduces (two durations that no standard duration nor one default
// gives at any tempo) gets the closest tune and a count of the entries that differ.
TEST_F(Show, RtttlOfAFileNoTempoGivesSaysHowManyEntriesDiffer) {
    // cdef.re with the durations 200, 201, 202 and 203, the marks where the writer puts them.
    Bytes file = ReadFile(dir_ / "cdef.re");
    file.resize(28);
    file.insert(file.end(), {0x0A, 0x01, 0x7E, 0xC8, 0x0A, 0x01, 0x80, 0xC9, 0x0A, 0x01, 0x82, 0xCA,
                             0x0A, 0xFE, 0x83, 0xCB});
    file.insert(file.end(), {0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF, 0xFF});
    file[7] = 52;
    WriteFile(dir_ / "odd.re", file);
    const testing::ChildResult plain = RunCli(dir_, {"show", "odd.re"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;

    const testing::ChildResult shown = RunCli(dir_, {"show", "--rtttl", "odd.re"});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.err.find("odd.re: no single tempo and default duration give every entry"),
              std::string::npos)
        << shown.err;
    EXPECT_NE(shown.out.find("Test:d="), std::string::npos) << shown.out;
}

// A file that is not an RE file is named with the reason on standard error and the batch goes
// on (exit 1); one that cannot be opened is a file-system error (exit 3).
TEST_F(Show, FilesThatDoNotReadAreReportedAndTheBatchGoesOn) {
    WriteFile(dir_ / "text.re", "Test:d=4,o=5,b=120:c,d,e,f\n");
    testing::ChildResult result = RunCli(dir_, {"show", "text.re", "cdef.re"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "cdef.re: id 100, \"Test\" (code TEST), 4 notes, 0 pauses, 2.0 s\n");
    EXPECT_EQ(result.err,
              "text.re: its length field says 979647796 but it holds 27 bytes at "
              "byte 4\n");

    result = RunCli(dir_, {"show", "missing.re", "cdef.re"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "cdef.re: id 100, \"Test\" (code TEST), 4 notes, 0 pauses, 2.0 s\n");
    EXPECT_NE(result.err.find("cannot open missing.re"), std::string::npos) << result.err;
}

// A file larger than any RE file is refused by its size, at once, with the size and the limit:
// a 2 GB sparse file is never read into memory. The same limit holds for render.
TEST_F(Show, AFileLargerThanAnyReFileIsRefusedByItsSize) {
    const std::string big = dir_ / "big.re";
    WriteFile(big, "");
    std::filesystem::resize_file(big, std::uint64_t{2} << 30);
    const std::string reason =
        "the file holds 2147483648 bytes, more than an RE file ever holds (10240)";
    testing::ChildResult result = RunCli(dir_, {"show", "big.re", "cdef.re"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "cdef.re: id 100, \"Test\" (code TEST), 4 notes, 0 pauses, 2.0 s\n");
    EXPECT_EQ(result.err, "big.re: " + reason + "\n");
    // Far below the file's size; under the sanitizers the program alone peaks near 64 MiB.
    EXPECT_LT(result.peakRssKib, 96 * 1024);

    // One byte past the limit is refused by show and render alike; a file of the limit itself
    // is read, and is then judged by its contents.
    std::filesystem::resize_file(big, 10241);
    result = RunCli(dir_, {"show", "big.re"});
    EXPECT_EQ(result.err,
              "big.re: the file holds 10241 bytes, more than an RE file ever holds (10240)\n");
    result = RunCli(dir_, {"render", "big.re"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "big.re: the file holds 10241 bytes, more than an RE file ever holds (10240)\n");
    std::filesystem::resize_file(big, 10240);
    result = RunCli(dir_, {"show", "big.re"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.find("more than an RE file"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tunewright
