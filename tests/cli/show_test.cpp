// tunewright-cli show: one line per RE file, --json parsed back, --rtttl converted back, and
// files that are not RE files reported while the batch goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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
    EXPECT_EQ(result.out,
              "cdef.re: id 100, \"Test\" (code TEST), 4 notes, 2.0 s\n"
              "quote.re: id 101, \"Say \"hi\\x5C\\x7F\" (code SAY\\x00), 3 notes, 0.6 s\n"
              "rests.re: id 102, \"Rests\" (code REST), 2 notes, 1.8 s\n"
              "empty.re: id 103, \"\" (code     ), 0 notes, 0.0 s\n");
}

// Every line is one JSON object; parsed back by Python's own reader, it holds the file's
// entries and the name's bytes as \u00XX escapes.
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
    WriteFile(dir_ / "show.json", result.out);
    const char* check = R"(
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
objects = [json.loads(line) for line in lines]
assert [o["file"] for o in objects] == [
    "cdef.re", "quote.re", "rests.re", "empty.re", "\u00e9t\u00e9.re"], objects
cdef, quote, rests, empty, accent = objects
assert sorted(cdef) == ["code", "duration_ms", "entries", "file", "id", "name", "notes"]
assert (cdef["id"], cdef["name"], cdef["code"]) == (100, "Test", "TEST")
assert cdef["entries"] == [[126, 62], [128, 62], [130, 62], [131, 62]], cdef
assert (cdef["notes"], cdef["duration_ms"]) == (4, 4 * 62 * 8)
assert quote["name"] == 'Say "hi\\\x7f' and quote["code"] == "SAY\x00", quote
assert quote["entries"] == [[138, 37], [64, 1], [138, 37]], quote
assert accent["name"] == "T\u00e9st\u0001" and accent["code"] == "TEST", accent
assert rests["entries"] == [[126, 75], [64, 150]] and rests["duration_ms"] == 225 * 8, rests
assert (empty["name"], empty["code"], empty["entries"]) == ("", "    ", []), empty
print("ok")
)";
    WriteFile(dir_ / "check.py", check);
    const testing::ChildResult parsed =
        testing::RunChild({"/usr/bin/env", "python3", dir_ / "check.py", dir_ / "show.json"});
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err << "\n" << result.out;
    EXPECT_EQ(parsed.out, "ok\n");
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
    EXPECT_EQ(result.out, "cdef.re: id 100, \"Test\" (code TEST), 4 notes, 2.0 s\n");
    EXPECT_EQ(result.err,
              "text.re: its length field says 979647796 but it holds 27 bytes at "
              "byte 4\n");

    result = RunCli(dir_, {"show", "missing.re", "cdef.re"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "cdef.re: id 100, \"Test\" (code TEST), 4 notes, 2.0 s\n");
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
    EXPECT_EQ(result.out, "cdef.re: id 100, \"Test\" (code TEST), 4 notes, 2.0 s\n");
    EXPECT_EQ(result.err, "big.re: " + reason + "\n");
    EXPECT_LT(result.peakRssKib, 64 * 1024);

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
