// tunewright-cli on a file system that is really full, or mounted read-only: a tiny tmpfs of
// its own. Mounting needs root: ctest runs these tests as root, or without root in a user and
// mount namespace of their own (unshare -rm) where the system allows one; elsewhere they are
// skipped and say why.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::ChildResult;
using testing::TempDir;

constexpr std::string_view kTune = "Test:d=4,o=5,b=120:c,d,e,f\n";

// A tmpfs of `size` mounted on a fresh folder for the test's lifetime.
class TinyFileSystem {
public:
    explicit TinyFileSystem(const std::string& options) : mountPoint_(scratch_ / "mnt") {
        std::filesystem::create_directory(mountPoint_);
        if (::getuid() != 0) {
            skipReason_ = "mounting a tmpfs needs root (or unshare -rm); the tests run as uid " +
                          std::to_string(::getuid());
        } else if (::mount("tunewright-test", mountPoint_.c_str(), "tmpfs", 0, options.c_str()) !=
                   0) {
            skipReason_ =
                std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~TinyFileSystem() {
        if (mounted_) {
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
        }
    }
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    [[nodiscard]] bool Mounted() const noexcept { return mounted_; }
    [[nodiscard]] const std::string& SkipReason() const noexcept { return skipReason_; }
    [[nodiscard]] std::string operator/(std::string_view name) const {
        return mountPoint_ + "/" + std::string(name);
    }
    [[nodiscard]] const std::string& Path() const noexcept { return mountPoint_; }

    void RemountReadOnly() {
        ASSERT_EQ(::mount(nullptr, mountPoint_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
                  0)
            << std::strerror(errno);
    }

    [[nodiscard]] std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mountPoint_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TempDir scratch_;
    std::string mountPoint_;
    bool mounted_ = false;
    std::string skipReason_;
};

// Fills the file system with one-page files until not one more page fits, then frees exactly
// one page. Answers the names of the filler files.
std::vector<std::string> FillLeavingOnePage(const TinyFileSystem& fileSystem) {
    const std::string page(4096, 'x');
    std::vector<std::string> fillers;
    for (int i = 0;; ++i) {
        const std::string name = "filler-" + std::to_string(i);
        std::ofstream out(fileSystem / name, std::ios::binary);
        out.write(page.data(), static_cast<std::streamsize>(page.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(fileSystem / name);
            break;
        }
        fillers.push_back(name);
    }
    std::filesystem::remove(fileSystem / fillers.back());
    fillers.pop_back();
    return fillers;
}

// The first RE file takes the last free page; the second cannot be written. The batch stops
// there with the system's "no space" reason, the earlier RE file of that name is kept and no
// temporary file is left.
TEST(FullDisk, ConversionStopsWithNoSpaceAndLeavesNoPartialFile) {
    TinyFileSystem disk("size=128k,mode=0755");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.SkipReason();
    }
    testing::WriteFile(disk / "a.txt", kTune);
    testing::WriteFile(disk / "b.txt", kTune);
    testing::WriteFile(disk / "c.txt", kTune);
    testing::WriteFile(disk / "b.re", "an earlier RE file");
    const std::vector<std::string> fillers = FillLeavingOnePage(disk);
    ASSERT_FALSE(fillers.empty());

    const ChildResult result = testing::RunCli(disk.Path(), {"convert", "a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "a.txt -> Converted OK\n");
    EXPECT_EQ(result.err,
              std::string("tunewright-cli: cannot write b.re: ") + std::strerror(ENOSPC) + "\n");

    std::vector<std::string> expected = {"a.re", "a.txt", "b.re", "b.txt", "c.txt"};
    expected.insert(expected.end(), fillers.begin(), fillers.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(disk.Names(), expected);
    EXPECT_EQ(testing::ReadFile(disk / "a.re").size(), 48u);
    EXPECT_EQ(testing::ReadFile(disk / "b.re"), testing::ToBytes("an earlier RE file"));
}

// A read-only medium: the sources can be read, but no RE file can be put beside them. Stamping
// fails the same way and leaves the file as it was.
TEST(FullDisk, ReadOnlyMediumStopsWithTheSystemsReason) {
    TinyFileSystem medium("size=64k,mode=0755");
    if (!medium.Mounted()) {
        GTEST_SKIP() << medium.SkipReason();
    }
    testing::WriteFile(medium / "a.txt", kTune);
    testing::WriteFile(medium / "x.re", "RE file x");
    medium.RemountReadOnly();

    const ChildResult converted = testing::RunCli(medium.Path(), {"convert", "a.txt"});
    EXPECT_EQ(converted.exitCode, 3);
    EXPECT_EQ(converted.out, "");
    EXPECT_EQ(converted.err,
              std::string("tunewright-cli: cannot create a.re: ") + std::strerror(EROFS) + "\n");

    const ChildResult stamped = testing::RunCli(medium.Path(), {"stamp", "x.re"});
    EXPECT_EQ(stamped.exitCode, 3);
    EXPECT_EQ(stamped.err,
              std::string("tunewright-cli: cannot open x.re: ") + std::strerror(EROFS) + "\n");
    EXPECT_EQ(medium.Names(), (std::vector<std::string>{"a.txt", "x.re"}));
    EXPECT_EQ(testing::ReadFile(medium / "x.re"), testing::ToBytes("RE file x"));
}

}  // namespace
}  // namespace tunewright
