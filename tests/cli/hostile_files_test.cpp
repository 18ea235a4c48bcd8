// tunewright-cli against awkward names and files that are not what they seem, end to end: the
// real program is run in a scratch folder and its output, exit code and files are checked.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "support/worked_re_files.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ChildOptions;
using testing::ChildResult;
using testing::TempDir;

const std::string_view kTune = testing::kTestFile.rttl;
// kTune as an RE file with identifier 100.
const Bytes& kTuneRe = testing::kTestFile.bytes;

std::string Reason(int error) {
    return std::strerror(error);
}

// A file name the folder may hold: the longest a name may be, from the system.
std::size_t NameMax(const TempDir& folder) {
    const long max = ::pathconf(folder.Path().c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 255;
}

struct AwkwardName {
    std::string name;
    // How the log shows it, where that differs: escaped as C escapes and \xNN, each byte of a
    // control beyond ASCII and each byte that is not UTF-8.
    std::string shown;

    [[nodiscard]] const std::string& Shown() const { return shown.empty() ? name : shown; }
};

// The name of the RE file converted from `name`, or as the log shows it from the shown source's
// name. A name that only starts with a dot has no extension.
std::string ReName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".re";
}

// Names that shells, option parsers, encodings and terminals trip over. Each source converts to
// the RE file beside it, and the log line names it byte for byte, or escaped where a terminal
// would act on it: a CSI (U+009B) that would erase the lines above, a right-to-left override
// that would show the line's end in another order.
TEST(HostileFiles, AwkwardNamesConvertAndStamp) {
    const std::vector<AwkwardName> awkward = {
        {"with space.txt", ""},
        {" leading and trailing space .txt", ""},
        {"quote'single.txt", ""},
        {"quote\"double.txt", ""},
        {"back\\slash.txt", ""},
        {"$(echo injected);`echo x`|&.txt", ""},
        {"*?[glob].txt", ""},
        {"tab\there.txt", "tab\\there.txt"},
        {"-leading-dash.txt", ""},
        {"--two-dashes.txt", ""},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5.txt",
         ""},
        {"not-utf8-\xFF\xFE\xE9.txt", "not-utf8-\\xff\\xfe\\xe9.txt"},
        {"csi-\xC2\x9B"
         "1A\xC2\x9B"
         "2K-\xE2\x80\xAEtxt.exe.txt",
         "csi-\\xc2\\x9b1A\\xc2\\x9b2K-\\xe2\\x80\\xaetxt.exe.txt"},
        {"lone-\x9B"
         "1A-\xC2\x85.txt",
         "lone-\\x9b1A-\\xc2\\x85.txt"},
        {"many.dots.in.name.txt", ""},
        {"no-extension", ""},
        {".hidden", ""},
    };
    TempDir folder;
    std::vector<std::string> arguments = {"convert", "--"};
    std::string expectedLog;
    for (const AwkwardName& name : awkward) {
        testing::WriteFile(folder / name.name, kTune);
        arguments.push_back(name.name);
        expectedLog += name.Shown() + " -> Converted OK\n";
    }
    const ChildResult converted = testing::RunCli(folder, arguments);
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.out, expectedLog);
    EXPECT_EQ(converted.err, "");

    std::vector<std::string> stampArguments = {"stamp", "--first-id", "7", "--"};
    std::string expectedStampLog;
    for (std::size_t i = 0; i < awkward.size(); ++i) {
        const std::string output = ReName(awkward[i].name);
        SCOPED_TRACE(output);
        ASSERT_TRUE(fs::exists(folder / output));
        Bytes expected = kTuneRe;
        expected[3] = static_cast<std::uint8_t>(100 + i);
        EXPECT_EQ(testing::ReadFile(folder / output), expected);
        // Absolute paths this time: the log shows only the name.
        stampArguments.push_back(folder / output);
        expectedStampLog += ReName(awkward[i].Shown()) + " -> OK\n";
    }
    const ChildResult stamped = testing::RunCli(folder, stampArguments);
    EXPECT_EQ(stamped.exitCode, 0) << stamped.err;
    EXPECT_EQ(stamped.out, expectedStampLog);
    const Bytes first = testing::ReadFile(stampArguments[4]);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0, 0, 0, 7}));
}

// Without "--" a name that begins with "-" is an unknown option: a usage error, nothing
// touched.
TEST(HostileFiles, LeadingDashWithoutSeparatorIsAUsageError) {
    TempDir folder;
    testing::WriteFile(folder / "-x.txt", kTune);
    const ChildResult result = testing::RunCli(folder, {"convert", "-x.txt"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"-x.txt"});
}

// A source whose name takes the longest length allowed converts when its RE name fits, and
// stops the batch with the system's reason when ".re" no longer fits, before anything is
// written.
TEST(HostileFiles, LongestNames) {
    TempDir folder;
    const std::size_t max = NameMax(folder);
    const std::string fits = std::string(max - 4, 'f') + ".txt";
    const std::string dotted = std::string(max - 2, 'd') + ".t";
    const std::string bare = std::string(max, 'b');

    testing::WriteFile(folder / fits, kTune);
    const ChildResult converted = testing::RunCli(folder, {"convert", fits});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(testing::ReadFile(folder / (std::string(max - 4, 'f') + ".re")), kTuneRe);
    fs::remove(folder / (std::string(max - 4, 'f') + ".re"));

    for (const std::string& name : {dotted, bare}) {
        testing::WriteFile(folder / name, kTune);
        const std::size_t dot = name.rfind('.');
        const std::string output = (dot == std::string::npos ? name : name.substr(0, dot)) + ".re";
        const ChildResult result = testing::RunCli(folder, {"convert", name, fits});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "tunewright-cli: cannot create " + output + ": " + Reason(ENAMETOOLONG) + "\n");
        // The batch stopped: the file after it was not converted either.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{name, fits}));
        fs::remove(folder / name);
    }

    const std::string tooLong(max + 1, 'x');
    const ChildResult result = testing::RunCli(folder, {"convert", tooLong + ".txt"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err,
              "tunewright-cli: cannot open " + tooLong + ".txt: " + Reason(ENAMETOOLONG) + "\n");
}

// Sources that are not regular files fail at once with a clear reason, for both commands,
// and stop the batch there: a folder, a FIFO with no writer (which would block a plain open),
// devices, links that lead nowhere.
TEST(HostileFiles, NotARegularFileStopsTheBatchAtOnce) {
    TempDir folder;
    fs::create_directory(folder / "folder.txt");
    ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0644), 0);
    fs::create_symlink("nowhere.txt", folder / "dangling.txt");
    fs::create_symlink("loop-b.txt", folder / "loop-a.txt");
    fs::create_symlink("loop-a.txt", folder / "loop-b.txt");
    testing::WriteFile(folder / "after.txt", kTune);
    testing::WriteFile(folder / "first.txt", kTune);
    const std::vector<std::string> before = folder.Names();

    struct Case {
        std::string source;
        std::string convertReason;
        std::string stampReason;
    };
    const std::string kCharDevice = "Not a regular file but a character device";
    const Case cases[] = {
        {"folder.txt", Reason(EISDIR), Reason(EISDIR)},
        {"pipe.txt", "Not a regular file but a FIFO", "Not a regular file but a FIFO"},
        {"/dev/null", kCharDevice, kCharDevice},
        {"/dev/zero", kCharDevice, kCharDevice},
        {"dangling.txt", Reason(ENOENT), Reason(ENOENT)},
        {"loop-a.txt", Reason(ELOOP), Reason(ELOOP)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const ChildResult converted =
            testing::RunCli(folder, {"convert", "first.txt", c.source, "after.txt"});
        EXPECT_FALSE(converted.timedOut);
        EXPECT_EQ(converted.exitCode, 3);
        EXPECT_EQ(converted.out, "first.txt -> Converted OK\n");
        EXPECT_EQ(converted.err,
                  "tunewright-cli: cannot open " + c.source + ": " + c.convertReason + "\n");
        EXPECT_FALSE(fs::exists(folder / "after.re"));
        fs::remove(folder / "first.re");
        EXPECT_EQ(folder.Names(), before);

        const ChildResult stamped = testing::RunCli(folder, {"stamp", c.source});
        EXPECT_FALSE(stamped.timedOut);
        EXPECT_EQ(stamped.exitCode, 3);
        EXPECT_EQ(stamped.out, "");
        EXPECT_EQ(stamped.err,
                  "tunewright-cli: cannot open " + c.source + ": " + c.stampReason + "\n");
        EXPECT_EQ(folder.Names(), before);
    }
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.txt"));
    EXPECT_TRUE(fs::is_directory(folder / "folder.txt"));
    EXPECT_FALSE(fs::exists("/dev/null.re"));
    EXPECT_FALSE(fs::exists("/dev/zero.re"));
}

// A link as source is read through; the RE file goes beside the link, under the link's name.
// An RE file that is a link is replaced by the new file, never written through.
TEST(HostileFiles, SymbolicLinks) {
    TempDir folder;
    fs::create_directory(folder / "elsewhere");
    testing::WriteFile(folder / "elsewhere/real.txt", kTune);
    fs::create_symlink("elsewhere/real.txt", folder / "link.txt");
    const ChildResult converted = testing::RunCli(folder, {"convert", "link.txt"});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.out, "link.txt -> Converted OK\n");
    EXPECT_EQ(testing::ReadFile(folder / "link.re"), kTuneRe);
    EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(testing::ReadFile(folder / "elsewhere/real.txt"), testing::ToBytes(kTune));
    EXPECT_FALSE(fs::exists(folder / "elsewhere/real.re"));

    testing::WriteFile(folder / "elsewhere/victim.re", "not to be touched");
    fs::create_symlink("elsewhere/victim.re", folder / "song.re");
    testing::WriteFile(folder / "song.txt", kTune);
    const ChildResult replaced = testing::RunCli(folder, {"convert", "song.txt"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_FALSE(fs::is_symlink(folder / "song.re"));
    EXPECT_EQ(testing::ReadFile(folder / "song.re"), kTuneRe);
    EXPECT_EQ(testing::ReadFile(folder / "elsewhere/victim.re"),
              testing::ToBytes("not to be touched"));

    // Stamping goes through a link to the file it names.
    fs::create_symlink("../link.re", folder / "elsewhere/stamp-link.re");
    const ChildResult stamped =
        testing::RunCli(folder, {"stamp", "--first-id", "-2", "elsewhere/stamp-link.re"});
    EXPECT_EQ(stamped.exitCode, 0) << stamped.err;
    EXPECT_EQ(stamped.out, "stamp-link.re -> OK\n");
    const Bytes restamped = testing::ReadFile(folder / "link.re");
    EXPECT_EQ(Bytes(restamped.begin(), restamped.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_TRUE(fs::is_symlink(folder / "elsewhere/stamp-link.re"));
}

// A source that is its own RE file under another name, through a symbolic or a hard link, is
// not converted: replacing the RE file would lose the source.
TEST(HostileFiles, SourceThatIsItsOwnOutput) {
    TempDir folder;
    testing::WriteFile(folder / "soft.re", kTune);
    fs::create_symlink("soft.re", folder / "soft.txt");
    testing::WriteFile(folder / "hard.re", kTune);
    fs::create_hard_link(folder / "hard.re", folder / "hard.txt");
    testing::WriteFile(folder / "plain.txt", kTune);

    const ChildResult result =
        testing::RunCli(folder, {"convert", "soft.txt", "hard.txt", "plain.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              "soft.txt -> Convertion FAILED\nhard.txt -> Convertion FAILED\n"
              "plain.txt -> Converted OK\n");
    EXPECT_EQ(result.err,
              "soft.txt: the RE file would replace its own source\n"
              "hard.txt: the RE file would replace its own source\n");
    EXPECT_EQ(testing::ReadFile(folder / "soft.re"), testing::ToBytes(kTune));
    EXPECT_EQ(testing::ReadFile(folder / "hard.re"), testing::ToBytes(kTune));
    EXPECT_TRUE(fs::is_symlink(folder / "soft.txt"));
    EXPECT_EQ(fs::hard_link_count(folder / "hard.txt"), 2u);
    EXPECT_EQ(testing::ReadFile(folder / "plain.re"), kTuneRe);
}

// An RE file whose name is held by a folder, a FIFO or a device is never replaced: the batch
// stops with the reason, which says what holds the name, and nothing is renamed over it nor left
// beside it.
TEST(HostileFiles, OutputThatCannotBeReplaced) {
    TempDir folder;
    testing::WriteFile(folder / "song.txt", kTune);
    struct Case {
        std::string kind;
        std::string reason;
    };
    std::vector<Case> cases = {{"folder", Reason(EISDIR)},
                               {"fifo", "Not a regular file but a FIFO"}};
    if (::geteuid() == 0) {
        cases.push_back({"device", "Not a regular file but a character device"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string output = folder / "song.re";
        if (c.kind == "folder") {
            fs::create_directory(output);
        } else if (c.kind == "fifo") {
            ASSERT_EQ(::mkfifo(output.c_str(), 0644), 0);
        } else {
            // A node of its own, as /dev/null is.
            ASSERT_EQ(::mknod(output.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        }
        const ChildResult result = testing::RunCli(folder, {"convert", "song.txt"});
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tunewright-cli: cannot replace song.re: " + c.reason + "\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"song.re", "song.txt"}));
        const fs::file_status status = fs::symlink_status(output);
        EXPECT_EQ(status.type(), c.kind == "folder" ? fs::file_type::directory
                                 : c.kind == "fifo" ? fs::file_type::fifo
                                                    : fs::file_type::character);
        fs::remove(output);
    }
}

// A symbolic link that another user planted is not followed, by any command, as a source or as
// stamp's file: it would turn root's command onto root's own file. A link is followed when it
// belongs to the user running the program, to root, or to the owner of the file it leads to.
TEST(HostileFiles, LinksOfAnotherUserAreNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link of another user takes root to make; the tests run as uid "
                     << ::geteuid();
    }
    constexpr uid_t kNobody = 65534;
    TempDir folder;
    fs::create_directory(folder / "evil");
    fs::create_directory(folder / "victim");
    testing::SetPermissions(folder / "victim", 0700);
    Bytes victimRe = kTuneRe;
    victimRe[3] = 95;
    testing::WriteFile(folder / "victim/r.re", victimRe);
    testing::WriteFile(folder / "victim/secret.txt", "Secret:d=4,o=5,b=120:c\n");
    for (const char* file : {"victim/r.re", "victim/secret.txt"}) {
        testing::SetPermissions(folder / file, 0600);
    }
    // nobody's own files and links, in nobody's folder.
    testing::WriteFile(folder / "evil/own.txt", kTune);
    const auto plant = [&](const std::string& target, const std::string& link, uid_t owner) {
        fs::create_symlink(target, folder / link);
        ASSERT_EQ(::lchown((folder / link).c_str(), owner, owner), 0) << link;
    };
    plant("../victim/r.re", "evil/x.re", kNobody);
    plant("../victim/secret.txt", "evil/x.txt", kNobody);
    plant("../victim/secret.txt", "evil/coll.txt", kNobody);
    plant("own.txt", "evil/mine.txt", kNobody);
    // root's link to nobody's link: every link on the way must be one that may be followed.
    plant("x.re", "evil/chain.re", 0);
    ASSERT_EQ(::chown((folder / "evil/own.txt").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((folder / "evil").c_str(), kNobody, kNobody), 0);

    const std::string refused =
        "not following a symbolic link of user 65534 to a file of user 0: a link is followed "
        "only when it belongs to the file's owner, to root or to the user running the program";
    const struct {
        std::vector<std::string> arguments;
        std::string path;
    } cases[] = {
        {{"stamp", "--first-id", "7", "evil/x.re"}, "evil/x.re"},
        {{"stamp", "--first-id", "7", "evil/chain.re"}, "evil/chain.re"},
        {{"convert", "evil/x.txt"}, "evil/x.txt"},
        {{"show", "evil/x.re"}, "evil/x.re"},
        {{"render", "evil/x.re"}, "evil/x.re"},
        {{"split", "evil/coll.txt"}, "evil/coll.txt"},
    };
    const std::vector<std::string> before = testing::TempDir::NamesIn(folder / "evil");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.path);
        const ChildResult result = testing::RunCli(folder, c.arguments);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tunewright-cli: cannot open " + c.path + ": " + refused + "\n");
        EXPECT_EQ(testing::TempDir::NamesIn(folder / "evil"), before);
    }
    EXPECT_EQ(testing::ReadFile(folder / "victim/r.re"), victimRe);
    EXPECT_EQ(testing::PermissionsOf(folder / "victim/r.re"), 0600u);

    // nobody's link to nobody's own file is followed; so is root's own link to root's file.
    const ChildResult own = testing::RunCli(folder, {"convert", "evil/mine.txt"});
    EXPECT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(testing::ReadFile(folder / "evil/mine.re"), kTuneRe);
    fs::create_symlink("victim/r.re", folder / "root-link.re");
    const ChildResult root = testing::RunCli(folder, {"stamp", "--first-id", "7", "root-link.re"});
    EXPECT_EQ(root.exitCode, 0) << root.err;
    EXPECT_EQ(testing::IdentifierOf(folder / "victim/r.re"), 7);
}

// Files made from a source are no more readable than it: an RE file and the tunes split from a
// collection get the source's read and write bits, less the umask, and write for their owner.
TEST(HostileFiles, NewFilesAreNoMoreReadableThanTheirSources) {
    TempDir folder;
    testing::WriteFile(folder / "private.txt", kTune);
    testing::SetPermissions(folder / "private.txt", 0600);
    testing::WriteFile(folder / "public.txt", kTune);
    testing::SetPermissions(folder / "public.txt", 0644);
    testing::WriteFile(folder / "coll.txt", "Secret:d=4,o=5,b=120:c\nOther:d=4,o=5,b=120:d\n");
    testing::SetPermissions(folder / "coll.txt", 0600);

    const mode_t umask = ::umask(022);
    const ChildResult converted = testing::RunCli(folder, {"convert", "private.txt", "public.txt"});
    const ChildResult split = testing::RunCli(folder, {"split", "coll.txt"});
    ::umask(umask);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(testing::PermissionsOf(folder / "private.re"), 0600u);
    EXPECT_EQ(testing::PermissionsOf(folder / "public.re"), 0644u);
    EXPECT_EQ(testing::PermissionsOf(folder / "Secret.txt"), 0600u);
    EXPECT_EQ(testing::PermissionsOf(folder / "Other.txt"), 0600u);
}

// A path near the system's limit converts whenever the RE file's own path fits: the temporary
// file is named in the open folder, so its longer name never counts against the limit.
TEST(HostileFiles, NearThePathLimit) {
    TempDir folder;
    const std::string reName = "a.re";
    const std::size_t reLength = 4085;
    // Folders of up to 200 bytes each, down to where "/a.re" ends at byte 4085.
    std::string deep = folder.Path().string();
    for (std::size_t left = reLength - reName.size() - 1 - deep.size(); left > 0;) {
        std::size_t segment = std::min<std::size_t>(left - 1, 200);
        if (left - 1 - segment == 1) {
            --segment;  // a last folder needs room for its separator and one byte
        }
        deep += "/" + std::string(segment, 'd');
        left -= segment + 1;
    }
    ASSERT_EQ(deep.size() + 1 + reName.size(), reLength);
    fs::create_directories(deep);
    testing::WriteFile(deep + "/a.txt", kTune);
    testing::WriteFile(deep + "/a.re", "an RE file from before");

    const ChildResult result = testing::RunCli(folder, {"convert", deep + "/a.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a.txt -> Converted OK\n");
    EXPECT_EQ(testing::ReadFile(deep + "/" + reName), kTuneRe);
    EXPECT_EQ(testing::TempDir::NamesIn(deep), (std::vector<std::string>{"a.re", "a.txt"}));
}

// A source folder that may not be written: the conversion cannot put its RE file there, nor
// make an output folder in it. Root may write anywhere, so as root the program runs as the
// unprivileged user "nobody".
TEST(HostileFiles, SourceFolderNotWritable) {
    TempDir folder;
    ChildOptions options;
    std::string program = TUNEWRIGHT_CLI;
    if (::getuid() == 0) {
        options.runAs = 65534;  // nobody
        // nobody must be able to reach the folder, read the source and run the program, which
        // may sit in a folder closed to others.
        testing::SetPermissions(folder.Path().string(), 0755);
        program = folder / "tunewright-cli";
        fs::copy_file(TUNEWRIGHT_CLI, program);
        testing::SetPermissions(program, 0755);
    }
    fs::create_directory(folder / "locked");
    testing::WriteFile(folder / "locked/song.txt", kTune);
    testing::SetPermissions(folder / "locked/song.txt", 0644);
    testing::SetPermissions(folder / "locked", 0555);

    const ChildResult result =
        testing::RunCli(folder, {"convert", "locked/song.txt"}, options, program);
    if (result.exitCode == 127 || result.exitCode == 126) {
        GTEST_SKIP() << "the program cannot be run as an unprivileged user from here: "
                     << result.err;
    }
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tunewright-cli: cannot create locked/song.re: " + Reason(EACCES) + "\n");
    const ChildResult intoFolder = testing::RunCli(
        folder, {"convert", "--output-dir", "locked/out/re", "locked/song.txt"}, options, program);
    EXPECT_EQ(intoFolder.exitCode, 3) << intoFolder.err;
    EXPECT_EQ(intoFolder.out, "");
    EXPECT_EQ(intoFolder.err,
              "tunewright-cli: cannot create folder locked/out: " + Reason(EACCES) + "\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder / "locked")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"song.txt"});
}

// Standard output on a full device: the files are done, but the log is lost, which must not
// pass for success.
TEST(HostileFiles, StandardOutputThatCannotBeWritten) {
    TempDir folder;
    testing::WriteFile(folder / "a.txt", kTune);
    testing::WriteFile(folder / "bad.txt", "Bad:d=4,o=3,b=100:c\n");
    ChildOptions options;
    options.standardOutput = "/dev/full";
    const ChildResult result = testing::RunCli(folder, {"convert", "a.txt", "bad.txt"}, options);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err,
              "bad.txt: the default octave o=3 is outside 4 to 8, and the note has no octave "
              "of its own at byte 18; moving it up 2 octaves fits: --transpose 24\n"
              "tunewright-cli: cannot write standard output: " +
                  Reason(ENOSPC) + "\n");
    EXPECT_EQ(testing::ReadFile(folder / "a.re"), kTuneRe);
}

// Writes `head`, `count` copies of `filler` and `tail`, a block at a time, so that the test
// itself never holds the whole file: a child starts as a copy of the test, and its peak memory
// would count the test's.
void WriteLargeFile(const std::string& path, std::string_view head, char filler, std::size_t count,
                    std::string_view tail) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    const std::string block(1 << 20, filler);
    for (std::size_t left = count; left > 0;) {
        const std::size_t part = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(part));
        left -= part;
    }
    out << tail;
    out.close();
    ASSERT_TRUE(out) << path;
}

// 16 MiB sources that the reader walks through byte by byte: memory stays flat however long the
// file, compared with a small tune and against a fixed bound. Both are bounds on memory, which
// does not depend on the machine's speed. A source read whole would grow the peak by at least
// twice the growth bound.
TEST(HostileFiles, HugeSourcesKeepMemoryFlat) {
    constexpr std::size_t kSize = 16u << 20;
    // Under the sanitizers a one-line tune already peaks near 64 MiB, most of it the pages of the
    // binary itself, so the bound leaves room for the binary to grow; the growth over a small
    // tune is what tells a source read whole.
    constexpr long kPeakBoundKib = 96 * 1024;
    constexpr long kGrowthBoundKib = 8 * 1024;
    TempDir folder;
    WriteLargeFile(folder / "separators.txt", "Big:d=4,o=5,b=120:", ',', kSize, "\r\nc,d,e,f");
    WriteLargeFile(folder / "digits.txt", "Digits:d=4,o=5,b=", '9', kSize, ":c");
    testing::WriteFile(folder / "small.txt", kTune);

    const ChildResult small = testing::RunCli(folder, {"convert", "small.txt"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const ChildResult result = testing::RunCli(folder, {"convert", "separators.txt", "digits.txt"});
    EXPECT_FALSE(result.timedOut);
    // The tempo of nines wraps to an odd number, and an odd tempo times the duration 4 is never
    // 0 modulo 2^32: the note has a length, so both files convert.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "separators.txt -> Converted OK\ndigits.txt -> Converted OK\n");
    EXPECT_LT(result.peakRssKib, kPeakBoundKib);
    EXPECT_LT(result.peakRssKib, small.peakRssKib + kGrowthBoundKib)
        << "a small tune peaks at " << small.peakRssKib << " KiB";
    RecordProperty("small_peak_rss_kib", std::to_string(small.peakRssKib));
    RecordProperty("huge_peak_rss_kib", std::to_string(result.peakRssKib));

    // The four notes after 16 MiB of separators, in a file with the three-letter name "Big".
    const Bytes re = testing::ReadFile(folder / "separators.re");
    ASSERT_EQ(re.size(), 44u);
    EXPECT_EQ(Bytes(re.begin() + 27, re.begin() + 37),
              (Bytes{0x7E, 0x3E, 0x0A, 0xFE, 0x80, 0x3E, 0x82, 0x3E, 0x83, 0x3E}));

    // 16 MiB of nines wrap the tempo to -1 (10^n - 1 modulo 2^32 for any n >= 32), which still
    // gives one c; the reference converter writes the same bytes.
    const Bytes digits = {
        0x00, 0x00, 0x00, 0x65,                          // identifier 101
        0x00, 0x00, 0x00, 0x2C,                          // file length 44
        0x44, 0x49, 0x47, 0x49,                          // code "DIGI"
        0x00, 0x00, 0x00, 0x00,                          //
        0x07, 0x44, 0x69, 0x67, 0x69, 0x74, 0x73, 0x00,  // name "Digits"
        0x00, 0x02, 0xFC, 0x09,                          //
        0x0A, 0x01,                                      // stretch
        0x0A, 0xFE, 0x7E, 0xB4,                          // long stretch, c
        0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,        // closing bytes
        0xFF, 0xFF, 0xFF,                                // fill
    };
    EXPECT_EQ(testing::ReadFile(folder / "digits.re"), digits);
}

}  // namespace
}  // namespace tunewright
