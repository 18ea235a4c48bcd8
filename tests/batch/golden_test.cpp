// Whole tunes from real collections, converted and compared byte for byte with RE files worked
// out by hand and by an independent reading of the format (tests/data/golden/NAME.re).
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/convert_file.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;

TEST(Golden, RealTunesConvertToTheExpectedBytes) {
    const fs::path golden = fs::path(TUNEWRIGHT_TEST_DATA) / "golden";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(golden)) {
        if (entry.path().extension() != ".txt") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        TempDir dir;
        const std::string source = dir / "tune.txt";
        fs::copy_file(entry.path(), source);
        ReadFailure failure;
        ASSERT_TRUE(ConvertRttlFile(source, 100, failure)) << Describe(failure);
        fs::path expected = entry.path();
        expected.replace_extension(".re");
        EXPECT_EQ(ReadFile(dir / "tune.re"), ReadFile(expected.string()));
        ++compared;
    }
    EXPECT_GE(compared, 6);
}

}  // namespace
}  // namespace tunewright
