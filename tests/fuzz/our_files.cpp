/*
 * Runs a format's checks over many inputs for the replay tests. CheckOurFilesForEveryRealTune
 * splits the corpus lines between two threads, each filling only the slots of its own lines, and
 * gathers the slots in order after the join. CheckInputsIn goes through folders of stored files
 * and reports straight to GoogleTest.
 */
#include "fuzz/our_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "files/byte_source.h"
#include "rttl/rttl_reader.h"
#include "support/corpus_lines.h"

namespace tunewright::fuzz {

OurFilesChecked CheckOurFilesForEveryRealTune(
    const std::function<testing::Bytes(const Tune&)>& write,
    const std::function<std::string(std::span<const std::uint8_t>)>& check) {
    const std::vector<std::string>& lines = testing::CorpusLines();
    // Without this an empty corpus would give no problems and look like success.
    if (lines.empty()) {
        throw std::runtime_error("no corpus at " TUNEWRIGHT_CORPUS_TUNES);
    }
    // Whether each line reads as a tune, and what its checks found.
    std::vector<char> read(lines.size(), 0);
    std::vector<std::vector<std::string>> problems(lines.size());
    const auto checkLines = [&](std::size_t first, std::size_t step) {
        auto tune = std::make_unique<Tune>();
        for (std::size_t i = first; i < lines.size(); i += step) {
            const testing::Bytes source(lines[i].begin(), lines[i].end());
            MemorySource input(source);
            ReadFailure failure;
            if (!ReadRttl(input, *tune, failure)) {
                continue;
            }
            read[i] = 1;
            const testing::Bytes ours = write(*tune);
            if (std::string problem = check(ours); !problem.empty()) {
                problems[i].push_back(problem);
            }
            // Every hundredth line rather than every hundredth file: the sample must not depend
            // on how the lines are shared out.
            if (i % 100 != 0) {
                continue;
            }
            for (std::size_t at = 0; at < ours.size(); ++at) {
                testing::Bytes damaged = ours;
                // The mask runs from 1 to 255 and starts over (at 0 it is 1, at 254 it is 255, at
                // 255 it is 1 again). It is never 0, so the byte does change.
                damaged[at] ^= static_cast<std::uint8_t>(1u + at % 255);
                if (std::string problem = check(damaged); !problem.empty()) {
                    problems[i].push_back("byte " + std::to_string(at) + " changed: " + problem);
                }
                if (std::string problem = check({ours.data(), at}); !problem.empty()) {
                    problems[i].push_back("cut to " + std::to_string(at) + ": " + problem);
                }
            }
        }
    };
    // This thread takes the odd lines and the caller the even ones, so `write` and `check` must
    // bear being called from both at once.
    std::thread other(checkLines, 1, 2);
    checkLines(0, 2);
    // The slots may be read only once the other thread has finished.
    other.join();
    OurFilesChecked checked;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        checked.files += read[i];
        checked.sampled += read[i] != 0 && i % 100 == 0;
        for (const std::string& problem : problems[i]) {
            checked.problems.push_back(problem + " in " + lines[i]);
        }
    }
    return checked;
}

int CheckInputsIn(const std::vector<std::filesystem::path>& folders,
                  const std::function<std::string(std::span<const std::uint8_t>)>& check) {
    int files = 0;
    for (const std::filesystem::path& folder : folders) {
        const std::vector<std::filesystem::path> inputs = testing::InputsIn(folder);
        // Only while nothing has been counted must a folder hold files; a later one, such as the
        // former failures, may be empty.
        if (files == 0) {
            EXPECT_FALSE(inputs.empty()) << "no seeds in " << folder;
        }
        for (const std::filesystem::path& input : inputs) {
            const testing::Bytes bytes = testing::ReadFile(input.string());
            std::string problem;
            // If the check throws, `problem` stays empty and the input is reported once, not
            // twice.
            EXPECT_NO_THROW(problem = check(bytes)) << input;
            EXPECT_EQ(problem, "") << input;
            ++files;
        }
    }
    return files;
}

}  // namespace tunewright::fuzz
