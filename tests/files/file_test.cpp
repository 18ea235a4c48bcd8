#include "files/file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "support/test_files.h"
#ifndef _WIN32
#include "support/another_users_links.h"
#endif

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::ToBytes;
using testing::WriteFile;

Bytes ReadAll(SourceFile& source) {
    Bytes bytes;
    while (!source.AtEnd()) {
        bytes.push_back(source.ReadByte());
    }
    return bytes;
}

TEST(SourceFile, ReadsEveryByteAcrossBufferRefills) {
    TempDir dir;
    const std::string path = dir / "long.txt";
    Bytes contents(200'000);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    WriteFile(path, contents);

    SourceFile source(path);
    EXPECT_EQ(source.Size(), contents.size());
    EXPECT_EQ(ReadAll(source), contents);
    EXPECT_THROW(source.ReadByte(), IoError);
    source.Close();
}

TEST(SourceFile, ReadingAnEmptyFileIsAnError) {
    TempDir dir;
    const std::string path = dir / "empty.txt";
    WriteFile(path, "");
    SourceFile source(path);
    EXPECT_TRUE(source.AtEnd());
    EXPECT_THROW(source.ReadByte(), IoError);
}

TEST(SourceFile, AMissingFileNamesThePathAndTheSystemsReason) {
    TempDir dir;
    const std::string path = dir / "missing.txt";
    try {
        SourceFile source(path);
        FAIL() << "opened a missing file";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), path);
        EXPECT_FALSE(error.Reason().empty());
        EXPECT_EQ(std::string(error.what()), "cannot open " + path + ": " + error.Reason());
    }
}

// Things that are not regular files are refused when opened, not read or waited on.
TEST(SourceFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    std::vector<std::string> paths = {dir.Path().string()};
#ifdef _WIN32
    paths.insert(paths.end(), {"NUL", "CON", "\\\\.\\NUL"});
#else
    paths.insert(paths.end(), {"/dev/null", "/dev/zero"});
#endif
    for (const std::string& path : paths) {
        EXPECT_THROW(SourceFile source(path), IoError) << path;
    }
}

void Replace(const std::string& path, std::string_view contents) {
    OutputFile(path).Replace(ToBytes(contents));
}

TEST(OutputFile, CreatesAndReplacesLeavingNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "song.re";
    Replace(path, "first, the longer contents");
    EXPECT_EQ(ReadFile(path), ToBytes("first, the longer contents"));
    Replace(path, "second");
    EXPECT_EQ(ReadFile(path), ToBytes("second"));
    Replace(path, "");
    EXPECT_EQ(ReadFile(path), Bytes());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.re"});
}

// A refused replacement names the file as the caller gave it, never a temporary name beside
// it, with the system's reason.
TEST(OutputFile, AFailureNamesTheFileAndTheSystemsReason) {
    TempDir dir;
    const std::string readOnly = dir / "song.re";
    WriteFile(readOnly, "old");
    testing::SetPermissions(readOnly, 0444);
    for (const std::string& path : {readOnly, dir / "no-such-folder" + "/song.re"}) {
        try {
            Replace(path, "new");
            ADD_FAILURE() << "replaced " << path;
        } catch (const IoError& error) {
            EXPECT_EQ(error.Path(), path);
            EXPECT_FALSE(error.Reason().empty()) << path;
            EXPECT_TRUE(
                std::string_view(error.what()).ends_with(" " + path + ": " + error.Reason()))
                << error.what();
        }
    }
}

TEST(OutputFile, RefusesAReadOnlyTargetAndLeavesItAsItWas) {
    TempDir dir;
    const std::string path = dir / "song.re";
    WriteFile(path, "old");
    testing::SetPermissions(path, 0444);
    EXPECT_THROW(Replace(path, "new"), IoError);
    EXPECT_EQ(ReadFile(path), ToBytes("old"));
    EXPECT_EQ(testing::PermissionsOf(path) & 0200, 0u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.re"});
}

TEST(OutputFile, AMissingFolderIsAnErrorAndCreatesNothing) {
    TempDir dir;
    const std::string path = dir / "no-such-folder" + "/song.re";
    EXPECT_THROW(Replace(path, "x"), IoError);
    EXPECT_TRUE(dir.Names().empty());
}

#ifndef _WIN32
// A replaced file keeps the permissions its owner gave it; a new one gets the umask's default.
TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
    for (const unsigned permissions : {0600u, 0640u, 0604u, 0755u, 0666u}) {
        TempDir dir;
        const std::string path = dir / "song.re";
        WriteFile(path, "old");
        testing::SetPermissions(path, permissions);
        Replace(path, "new");
        EXPECT_EQ(testing::PermissionsOf(path), permissions) << std::oct << permissions;
        EXPECT_EQ(ReadFile(path), ToBytes("new"));
    }
    TempDir dir;
    const mode_t umask = ::umask(027);
    Replace(dir / "new.re", "new");
    ::umask(umask);
    EXPECT_EQ(testing::PermissionsOf(dir / "new.re"), 0640u);
}

// The new file's read and write bits come from its source, less the umask, with write for its
// owner so that it can be made again; never an execute bit.
TEST(OutputFile, ANewFileIsNoMoreReadableThanItsSource) {
    const struct {
        unsigned source;
        unsigned umask;
        unsigned expected;
    } cases[] = {
        {0600, 022, 0600}, {0644, 022, 0644}, {0640, 022, 0640}, {0644, 077, 0600},
        {0755, 022, 0644}, {0444, 022, 0644}, {0400, 022, 0600}, {0666, 002, 0664},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const mode_t umask = ::umask(c.umask);
        OutputFile(dir / "new.re", c.source).Replace(ToBytes("new"));
        ::umask(umask);
        EXPECT_EQ(testing::PermissionsOf(dir / "new.re"), c.expected)
            << std::oct << c.source << " under umask " << c.umask;
    }
}

// Root replacing a file of another user leaves it that user's, with its group: the owner must
// still be able to read it.
TEST(OutputFile, AReplacedFileKeepsItsOwnerForRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user; the tests run as uid "
                     << ::geteuid();
    }
    TempDir dir;
    const std::string path = dir / "song.re";
    WriteFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    testing::SetPermissions(path, 0600);
    Replace(path, "new");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(path), ToBytes("new"));
}

// What holds an output's name and is not a regular file is never renamed over: the reason says
// what it is. A link is replaced by the new file and never written through.
TEST(OutputFile, NeverReplacesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir / "pipe.re";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder.re");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo, "Not a regular file but a FIFO"},
        {dir / "folder.re", "Is a directory"},
    };
    for (const auto& c : cases) {
        try {
            Replace(c.path, "new");
            ADD_FAILURE() << c.path << " was replaced";
        } catch (const IoError& error) {
            EXPECT_EQ(error.what(), "cannot replace " + c.path + ": " + c.reason);
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.re"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder.re", "pipe.re"}));

    WriteFile(dir / "target", "the link's target");
    std::filesystem::create_symlink("target", dir / "link.re");
    Replace(dir / "link.re", "new");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.re"));
    EXPECT_EQ(ReadFile(dir / "link.re"), ToBytes("new"));
    EXPECT_EQ(ReadFile(dir / "target"), ToBytes("the link's target"));
}

// A folder opened once is where every file goes: swapped for a link to another folder after it
// was opened, it still takes the new file, the created file and the file read.
TEST(Folder, ASwapAfterTheFolderWasOpenedCannotRedirectAFile) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "evil/sub");
    std::filesystem::create_directory(dir.Path() / "victim");
    WriteFile(dir / "evil/sub/x.txt", "the source");
    WriteFile(dir / "victim/x.txt", "the victim's");
    const auto folder = Folder::OfFile(dir / "evil/sub/x.txt", "cannot open");
    std::filesystem::rename(dir.Path() / "evil/sub", dir.Path() / "evil/old");
    std::filesystem::create_directory_symlink("../victim", dir.Path() / "evil/sub");

    SourceFile source(*folder, dir / "evil/sub/x.txt");
    EXPECT_EQ(ReadAll(source), ToBytes("the source"));
    OutputFile(folder, dir / "evil/sub/x.re").Replace(ToBytes("new"));
    EXPECT_TRUE(CreateNewFile(*folder, dir / "evil/sub/y.txt", ToBytes("created")));

    EXPECT_EQ(ReadFile(dir / "evil/old/x.re"), ToBytes("new"));
    EXPECT_EQ(ReadFile(dir / "evil/old/y.txt"), ToBytes("created"));
    std::vector<std::string> inVictim;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "victim")) {
        inVictim.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(inVictim, std::vector<std::string>{"x.txt"});
}

// A source that is not a regular file is refused by its type and never read. Reached through a
// link, it is not even opened: the link is followed to a descriptor that opens nothing (O_PATH),
// so another user's link can neither block on a FIFO nor act on a device. Named directly, it is
// opened without blocking to learn its type in the same call: only the user can name one so,
// since other users can make neither device nodes nor hard links to them. The system reports
// every open of a watched file.
TEST(SourceFile, WhatIsNotARegularFileIsNeverReadNorOpenedThroughALink) {
    TempDir dir;
    const std::string fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::filesystem::create_symlink("pipe.txt", dir / "pipe-link.txt");
    std::vector<std::string> nodes = {fifo};
    std::vector<std::string> links = {dir / "pipe-link.txt"};
    if (::geteuid() == 0) {
        // A character device of its own, as /dev/null is.
        const std::string device = dir / "null";
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        std::filesystem::create_symlink("null", dir / "null-link.txt");
        nodes.push_back(device);
        links.push_back(dir / "null-link.txt");
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& node : nodes) {
        ASSERT_GE(::inotify_add_watch(watch, node.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0)
            << node;
    }
    const auto refused = [](const std::string& path, auto open) {
        try {
            open();
            ADD_FAILURE() << path << " was taken";
        } catch (const IoError& error) {
            EXPECT_EQ(error.Reason().rfind("Not a regular file but a ", 0), 0u) << error.what();
        }
    };
    for (const std::string& path : links) {
        refused(path, [&] { SourceFile source(path); });
        refused(path, [&] { FileInPlace file(path); });
    }
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a node was opened through a link";
    for (const std::string& path : nodes) {
        refused(path, [&] { SourceFile source(path); });
        refused(path, [&] { FileInPlace file(path); });
    }
    alignas(inotify_event) char seen[4096];
    for (ssize_t length; (length = ::read(watch, seen, sizeof seen)) > 0;) {
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(seen + at);
            EXPECT_EQ(event->mask, static_cast<std::uint32_t>(IN_OPEN)) << "a node was read";
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
}

// Another user's folder where a name keeps swapping between that user's link to their own file,
// which the link rule follows, and their link to a root-only device, which it refuses. The rule
// and the type are checked on what gets opened: over many opens, the device never is, whichever
// way the name leads at each step of an open.
TEST(LinkRule, ANameSwappedWhileItIsOpenedNeverOpensWhatTheRuleRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "links and devices of another user take root to make";
    }
    constexpr int kOpens = 400;
    TempDir dir;
    const testing::AnotherUsersLinks evil(dir);
    const struct {
        const char* label;
        std::string name;
        std::string spare;
        std::function<void(const std::string&)> open;
    } cases[] = {
        {"source", evil.file, evil.refusedFile,
         [](const std::string& path) { SourceFile source(path); }},
        {"file in place", evil.file, evil.refusedFile,
         [](const std::string& path) { FileInPlace file(path); }},
        {"--out", evil.out, evil.refusedOut,
         [](const std::string& path) {
             const NamedOutput output = NamedOutput::Find(Folder::OfFile(path, "cannot write"),
                                                          path);
             if (output.stream) {
                 output.stream->Open();
                 output.stream->Close();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                ::renameat2(AT_FDCWD, c.name.c_str(), AT_FDCWD, c.spare.c_str(), RENAME_EXCHANGE);
                swaps.fetch_add(1, std::memory_order_relaxed);
            }
        });
        while (swaps.load(std::memory_order_relaxed) == 0) {
            std::this_thread::yield();
        }
        // At least kOpens opens, and on until both ways have been met: a quiet machine may run
        // many opens between two swaps.
        int opened = 0;
        int refused = 0;
        for (int run = 0; run < kOpens || ((opened == 0 || refused == 0) && run < 100 * kOpens);
             ++run) {
            try {
                c.open(c.name);
                ++opened;
            } catch (const IoError&) {
                ++refused;
            }
        }
        stop = true;
        swapper.join();
        EXPECT_GT(opened, 0) << "the followed link was never opened";
        EXPECT_GT(refused, 0) << "the refused link was never met";
        EXPECT_EQ(evil.DeviceOpensSeen(), 0) << "the device the rule refused was opened";
    }
}
#endif

// A batch over more folders than it keeps open opens the first of them again by its path: that
// folder, swapped meanwhile for a link to another one, is refused with the file it was opened
// for, and nothing is reached through it; opened again unchanged, it is taken.
// POSIX: a link to a folder that the test may make, and a limit of open files it may lower.
#ifndef _WIN32
// The process's limit of open files lowered to at most `most` while it lives.
class LoweredFileLimit {
public:
    explicit LoweredFileLimit(rlim_t most) {
        struct rlimit limit {};
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        usual_ = limit.rlim_cur;
        limit.rlim_cur = std::min<rlim_t>(usual_, most);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ~LoweredFileLimit() {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = usual_;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    LoweredFileLimit(const LoweredFileLimit&) = delete;
    LoweredFileLimit& operator=(const LoweredFileLimit&) = delete;

private:
    rlim_t usual_ = 0;
};

TEST(FolderCache, AFolderOpenedAgainMustBeTheOneOpenedFirst) {
    // A small limit of open files, so that a few folders are more than are kept.
    const LoweredFileLimit lowered(128);
    TempDir dir;
    const std::size_t count = FolderCache::FoldersKept() + 1;
    ASSERT_LE(count, 65u);
    for (std::size_t index = 0; index < count; ++index) {
        std::filesystem::create_directory(dir.Path() / ("f" + std::to_string(index)));
    }
    std::filesystem::create_directory(dir.Path() / "victim");
    FolderCache folders;
    const auto first = folders.FolderOfFile(dir / "f0/x.re", "cannot create");
    for (std::size_t index = 1; index < count; ++index) {
        folders.FolderOfFile(dir / ("f" + std::to_string(index) + "/x.re"), "cannot create");
    }
    std::filesystem::rename(dir.Path() / "f0", dir.Path() / "f0.old");
    std::filesystem::create_directory_symlink("victim", dir.Path() / "f0");
    try {
        folders.FolderOfFile(dir / "f0/x.re", "cannot create");
        ADD_FAILURE() << "the swapped folder was taken";
    } catch (const IoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot create " + (dir / "f0/x.re") +
                      ": its folder's name was given to another folder meanwhile");
    }
    std::filesystem::remove(dir.Path() / "f0");
    std::filesystem::rename(dir.Path() / "f0.old", dir.Path() / "f0");
    const auto again = folders.FolderOfFile(dir / "f0/x.re", "cannot create");
    EXPECT_NE(again, first) << "the folder was kept open, not opened again";
    EXPECT_EQ(again->Identity(), first->Identity());
}

// What is left to open is the limit less every file open, those inherited at any number too.
TEST(OpenFiles, ToSpareIsTheLimitLessEveryFileOpen) {
    constexpr int kLimit = 200;
    const LoweredFileLimit lowered(kLimit);
    std::vector<int> opened;
    for (int count = 0; count < 20; ++count) {
        opened.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    opened.push_back(::dup2(opened.front(), kLimit - 1));
    std::size_t open = 0;
    for (int handle = 0; handle < kLimit; ++handle) {
        open += ::fcntl(handle, F_GETFD) != -1 ? 1 : 0;
    }
    EXPECT_EQ(OpenFilesToSpare(), kLimit - open);
    for (const int handle : opened) {
        ::close(handle);
    }
}
#endif

TEST(FileInPlace, ReadsAndWritesAtOffsetsThroughOneOpenFile) {
    TempDir dir;
    const std::string path = dir / "file.re";
    WriteFile(path, "abcdefgh");
    FileInPlace file(path);
    EXPECT_EQ(file.Size(), 8u);
    Bytes tail(3);
    file.ReadAt(5, tail);
    EXPECT_EQ(tail, ToBytes("fgh"));
    Bytes tooFar(4);
    EXPECT_THROW(file.ReadAt(6, tooFar), IoError);
    file.WriteStart(ToBytes("WXYZ"));
    file.Close();
    EXPECT_EQ(ReadFile(path), ToBytes("WXYZefgh"));
}

TEST(FileInPlace, WritingExtendsAShorterFile) {
    TempDir dir;
    const std::string path = dir / "file.re";
    WriteFile(path, "ab");
    FileInPlace file(path);
    file.WriteStart(ToBytes("WXYZ"));
    file.Close();
    EXPECT_EQ(ReadFile(path), ToBytes("WXYZ"));
}

TEST(FileInPlace, AMissingFileIsAnErrorAndIsNotCreated) {
    TempDir dir;
    EXPECT_THROW(FileInPlace file(dir / "missing.re"), IoError);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(FileInPlace, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    EXPECT_THROW(FileInPlace file(dir.Path().string()), IoError);
#ifndef _WIN32
    EXPECT_THROW(FileInPlace file("/dev/null"), IoError);
#endif
}

}  // namespace
}  // namespace tunewright
