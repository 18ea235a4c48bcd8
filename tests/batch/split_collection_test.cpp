// Splitting in the core, as the window and the web page call it: the files written, in order,
// what is skipped, and the count that "Split into N tunes" offers. The command's own behaviour,
// output and exit codes are tests/cli/split_test.cpp's.
#include "batch/split_collection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_files.h"

namespace tunewright {
namespace {

class Recorded final : public SplitLog {
public:
    bool Written(const std::string& path) override {
        written.push_back(path);
        return written.size() < stopAfter;
    }
    void Skip(std::size_t line, Skipped why) override { skipped.emplace_back(line, why); }

    std::size_t stopAfter = SIZE_MAX;
    std::vector<std::string> written;
    std::vector<std::pair<std::size_t, Skipped>> skipped;
};

TEST(SplitCollection, WritesEachTuneAndSaysWhatItSkips) {
    const testing::TempDir dir;
    const std::string collection = dir / "collection.txt";
    testing::WriteFile(collection,
                       "A:d=4,o=5,b=100:c\r\n\nno title\nA:d=4,o=5,b=100:d\nB:d=4,o=5,b=100:e");
    EXPECT_EQ(CollectionTunesOfFile(collection), 3u);

    const std::string into = dir / "tunes";
    Recorded log;
    EXPECT_TRUE(SplitCollection(collection, into, log));
    const std::vector<std::string> expected = {into + "/A.txt", into + "/A-2.txt", into + "/B.txt"};
    EXPECT_EQ(log.written, expected);
    ASSERT_EQ(log.skipped.size(), 1u);
    EXPECT_EQ(log.skipped[0], std::make_pair(std::size_t{3}, SplitLog::Skipped::kNoTitle));
    EXPECT_EQ(testing::ReadFile(into + "/A.txt"), testing::ToBytes("A:d=4,o=5,b=100:c\r\n"));
    EXPECT_EQ(testing::ReadFile(into + "/B.txt"), testing::ToBytes("B:d=4,o=5,b=100:e"));

    // Stopped by its log, it writes nothing more, nor reaches the line it would skip.
    Recorded stopped;
    stopped.stopAfter = 1;
    EXPECT_FALSE(SplitCollection(collection, into, stopped));
    EXPECT_EQ(stopped.written, std::vector<std::string>{into + "/A-3.txt"});
    EXPECT_FALSE(std::filesystem::exists(into + "/A-4.txt"));
}

TEST(SplitCollection, OffersAFolderNamedAfterTheCollection) {
    EXPECT_EQ(SuggestedSplitFolder("tunes/collection.txt"), "tunes/collection");
    EXPECT_EQ(SuggestedSplitFolder("collection.rttl"), "collection");
    EXPECT_EQ(SuggestedSplitFolder("tunes/collection"), "tunes/collection-tunes");
    EXPECT_EQ(SplitFolderPrefix("tunes/collection.txt", ""), "tunes/");
    EXPECT_EQ(SplitFolderPrefix("tunes/collection.txt", "out"), "out/");
}

}  // namespace
}  // namespace tunewright
