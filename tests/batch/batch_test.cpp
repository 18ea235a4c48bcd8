/*
 * Runs batch conversion and batch renumbering on small files in a temporary folder and checks what
 * they write, log and count. A recording log sits between the tests and the batch: it keeps the
 * outcomes it is given, and its settings decide whether the batch stops between two files or goes
 * on after an error. The batch takes the first identifier as text and hands back the next one
 * through a reference, so a typical test checks the log, the identifiers in the files and that
 * counter together. The last tests give such texts straight to the parser.
 */
#include "batch/batch.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/errors.h"
#include "re/stamp_re_id.h"
#include "support/re_files.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::IdentifierOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using Lines = std::vector<std::string>;

// Clear empties lines and outcomes, so they describe the latest run alone. The vectors failures
// and skipped gather over several runs until a test empties them itself.
class RecordingLog final : public BatchLog {
public:
    void Clear() override {
        lines.clear();
        outcomes.clear();
        ++clears;
    }
    void Add(const FileOutcome& outcome) override {
        lines.push_back(LogLine(outcome));
        outcomes.push_back(outcome);
        if (outcome.kind == OutcomeKind::kConversionFailed) {
            failures.push_back(outcome.source + ": " + Describe(outcome.failure));
        }
    }
    // The count is compared for equality, so the batch has to ask after each line: with stopAfter
    // at 2 the answer is true at two lines and false again at three.
    bool StopRequested() const override { return lines.size() == stopAfter; }
    // Records the path and the file that the error names.
    bool GoOnAfter(std::string_view path, const Error& error) override {
        // An error of another type is recorded with "?" in place of its path, so the wrong type
        // shows up when a test compares the text.
        const auto* ioError = dynamic_cast<const IoError*>(&error);
        skipped.push_back(std::string(path) + " | " + (ioError ? ioError->Path() : "?"));
        return goOn;
    }

    // False makes the batch pass the error on to its caller; true makes it carry on with the next
    // file.
    bool goOn = false;
    // The number of lines never gets this high, so no stop is requested unless a test lowers it.
    std::size_t stopAfter = SIZE_MAX;
    Lines lines;
    std::vector<FileOutcome> outcomes;
    Lines failures;
    Lines skipped;
    // Not reset by Clear, so it counts the runs a test has started.
    int clears = 0;
};

// 19 bytes long, of which the part up to the second colon takes 16.
constexpr std::string_view kGoodTune = "T:d=4,o=5,b=120:c,d";
// The '3' follows 16 bytes of name and defaults, so it is byte 16 counting from 0, the offset the
// failure tests expect.
constexpr std::string_view kBadTune = "T:d=4,o=5,b=120:3c";

// GoogleTest builds a new fixture for each test, so folder, log and counter start fresh and no
// test depends on another's files.
class Batch : public ::testing::Test {
protected:
    // Returns the paths in the order given, which is the order the batch numbers them in. A second
    // call adds to the folder and removes nothing.
    std::vector<std::string> Make(
        std::initializer_list<std::pair<const char*, std::string_view>> files) {
        std::vector<std::string> paths;
        for (const auto& [name, contents] : files) {
            paths.push_back(dir_ / name);
            WriteFile(paths.back(), contents);
        }
        return paths;
    }

    TempDir dir_;
    RecordingLog log_;
    // No test expects this value after a run, so a counter the batch failed to set would be
    // noticed.
    std::int32_t currentId_ = 12345;
};

TEST_F(Batch, ConvertNumbersOnlyConvertedFiles) {
    // This line must be gone afterwards, which shows that the run clears the log before adding to
    // it.
    log_.lines = {"from an earlier run"};
    const auto paths = Make({{"a.txt", kGoodTune}, {"b.txt", kBadTune}, {"c.txt", kGoodTune}});

    RunConvertBatch(paths, "100", log_, currentId_);

    EXPECT_EQ(log_.lines, (Lines{"a.txt -> Converted OK", "b.txt -> Convertion FAILED",
                                 "c.txt -> Converted OK"}));
    EXPECT_EQ(
        log_.failures,
        (Lines{dir_ / "b.txt: '3' is neither a duration (1, 2, 4, 8, 16, 32) nor an octave (4 "
                      "to 8) at byte 16"}));
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 100);
    EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 101);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.re"));
    EXPECT_EQ(currentId_, 102);
}

// Each file's outcome says what was done and where: the RE file written (in the output folder
// when one is given), the identifiers, and a failure's reason and place.
TEST_F(Batch, OutcomesTellWhatWasDoneWithEachFile) {
    const auto paths = Make({{"a.txt", kGoodTune}, {"b.txt", kBadTune}});
    std::filesystem::create_directory(dir_ / "out");
    PathSpan batch(paths);
    RunConvertBatch(batch, "7", log_, currentId_, dir_ / "out");
    ASSERT_EQ(log_.outcomes.size(), 2u);
    // This refers into log_.outcomes, which the next run clears, so it must not be used after that
    // run starts.
    const FileOutcome& converted = log_.outcomes[0];
    EXPECT_EQ(converted.kind, OutcomeKind::kConverted);
    EXPECT_EQ(converted.source, paths[0]);
    EXPECT_EQ(converted.output, dir_ / "out/a.re");
    EXPECT_EQ(IdentifierOf(converted.output), 7);
    EXPECT_EQ(converted.id, 7);
    const FileOutcome& failed = log_.outcomes[1];
    EXPECT_EQ(failed.kind, OutcomeKind::kConversionFailed);
    EXPECT_EQ(failed.source, paths[1]);
    EXPECT_EQ(failed.output, "");
    EXPECT_EQ(failed.failure.offset, 16u);
    EXPECT_NE(failed.failure.reason.find("'3' is neither a duration"), std::string::npos);
    // A file converted after a failure carries no reason.
    const auto again = Make({{"c.txt", kBadTune}, {"d.txt", kGoodTune}});
    RunConvertBatch(again, "7", log_, currentId_);
    ASSERT_EQ(log_.outcomes.size(), 2u);
    EXPECT_EQ(log_.outcomes[1].kind, OutcomeKind::kConverted);
    EXPECT_EQ(log_.outcomes[1].failure.reason, "");

    // The same file is listed twice so that the second stamping finds the first one's result: 7
    // becomes -1, then -1 becomes 0.
    const std::vector<std::string> stampPaths = {dir_ / "out/a.re", dir_ / "out/a.re"};
    RunStampBatch(stampPaths, "-1", log_, currentId_);
    ASSERT_EQ(log_.outcomes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const FileOutcome& stamped = log_.outcomes[i];
        EXPECT_EQ(stamped.kind, OutcomeKind::kStamped);
        EXPECT_EQ(stamped.source, stampPaths[i]);
        EXPECT_EQ(stamped.output, stampPaths[i]);
        EXPECT_EQ(stamped.id, static_cast<std::int32_t>(i) - 1);
        EXPECT_EQ(stamped.previousId, i == 0 ? 7 : -1);
    }
    EXPECT_EQ(log_.lines, (Lines{"a.re -> OK", "a.re -> OK"}));
}

// A log that asks the batch to stop gets no outcome after that, and the files not reached are
// not touched.
TEST_F(Batch, StopsBetweenTwoFilesWhenTheLogAsks) {
    const auto paths = Make({{"a.txt", kGoodTune}, {"b.txt", kBadTune}, {"c.txt", kGoodTune}});
    log_.stopAfter = 2;
    RunConvertBatch(paths, "100", log_, currentId_);
    EXPECT_EQ(log_.lines, (Lines{"a.txt -> Converted OK", "b.txt -> Convertion FAILED"}));
    EXPECT_EQ(currentId_, 101);
    // There is no c.re: c.txt is a good tune and would have produced one had the batch reached it.
    EXPECT_EQ(dir_.Names(), (Lines{"a.re", "a.txt", "b.txt", "c.txt"}));

    log_.stopAfter = 1;
    // A second stamping of the same file would leave 6 in it, so finding 5 shows that the batch
    // stopped after one.
    const std::vector<std::string> stampPaths = {dir_ / "a.re", dir_ / "a.re"};
    RunStampBatch(stampPaths, "5", log_, currentId_);
    EXPECT_EQ(log_.lines, (Lines{"a.re -> OK"}));
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 5);
}

// The second run gets the same text and overwrites the same outputs. It must number from -3 again,
// not from the -1 that the first run left in the counter.
TEST_F(Batch, EveryRunStartsAgainFromTheFirstId) {
    const auto paths = Make({{"a.txt", kGoodTune}, {"b.txt", kGoodTune}});
    for (int run = 0; run < 2; ++run) {
        RunConvertBatch(paths, "-3", log_, currentId_);
        EXPECT_EQ(IdentifierOf(dir_ / "a.re"), -3);
        EXPECT_EQ(IdentifierOf(dir_ / "b.re"), -2);
        // The identifier is stored with its highest byte first: -3 is FF FF FF FD, so byte 3 is
        // the lowest one.
        EXPECT_EQ(ReadFile(dir_ / "a.re").at(3), 0xFD);
    }
    EXPECT_EQ(log_.clears, 2);
    EXPECT_EQ(log_.lines.size(), 2u);
}

TEST_F(Batch, StampNumbersEveryFileInOrder) {
    std::vector<std::string> paths;
    // The names are out of alphabetical order, so numbering by name instead of by position in the
    // list would fail the checks. Each file's own name becomes the title of its tune.
    for (const char* name : {"z.re", "x.re", "y.re"}) {
        paths.push_back(dir_ / name);
        WriteFile(paths.back(),
                  testing::ReFileOf(std::string(name) + std::string(kGoodTune.substr(1)), 1));
    }
    const Bytes y = ReadFile(dir_ / "y.re");
    RunStampBatch(paths, "2147483646", log_, currentId_);
    EXPECT_EQ(log_.lines, (Lines{"z.re -> OK", "x.re -> OK", "y.re -> OK"}));
    // The counter wraps from the largest identifier to the smallest.
    EXPECT_EQ(IdentifierOf(dir_ / "z.re"), 2147483646);
    EXPECT_EQ(IdentifierOf(dir_ / "x.re"), 2147483647);
    EXPECT_EQ(IdentifierOf(dir_ / "y.re"), INT32_MIN);
    const Bytes stamped = ReadFile(dir_ / "y.re");
    // The identifier fills the first four bytes; everything after it must come through the
    // stamping unchanged.
    EXPECT_EQ(Bytes(stamped.begin() + 4, stamped.end()), Bytes(y.begin() + 4, y.end()));
    EXPECT_EQ(currentId_, INT32_MIN + 1);
}

// A file that is not an RE file stops renumbering as a fault of the file system does: the
// lines before it stay, it gets none, and neither it nor any later file is touched.
TEST_F(Batch, AFileThatIsNotAnReFileStopsTheStampBatchThere) {
    const Bytes re = testing::ReFileOf(kGoodTune, 1);
    WriteFile(dir_ / "a.re", re);
    WriteFile(dir_ / "copy.txt", kGoodTune);
    WriteFile(dir_ / "c.re", re);
    const std::vector<std::string> paths = {dir_ / "a.re", dir_ / "copy.txt", dir_ / "c.re"};
    try {
        RunStampBatch(paths, "7", log_, currentId_);
        FAIL() << "no error";
    } catch (const NotReFileError& error) {
        EXPECT_EQ(error.Path(), dir_ / "copy.txt");
        // The length field is bytes 4 to 7, highest first. In this text they are "4,o=", that is
        // 34 2C 6F 3D in hexadecimal, or 875327293, while the tune is 19 bytes long.
        EXPECT_EQ(error.Reason(), "its length field says 875327293 but it holds 19 bytes");
    }
    EXPECT_EQ(log_.lines, (Lines{"a.re -> OK"}));
    // One file was stamped with 7, and the refused one used up nothing.
    EXPECT_EQ(currentId_, 8);
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 7);
    EXPECT_EQ(ReadFile(dir_ / "copy.txt"), testing::ToBytes(kGoodTune));
    EXPECT_EQ(ReadFile(dir_ / "c.re"), re);
}

TEST_F(Batch, InvalidFirstIdClearsTheLogAndTouchesNothing) {
    const auto paths = Make({{"a.txt", kGoodTune}});
    log_.lines = {"from an earlier run"};
    using Command =
        void (*)(std::span<const std::string>, std::string_view, BatchLog&, std::int32_t&);
    // Both commands are called through one pointer type of four parameters, which picks the form
    // of RunConvertBatch that takes no output folder.
    for (const Command run : {Command{RunConvertBatch}, Command{RunStampBatch}}) {
        try {
            run(paths, "abc", log_, currentId_);
            FAIL() << "no error";
        } catch (const InvalidIntegerError& error) {
            EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
            EXPECT_EQ(error.WithRange(),
                      "'abc' is not a valid integer value (an identifier is a whole number from "
                      "-2147483648 to 2147483647)");
        }
        // The log is cleared before the text is parsed, or the earlier line would still be there.
        // For the stamp run a.txt is no RE file, so getting the integer error also shows that the
        // text is checked before any file.
        EXPECT_TRUE(log_.lines.empty());
        EXPECT_EQ(ReadFile(paths[0]), testing::ToBytes(kGoodTune));
    }
    EXPECT_EQ(dir_.Names(), (Lines{"a.txt"}));
}

TEST_F(Batch, FileSystemErrorStopsTheBatchAtThatFile) {
    auto paths = Make({{"a.txt", kGoodTune}, {"c.txt", kGoodTune}});
    // The missing file goes in the middle, so that there is work to keep before it and a file that
    // must not be reached after it.
    paths.insert(paths.begin() + 1, dir_ / "missing.txt");

    try {
        RunConvertBatch(paths, "100", log_, currentId_);
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), dir_ / "missing.txt");
    }
    EXPECT_EQ(log_.lines, (Lines{"a.txt -> Converted OK"}));
    EXPECT_EQ(currentId_, 101);
    EXPECT_EQ(dir_.Names(), (Lines{"a.re", "a.txt", "c.txt"}));

    // a.re comes again after the missing file: were the batch to go on, it would end with 8
    // instead of 7.
    const std::vector<std::string> stampPaths = {dir_ / "a.re", dir_ / "gone.re", dir_ / "a.re"};
    const Bytes converted = ReadFile(dir_ / "a.re");
    EXPECT_THROW(RunStampBatch(stampPaths, "7", log_, currentId_), IoError);
    EXPECT_EQ(log_.lines, (Lines{"a.re -> OK"}));
    // One entry comes from each of the two runs, as Clear leaves skipped alone.
    EXPECT_EQ(log_.skipped.size(), 2u);  // asked, and told to stop
    EXPECT_EQ(currentId_, 8);
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 7);
    const Bytes stamped = ReadFile(dir_ / "a.re");
    EXPECT_EQ(Bytes(stamped.begin() + 4, stamped.end()),
              Bytes(converted.begin() + 4, converted.end()));
}

// A log that lets the batch go on: the refused file has no line and takes no identifier, and the
// batch ends normally.
TEST_F(Batch, LogCanLetTheBatchGoOnAfterAFault) {
    auto paths = Make({{"a.txt", kGoodTune}, {"b.txt", kBadTune}, {"c.txt", kGoodTune}});
    paths.insert(paths.begin() + 1, dir_ / "missing.txt");
    log_.goOn = true;

    RunConvertBatch(paths, "100", log_, currentId_);

    EXPECT_EQ(log_.lines, (Lines{"a.txt -> Converted OK", "b.txt -> Convertion FAILED",
                                 "c.txt -> Converted OK"}));
    // Only the missing file is put to GoOnAfter. The bad tune in b.txt is an ordinary outcome with
    // a line of its own.
    EXPECT_EQ(log_.skipped, (Lines{dir_ / "missing.txt | " + dir_ / "missing.txt"}));
    EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 101);
    EXPECT_EQ(currentId_, 102);

    // Emptied by hand because a new run does not do it; otherwise the count below would include
    // missing.txt.
    log_.skipped.clear();
    const std::vector<std::string> stampPaths = {dir_ / "gone.re", dir_ / "c.re", dir_ / "a.re"};
    RunStampBatch(stampPaths, "7", log_, currentId_);
    EXPECT_EQ(log_.lines, (Lines{"c.re -> OK", "a.re -> OK"}));
    EXPECT_EQ(log_.skipped.size(), 1u);
    // gone.re comes first in the list but takes no number, so c.re gets the first identifier.
    EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 7);
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 8);
    EXPECT_EQ(currentId_, 9);
}

// Leading spaces, one sign and leading zeros are accepted, and both ends of the 32-bit range are
// included.
TEST(ParseFirstId, AcceptsSignedThirtyTwoBitDecimals) {
    const struct {
        std::string_view text;
        std::int32_t value;
    } cases[] = {
        {"100", 100},
        {"0", 0},
        {"-3", -3},
        {"+5", 5},
        {"  42", 42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"   -2147483648", INT32_MIN},
        {"+0", 0},
        {"-0", 0},
        {"+2147483647", 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseFirstId(c.text), c.value) << c.text;
    }
}

TEST(ParseFirstId, RefusesEverythingElse) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of each literal, so the last text really holds two
    // characters, '1' and a zero byte. As a plain C string it would end at the zero and read as a
    // valid 1. The two ten-digit numbers lie one step outside the range.
    for (const std::string_view text :
         {""sv, " "sv, "-"sv, "abc"sv, "12a"sv, "1 "sv, "1.5"sv, "2147483648"sv, "-2147483649"sv,
          "99999999999999999999"sv, "--1"sv, "\t1"sv, "+"sv, "+-1"sv, "++1"sv, "-+1"sv, "- 1"sv,
          "0x10"sv, "1\0"sv}) {
        EXPECT_THROW(ParseFirstId(text), InvalidIntegerError) << text;
    }
}

}  // namespace
}  // namespace tunewright
