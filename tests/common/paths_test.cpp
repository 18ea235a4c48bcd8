// Paths as text: a file name's extension, replaced or added, a folder joined to a name, and the
// name the log shows.
#include "common/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunewright {
namespace {

TEST(Paths, ExtensionsAreReplacedOrAddedInTheFileNameOnly) {
    const struct {
        const char* path;
        const char* extension;
        const char* withRe;
    } cases[] = {
        {"song.txt", "txt", "song.re"},
        {"tunes/song.rttl", "rttl", "tunes/song.re"},
        {"song", "", "song.re"},
        {"a.b/song", "", "a.b/song.re"},  // the dot of a folder is not the name's
        {".tune", "", ".tune.re"},        // a name that only starts with a dot has none
        {"tunes/.tune", "", "tunes/.tune.re"},
        {"song.tar.txt", "txt", "song.tar.re"},
        {"song.", "", "song.re"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
        EXPECT_EQ(WithExtension(c.path, ".re"), c.withRe) << c.path;
    }
}

TEST(Paths, AFolderAndANameAreJoinedWithOneSeparator) {
    EXPECT_EQ(JoinPath("tunes", "song.re"), "tunes/song.re");
    EXPECT_EQ(JoinPath("tunes/", "song.re"), "tunes/song.re");
    EXPECT_EQ(JoinPath("/", "song.re"), "/song.re");
    EXPECT_EQ(JoinPath("", "song.re"), "song.re");
    EXPECT_EQ(JoinPath("tunes", ""), "tunes/");
#ifdef _WIN32
    EXPECT_EQ(JoinPath("d:", "song.re"), "d:song.re");
    EXPECT_EQ(JoinPath("d:\\tunes\\", "song.re"), "d:\\tunes\\song.re");
#endif
}

// The folders on the way of a folder path, each as it was written: what mkdir -p makes.
TEST(Paths, NameEndsMarkEachFolderOnTheWay) {
    const struct {
        const char* path;
        std::vector<std::string> folders;
    } cases[] = {
        {"tunes", {"tunes"}},
        {"a//b/c/", {"a", "a//b", "a//b/c"}},
        {"/top/sub", {"/top", "/top/sub"}},
        {"./a/../b", {".", "./a", "./a/..", "./a/../b"}},
        {"", {}},
        {"/", {}},
#ifdef _WIN32
        {"d:", {}},
        {"d:tunes\\a", {"d:tunes", "d:tunes\\a"}},
        {"d:\\tunes/a", {"d:\\tunes", "d:\\tunes/a"}},
        {"\\\\server\\share\\tunes", {"\\\\server\\share\\tunes"}},
        {"\\\\server\\share", {}},
#endif
    };
    for (const auto& c : cases) {
        std::vector<std::string> folders;
        for (const std::size_t end : NameEnds(c.path)) {
            folders.emplace_back(std::string_view(c.path).substr(0, end));
        }
        EXPECT_EQ(folders, c.folders) << c.path;
    }
}

TEST(Paths, TheLogNameIsThePartAfterTheLastSeparator) {
    EXPECT_EQ(LogName("/home/ann/tunes/song.txt"), "song.txt");
    EXPECT_EQ(LogName("song.txt"), "song.txt");
    EXPECT_EQ(LogName("tunes/"), "");
#ifdef _WIN32
    EXPECT_EQ(LogName("d:\\tunes\\song.txt"), "song.txt");
    EXPECT_EQ(LogName("d:song.txt"), "song.txt");
    EXPECT_EQ(LogName("d:\\tunes/song.txt"), "song.txt");
#else
    EXPECT_EQ(LogName("d:\\tunes\\song.txt"), "d:\\tunes\\song.txt");
#endif
}

}  // namespace
}  // namespace tunewright
