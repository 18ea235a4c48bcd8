// What the replay tests of every format's fuzz target share: the target's checks on its seeds,
// fixtures and former failures, and on our own files for every real tune of the corpus.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "tune/tune.h"

namespace tunewright::fuzz {

struct OurFilesChecked {
    int files = 0;    // corpus lines that read as a tune, each written and checked
    int sampled = 0;  // of those, the ones also checked with every byte changed and cut short
    std::vector<std::string> problems;  // "PROBLEM in LINE", in the corpus's order
};

// Every tune of the corpus that reads is written by `write`, and what it wrote is given to
// `check` (a fuzz target's properties: "" when they hold); for every hundredth line also with
// each byte changed and cut short at each length. The tunes are independent, so two threads share
// them.
OurFilesChecked CheckOurFilesForEveryRealTune(
    const std::function<testing::Bytes(const Tune&)>& write,
    const std::function<std::string(std::span<const std::uint8_t>)>& check);

// Every file of `folders` (the first the target's seeds, which must not be empty) given to `check`,
// each problem or exception a test failure naming the file. Answers how many files were checked.
int CheckInputsIn(const std::vector<std::filesystem::path>& folders,
                  const std::function<std::string(std::span<const std::uint8_t>)>& check);

}  // namespace tunewright::fuzz
