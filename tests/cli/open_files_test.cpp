// tunewright-cli under a small limit on open files: a batch that replaces RE files keeps no more
// of them open than the limit allows, and writes what it writes without the limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run_cli.h"

namespace tunewright {
namespace {

using testing::ChildResult;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr int kFiles = 1500;

std::string SourceName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "t%04d.txt", index);
    return name;
}

// Tunes that differ from file to file, so that a file written in another's place shows.
std::string TuneFor(int index) {
    static constexpr const char* kNotes[] = {"c", "d", "e", "f", "g", "a", "b"};
    std::string tune = "T" + std::to_string(index) + ":d=4,o=5,b=120:";
    for (int digit = index; digit > 0 || tune.back() == ':'; digit /= 7) {
        tune += kNotes[digit % 7];
        tune += ',';
    }
    tune += "p";
    return tune;
}

// Runs the program in `folder` with `arguments`, under `ulimit -n limit` when `limit` is given.
ChildResult RunUnder(const TempDir& folder, std::vector<std::string> arguments, int limit = 0) {
    if (limit == 0) {
        return testing::RunCli(folder, std::move(arguments));
    }
    arguments.insert(
        arguments.begin(),
        {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"", TUNEWRIGHT_CLI});
    return testing::RunCli(folder, std::move(arguments), {}, "/bin/sh");
}

// Replacing 1,500 RE files, and renumbering them, at `ulimit -n 64`: every file is converted
// and stamped, and every RE file is the one that the same batches write without the limit.
TEST(OpenFiles, ReplacingBatchFitsASmallLimit) {
    TempDir limited;
    TempDir unlimited;
    std::vector<std::string> sources;
    std::vector<std::string> outputs;
    std::string convertLog;
    std::string stampLog;
    for (int i = 0; i < kFiles; ++i) {
        sources.push_back(SourceName(i));
        outputs.push_back(sources.back().substr(0, 5) + ".re");
        WriteFile(limited / sources.back(), TuneFor(i));
        WriteFile(unlimited / sources.back(), TuneFor(i));
        convertLog += sources.back() + " -> Converted OK\n";
        stampLog += outputs.back() + " -> OK\n";
    }
    const auto batch = [](const char* command, const char* firstId,
                          const std::vector<std::string>& paths) {
        std::vector<std::string> arguments = {command, "--first-id", firstId, "--"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        return arguments;
    };
    // New RE files, then the same sources again over them with other identifiers, then stamped.
    const struct {
        std::vector<std::string> arguments;
        const std::string& log;
    } steps[] = {
        {batch("convert", "1", sources), convertLog},
        {batch("convert", "5000", sources), convertLog},
        {batch("stamp", "-7", outputs), stampLog},
    };
    for (const auto& step : steps) {
        const ChildResult expected = RunUnder(unlimited, step.arguments);
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        const ChildResult result = RunUnder(limited, step.arguments, 64);
        EXPECT_EQ(result.exitCode, 0) << step.arguments[0] << ": " << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, step.log) << step.arguments[0];
        for (const std::string& output : outputs) {
            ASSERT_EQ(ReadFile(limited / output), ReadFile(unlimited / output))
                << step.arguments[0] << " " << step.arguments[2] << ": " << output;
        }
    }
    EXPECT_EQ(limited.Names(), unlimited.Names());
}

}  // namespace
}  // namespace tunewright
