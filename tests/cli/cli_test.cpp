// tunewright-cli run as a shell runs it: its output, exit codes and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/on_terminal.h"
#include "cli/run_cli.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ChildResult;
using testing::IdentifierOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// 26 bytes. Bytes 4 to 7 are ":d=4", which the stamp command reads as a length field when it is
// given this text.
constexpr std::string_view kGoodTune = "Test:d=4,o=5,b=120:c,d,e,f";
// 18 bytes, ending at the ':' that closes the header. Offsets count from 0, so the missing notes
// are reported at byte 18, one past the last byte.
constexpr std::string_view kBadTune = "abc:d=4,o=5,b=100:";
// Ends the message for a mistake in the command line. Messages about files that cannot be opened
// do not carry it.
constexpr std::string_view kTry = "Try 'tunewright-cli --help'.\n";

// A directory iterator promises no order, so the names are sorted to compare with a fixed list.
// Subfolders are listed by name but not entered.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the program in a temporary folder that belongs to one test. Relative names in the arguments
// are resolved there, so a test can pass "a.txt" and then check the same file as dir_ / "a.txt".
class Cli : public ::testing::Test {
protected:
    ChildResult Run(const std::vector<std::string>& arguments, testing::ChildOptions options = {}) {
        return testing::RunCli(dir_, arguments, std::move(options));
    }

    // RE files as the program writes them, for the stamping tests.
    void MakeReFiles(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            // Cuts the last three characters, so names must end in ".re": "x.re" gives "x", and
            // x.txt is converted to make it.
            const std::string stem = std::string(name).substr(0, std::string(name).size() - 3);
            WriteFile(dir_ / (stem + ".txt"), kGoodTune);
            // One run per file, so they all start with the default identifier 100 and a stamped
            // number is easy to tell from it. A failed assertion here leaves this helper but not
            // the test that called it.
            ASSERT_EQ(Run({"convert", stem + ".txt"}).exitCode, 0);
            // Without the source, the folder holds just the RE files a stamping test asked for.
            std::filesystem::remove(dir_ / (stem + ".txt"));
        }
    }

    TempDir dir_;
};

// The reason names the path as it was given, so that two song.txt in different folders can be
// told apart; the log line shows only the name, as the window does.
TEST_F(Cli, ConvertPrintsOneLinePerFileAndReasonsOnStandardError) {
    std::filesystem::create_directories(dir_.Path() / "sub" / "dir");
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "b.txt", kBadTune);
    WriteFile(dir_ / "sub/dir/c.txt", "c:d=4,o=5,b=120:c,3c");

    // One relative path, one absolute and one starting with "./": the messages must repeat each as
    // it stands here, while the log lines cut all three to the last component.
    const ChildResult result = Run({"convert", "a.txt", dir_ / "b.txt", "./sub/dir/c.txt"});

    EXPECT_EQ(result.out,
              "a.txt -> Converted OK\n"
              "b.txt -> Convertion FAILED\n"
              "c.txt -> Convertion FAILED\n");
    // Both offsets are 18 for different reasons. b.txt ends there; in c.txt the header takes 16
    // bytes and "c," two more, so the '3' of "3c" is byte 18.
    EXPECT_EQ(result.err,
              dir_ / "b.txt: the file ends right after the header's ':'; the notes are missing at "
                     "byte 18\n" +
                  "./sub/dir/c.txt: '3' is neither a duration (1, 2, 4, 8, 16, 32) nor an octave "
                  "(4 to 8) at byte 18\n");
    // Status 1 means that the batch ran to its end but some source could not be converted.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 100);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.re"));
}

TEST_F(Cli, FirstIdIsTakenInEveryWrittenForm) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    // The value may follow "=" or come as the next argument, where a leading minus does not turn
    // it into an option. Leading spaces and a plus sign are accepted too. The lowest identifier is
    // written as a subtraction because 2147483648 does not fit in an int, so negating it would not
    // give an int constant.
    const struct {
        std::vector<std::string> arguments;
        std::int32_t identifier;
    } cases[] = {
        {{"convert", "a.txt"}, 100},
        {{"convert", "--first-id", "7", "a.txt"}, 7},
        {{"convert", "--first-id=-3", "a.txt"}, -3},
        {{"convert", "--first-id", "-2147483648", "a.txt"}, -2147483647 - 1},
        {{"convert", "--first-id", "  +12", "a.txt"}, 12},
    };
    for (const auto& c : cases) {
        // Each run replaces the a.re of the run before, so the identifier read below comes from
        // this one.
        const ChildResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "a.txt -> Converted OK\n");
        EXPECT_EQ(IdentifierOf(dir_ / "a.re"), c.identifier) << c.arguments[1];
    }
}

TEST_F(Cli, StampNumbersFilesInTheOrderGiven) {
    MakeReFiles({"x.re", "y.re", "z.re"});
    const Bytes before = ReadFile(dir_ / "y.re");
    // The order differs from the alphabetical one, so numbering by sorted names would be noticed:
    // z.re gets 5, x.re 6 and y.re 7.
    const ChildResult result = Run({"stamp", "--first-id", "5", "z.re", "x.re", "y.re"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "z.re -> OK\nx.re -> OK\ny.re -> OK\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(IdentifierOf(dir_ / "z.re"), 5);
    EXPECT_EQ(IdentifierOf(dir_ / "x.re"), 6);
    EXPECT_EQ(IdentifierOf(dir_ / "y.re"), 7);
    const Bytes after = ReadFile(dir_ / "y.re");
    // Stamping may change the first four bytes, the identifier, and nothing after them. Passing
    // both end iterators makes a change of length fail as well.
    EXPECT_TRUE(std::equal(before.begin() + 4, before.end(), after.begin() + 4, after.end()));
}

// `stamp *` in a folder of sources: the first file that is not an RE file stops the batch with
// status 3 and a message naming it as given, and it keeps every byte.
TEST_F(Cli, StampStopsAtAFileThatIsNotAnReFile) {
    MakeReFiles({"a.re"});
    WriteFile(dir_ / "a.txt", kGoodTune);
    // a.re is named again after the bad file: had the batch gone on, it would no longer carry the
    // 5 checked at the end.
    const ChildResult result = Run({"stamp", "--first-id", "5", "a.re", "./a.txt", "a.re"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "a.re -> OK\n");
    // The length field is bytes 4 to 7, big-endian. In the tune text they are ":d=4", or
    // 0x3A643D34, which is 979647796 and cannot match the 26 bytes of the file.
    EXPECT_EQ(result.err,
              "tunewright-cli: ./a.txt: not an RE file: its length field says 979647796 but it "
              "holds 26 bytes\n");
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), testing::ToBytes(kGoodTune));
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 5);
}

// Every mistake in the command line: a plain message, a pointer to --help where it helps,
// exit 2, nothing on standard output and nothing touched.
TEST_F(Cli, UsageErrorsExitWithTwoAndTouchNothing) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    const std::string usage = "tunewright-cli: ";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"convert", "--first-id", "abc", "a.txt"},
         usage + "'abc' is not a valid integer value\n" + std::string(kTry)},
        {{"stamp", "--first-id", "2147483648", "a.txt"},
         usage +
             "'2147483648' is not a valid integer value (an identifier is a whole number from "
             "-2147483648 to 2147483647)\n" +
             std::string(kTry)},
        {{"convert", "--first-id", "", "a.txt"},
         usage + "'' is not a valid integer value\n" + std::string(kTry)},
        // A whole number out of range: the message says what an identifier may be.
        {{"convert", "--first-id", "99999999999", "a.txt"},
         usage +
             "'99999999999' is not a valid integer value (an identifier is a whole number from "
             "-2147483648 to 2147483647)\n" +
             std::string(kTry)},
        {{"stamp", "--first-id", " -2147483649", "a.txt"},
         usage +
             "' -2147483649' is not a valid integer value (an identifier is a whole number from "
             "-2147483648 to 2147483647)\n" +
             std::string(kTry)},
        {{"convert", "a.txt", "--first-id"},
         usage + "--first-id needs a value\n" + std::string(kTry)},
        {{"stamp", "--files-from"}, usage + "--files-from needs a value\n" + std::string(kTry)},
        {{"convert", "--output-dir"}, usage + "--output-dir needs a value\n" + std::string(kTry)},
        {{"convert"},
         usage + "no files given; name them or use --files-from\n" + std::string(kTry)},
        {{"stamp", "--first-id", "3"},
         usage + "no files given; name them or use --files-from\n" + std::string(kTry)},
        // The number forgotten: the file is taken for it, and that is what the message says.
        {{"convert", "--first-id", "a.txt"},
         usage + "--first-id needs a number before the files ('a.txt' is not one)\n" +
             std::string(kTry)},
        {{"stamp", "--first-id", "x.re", "--null"},
         usage + "--first-id needs a number before the files ('x.re' is not one)\n" +
             std::string(kTry)},
        {{},
         usage +
             "no command given; use convert, stamp, split, show, midi, export, render or --help\n" +
             std::string(kTry)},
        {{"frobnicate", "a.txt"},
         usage +
             "unknown command 'frobnicate'; use convert, stamp, split, show, midi, export, render "
             "or --help\n" +
             std::string(kTry)},
        {{"convert", "--frist-id", "1", "a.txt"},
         usage + "unknown option '--frist-id'\n" + std::string(kTry)},
        {{"convert", "-x.txt"}, usage + "unknown option '-x.txt'\n" + std::string(kTry)},
        {{"stamp", "--output-dir", ".", "a.re"},
         usage + "unknown option '--output-dir'\n" + std::string(kTry)},
        {{"convert", "--null", "a.txt"}, usage + "--null needs --files-from\n" + std::string(kTry)},
        // A switch given a value it cannot take: in plain words, not the parser's.
        {{"convert", "--keep-going=maybe", "a.txt"},
         usage + "--keep-going takes no value ('--keep-going=maybe')\n" + std::string(kTry)},
        {{"convert", "--first-id", "1", "--first-id", "2", "a.txt"},
         usage + "--first-id can be given only once\n" + std::string(kTry)},
        // An option where the value should be is not taken for it.
        {{"convert", "--first-id", "--files-from", "list", "a.txt"},
         usage + "--first-id needs a value\n" + std::string(kTry)},
        {{"split", "a.txt", "--into"}, usage + "--into needs a value\n" + std::string(kTry)},
        {{"split", "a.txt", "b.txt"}, usage + "unexpected argument 'b.txt'\n" + std::string(kTry)},
        {{"show", "--json", "--rtttl", "a.re"},
         usage + "--json cannot go with --rtttl\n" + std::string(kTry)},
        {{"split"}, usage + "split needs a collection\n" + std::string(kTry)},
        {{"split", "a.txt", "--", "b.txt"},
         usage + "split takes one collection\n" + std::string(kTry)},
        {{"convert", "--files-from", "no-such-list"},
         usage + "cannot open no-such-list: No such file or directory\n"},
    };
    std::vector<std::vector<std::string>> runs;
    for (const auto& c : cases) {
        runs.push_back(c.arguments);
    }
    const std::vector<ChildResult> results = testing::RunCliEach(dir_.Path(), runs);
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].exitCode, 2) << results[i].err;
        EXPECT_EQ(results[i].err, cases[i].err);
        EXPECT_EQ(results[i].out, "");
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(Cli, FileSystemErrorStopsTheBatchWithExitThree) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "c.txt", kGoodTune);

    // The missing file stands between two good ones: a.re stays although the batch fails later,
    // and c.txt is never reached, so the folder holds no c.re.
    const ChildResult result = Run({"convert", "a.txt", "missing.txt", "c.txt"});

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "a.txt -> Converted OK\n");
    EXPECT_EQ(result.err, "tunewright-cli: cannot open missing.txt: No such file or directory\n");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.re", "a.txt", "c.txt"}));
}

// --keep-going: a file that cannot be opened (or stamped) is reported and skipped, with no line and
// no identifier; the others are numbered as if it had not been named; the exit status says that
// something was skipped even when a conversion also failed.
TEST_F(Cli, KeepGoingSkipsFilesTheSystemRefuses) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "b.txt", kBadTune);
    WriteFile(dir_ / "c.txt", kGoodTune);
    // Both spellings must behave alike. The second pass replaces the RE files of the first and
    // starts again at 100.
    for (const char* option : {"--keep-going", "-k"}) {
        const ChildResult converted =
            Run({"convert", option, "missing.txt", "a.txt", "b.txt", "gone/x.txt", "c.txt"});
        // A conversion failed, which alone would give 1, and files were skipped, which gives 3;
        // the 3 wins.
        EXPECT_EQ(converted.exitCode, 3);
        EXPECT_EQ(converted.out,
                  "a.txt -> Converted OK\n"
                  "b.txt -> Convertion FAILED\n"
                  "c.txt -> Converted OK\n");
        EXPECT_EQ(converted.err,
                  "tunewright-cli: cannot open missing.txt: No such file or directory\n"
                  "b.txt: the file ends right after the header's ':'; the notes are missing at "
                  "byte 18\n"
                  "tunewright-cli: cannot open gone/x.txt: No such file or directory\n");
        EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 100);
        // The failed b.txt uses up no identifier either: a.txt takes 100, and c.txt takes 101
        // although it is the fifth name given.
        EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 101);
    }

    // A file that is not an RE file is skipped untouched as well (":d=4" is no length).
    const ChildResult stamped =
        Run({"stamp", "-k", "--first-id", "7", "c.re", "x.re", "a.txt", "a.re"});
    EXPECT_EQ(stamped.exitCode, 3);
    EXPECT_EQ(stamped.out, "c.re -> OK\na.re -> OK\n");
    EXPECT_EQ(stamped.err,
              "tunewright-cli: cannot open x.re: No such file or directory\n"
              "tunewright-cli: a.txt: not an RE file: its length field says 979647796 but it "
              "holds 26 bytes\n");
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), testing::ToBytes(kGoodTune));
    EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 7);
    // Neither the missing x.re nor the refused a.txt takes a number, so a.re follows c.re directly
    // with 8.
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 8);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.re", "a.txt", "b.txt", "c.re", "c.txt"}));
}

// A name with control characters would split its log line or hide in the terminal: the log and
// the messages show it escaped; a name without them, backslash and all, prints as it is.
TEST_F(Cli, ControlCharactersInNamesAreEscaped) {
    const std::string newline = "new\nline.txt";
    // Mixes characters that have a short escape (tab, bell) with others shown in hex (escape,
    // delete), and ends with a real backslash.
    const std::string others = "tab\tbell\x07\x1b[31mdel\x7f\\.txt";
    WriteFile(dir_ / newline, kGoodTune);
    WriteFile(dir_ / others, kBadTune);
    WriteFile(dir_ / "back\\slash.txt", kGoodTune);

    const ChildResult result =
        Run({"convert", "--", newline, others, "back\\slash.txt", "gone\r.txt"});

    EXPECT_EQ(result.exitCode, 3);
    // In a name that needs escaping, a real backslash is doubled so that it cannot be read as the
    // start of an escape. "back\slash.txt" has no control characters and keeps its single one. The
    // C++ literals double each backslash once more.
    EXPECT_EQ(result.out,
              "new\\nline.txt -> Converted OK\n"
              "tab\\tbell\\a\\x1b[31mdel\\x7f\\\\.txt -> Convertion FAILED\n"
              "back\\slash.txt -> Converted OK\n");
    EXPECT_EQ(result.err,
              "tab\\tbell\\a\\x1b[31mdel\\x7f\\\\.txt: the file ends right after the header's "
              "':'; the notes are missing at byte 18\n"
              "tunewright-cli: cannot open gone\\r.txt: No such file or directory\n");
    // Escaping is for display alone: the file on disk keeps the real newline in its name.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "new\nline.re"));

    // The other commands' messages too.
    WriteFile(dir_ / "coll\x01.txt", "notitle\n");
    // A collection with a faulty line gives status 1, like a failed conversion, and not the 3 of a
    // file system error.
    const ChildResult split = Run({"split", "coll\x01.txt"});
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_EQ(split.err, "coll\\x01.txt: line 1 has no ':' after a title and is skipped\n");
}

// "--" ends the options wherever it stands; "-" is a file of that name, not standard input.
TEST_F(Cli, SeparatorAndDashAreNames) {
    for (const char* name : {"a.txt", "-b.txt", "--c.txt", "-"}) {
        WriteFile(dir_ / name, kGoodTune);
    }
    // "-" stands before the separator and is still taken as a name. After "--" even --first-id is
    // a name, and since no such file exists the run ends with 3 instead of complaining about a
    // missing value.
    const ChildResult result =
        Run({"convert", "a.txt", "-", "--", "-b.txt", "--c.txt", "--first-id"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out,
              "a.txt -> Converted OK\n"
              "- -> Converted OK\n"
              "-b.txt -> Converted OK\n"
              "--c.txt -> Converted OK\n");
    EXPECT_EQ(result.err, "tunewright-cli: cannot open --first-id: No such file or directory\n");
    // Names on both sides of the separator share one numbering: a.txt has 100, "-" 101, -b.txt 102
    // and --c.txt 103.
    EXPECT_EQ(IdentifierOf(dir_ / "-.re"), 101);
    EXPECT_EQ(IdentifierOf(dir_ / "--c.re"), 103);
}

// --output-dir: the RE files go into the folder under the usual names, numbered as usual, and
// replace what is there; nothing is written beside the sources.
TEST_F(Cli, OutputDirHoldsTheReFiles) {
    std::filesystem::create_directories(dir_.Path() / "in" / "deep");
    std::filesystem::create_directories(dir_.Path() / "out");
    WriteFile(dir_ / "in/a.txt", kGoodTune);
    WriteFile(dir_ / "in/deep/b.song.txt", kGoodTune);
    WriteFile(dir_ / "in/c.txt", kBadTune);
    WriteFile(dir_ / "out/a.re", "old");

    // The folder is given without a trailing slash, with one, and as an absolute path; the result
    // must be the same. The first pass replaces the "old" file, the later ones the output of the
    // pass before.
    for (const std::string& folder : std::vector<std::string>{"out", "out/", dir_ / "out"}) {
        SCOPED_TRACE(folder);
        const ChildResult result = Run({"convert", "--output-dir", folder, "--first-id", "9",
                                        "in/a.txt", "in/c.txt", dir_ / "in/deep/b.song.txt"});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.out,
                  "a.txt -> Converted OK\n"
                  "c.txt -> Convertion FAILED\n"
                  "b.song.txt -> Converted OK\n");
        EXPECT_EQ(IdentifierOf(dir_ / "out/a.re"), 9);
        // b.song.txt loses just its last extension, and its folder "deep" is not rebuilt under
        // "out". It gets 10 because the failed c.txt between the two takes no number.
        EXPECT_EQ(IdentifierOf(dir_ / "out/b.song.re"), 10);
        EXPECT_EQ(ReadFile(dir_ / "out/a.re").size(), 48u);
    }
    EXPECT_EQ(NamesIn(dir_.Path() / "out"), (std::vector<std::string>{"a.re", "b.song.re"}));
    EXPECT_EQ(NamesIn(dir_.Path() / "in"), (std::vector<std::string>{"a.txt", "c.txt", "deep"}));

    // A missing folder is made, with its parents, before the first file; one that cannot be
    // made stops the batch there, --keep-going or not.
    const ChildResult made = Run({"convert", "--output-dir", "new/deeper", "in/a.txt"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "a.txt -> Converted OK\n");
    EXPECT_EQ(IdentifierOf(dir_ / "new/deeper/a.re"), 100);
    // The parent of the wanted folder is a regular file, so the folder cannot exist. The message
    // names that parent, and the empty output shows that not even the first source was tried.
    const ChildResult blocked =
        Run({"convert", "-k", "--output-dir", "in/a.txt/out", "in/a.txt", "in/c.txt"});
    EXPECT_EQ(blocked.exitCode, 3);
    EXPECT_EQ(blocked.out, "");
    EXPECT_EQ(blocked.err,
              "tunewright-cli: cannot create folder in/a.txt: the name is taken by a regular "
              "file\n");
    EXPECT_EQ(NamesIn(dir_.Path() / "in"), (std::vector<std::string>{"a.txt", "c.txt", "deep"}));
}

TEST_F(Cli, HelpAndVersion) {
    const ChildResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Looks for single words, so the help text can be reworded without breaking the test.
    EXPECT_NE(help.out.find("convert"), std::string::npos);
    EXPECT_NE(help.out.find("stamp"), std::string::npos);

    const ChildResult convertHelp = Run({"convert", "--help"});
    EXPECT_EQ(convertHelp.exitCode, 0);
    for (const char* option :
         {"--first-id", "--files-from", "--null", "--keep-going", "--output-dir", "--version"}) {
        EXPECT_NE(convertHelp.out.find(option), std::string::npos) << option;
    }

    // The version is printed wherever the option stands. The last command names no files, which
    // would otherwise be a usage error with status 2.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--version"}, {"convert", "--version"}, {"stamp", "--first-id", "5", "--version"}}) {
        const ChildResult version = Run(arguments);
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, "tunewright-cli " TUNEWRIGHT_VERSION_TEXT "\n");
        EXPECT_EQ(version.err, "");
    }

    // On Linux, writing to /dev/full fails with "no space left". Buffered output may not meet that
    // error before it is flushed, so the program has to check its output at the end to return 3
    // here instead of 0.
    const ChildResult unwritable = Run({"--version"}, {.standardOutput = "/dev/full"});
    EXPECT_EQ(unwritable.exitCode, 3);
    EXPECT_EQ(unwritable.err,
              "tunewright-cli: cannot write standard output: No space left on device\n");
}

// The lines of `text`, a terminal's CR LF taken as LF.
std::vector<std::string> HelpLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return lines;
}

// --help as wide as the terminal (or COLUMNS on a pipe), what a command needs shown as needed,
// and what an option cannot go with in its description, not in the option column.
TEST_F(Cli, HelpFitsItsWidthAndShowsWhatIsRequired) {
    const std::vector<std::vector<std::string>> helps = {
        {"--help"}, {"convert", "--help"}, {"export", "--help"}, {"split", "--help"}};
    for (const std::size_t width : {50u, 100u}) {
        for (const std::vector<std::string>& arguments : helps) {
            SCOPED_TRACE(arguments.front() + " at " + std::to_string(width));
            const ChildResult help =
                Run(arguments, {.environment = {"COLUMNS=" + std::to_string(width)}});
            EXPECT_EQ(help.exitCode, 0);
            for (const std::string& line : HelpLines(help.out)) {
                EXPECT_LE(line.size(), width) << line;
            }
            EXPECT_EQ(help.out.find("Excludes"), std::string::npos) << help.out;
        }
    }
    const ChildResult narrow = Run({"export", "--help"}, {.environment = {"COLUMNS=50"}});
    const ChildResult wide = Run({"export", "--help"}, {.environment = {"COLUMNS=160"}});
    EXPECT_GT(HelpLines(narrow.out).size(), HelpLines(wide.out).size() + 10);
    EXPECT_NE(wide.out.find("Usage: tunewright-cli export [OPTIONS] --to FORMAT FILE...\n"),
              std::string::npos)
        << wide.out;
    // The descriptions as words, whatever their wrapping.
    std::string words;
    for (const char c : wide.out) {
        if (c != ' ' && c != '\n') {
            words += c;
        } else if (!words.ends_with(' ')) {
            words += ' ';
        }
    }
    EXPECT_NE(words.find("under the format's extension (required)"), std::string::npos) << words;
    EXPECT_NE(words.find("MIDI, ...), in order (required)"), std::string::npos) << words;
    EXPECT_NE(words.find("the part that carries the melody; not with --channel or --track"),
              std::string::npos)
        << words;
    // Files or a list: neither is needed alone.
    const ChildResult convert = Run({"convert", "--help"}, {.environment = {"COLUMNS=160"}});
    EXPECT_NE(convert.out.find("Usage: tunewright-cli convert [OPTIONS] [FILE...]\n"),
              std::string::npos)
        << convert.out;

    // On a terminal, its own width, whatever COLUMNS says.
    const testing::TerminalRun onTerminal = testing::RunCliOnTerminal(
        dir_, {"--terminal-out", "--columns", "64"}, {"export", "--help"});
    EXPECT_EQ(onTerminal.result.exitCode, 0);
    std::size_t longest = 0;
    for (const std::string& line : HelpLines(onTerminal.terminal)) {
        longest = std::max(longest, line.size());
    }
    EXPECT_LE(longest, 64u) << onTerminal.terminal;
    EXPECT_GT(longest, 50u) << onTerminal.terminal;
}

}  // namespace
}  // namespace tunewright
