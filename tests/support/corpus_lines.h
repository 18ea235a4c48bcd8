// The real tunes of the corpus, for the tests that go over every one of them. Needs
// TUNEWRIGHT_CORPUS_TUNES, the path of real-tunes.txt, defined for the test program.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace tunewright::testing {

// The lines of real-tunes.txt, one RTTL text each, each with its line end, read once; none when
// the file does not open.
inline const std::vector<std::string>& CorpusLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> read;
        std::ifstream corpus(TUNEWRIGHT_CORPUS_TUNES, std::ios::binary);
        for (std::string line; std::getline(corpus, line);) {
            read.push_back(line + '\n');
        }
        return read;
    }();
    return lines;
}

}  // namespace tunewright::testing
