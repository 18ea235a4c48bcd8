// The batch folder that the on-disk measures share, and the corpus it is made from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "batch/convert_file.h"
#include "bench/bench.h"
#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"

namespace tunewright::bench {

namespace {

// The RE file's size for a source, -1 when it does not convert, -2 when it raises a fault (which
// would stop a batch, so such sources stay out of the batches).
long ReSizeOf(const std::string& text) {
    Tune tune;
    ReadFailure failure;
    MemorySource source(BytesOf(text));
    try {
        // A refused tune returns -1, the same value CheckOutputs gets for an output that is
        // absent, so such a source stays in a batch and is expected to leave no RE file.
        if (!ReadRttl(source, tune, failure)) {
            return -1;
        }
    } catch (const std::exception&) {
        return -2;
    }
    MemoryFile image;
    // The first id is 100 here and in CliConvert, so the expected size comes from the same setting
    // that the measured program is given.
    WriteReFile(image, tune, 100);
    return static_cast<long>(image.Size());
}

}  // namespace

// The span only points into the text, so the text has to outlive every reader built on it.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string FirstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::vector<std::string> LoadCorpus(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the corpus " + path);
    }
    std::vector<std::string> tunes;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            // getline strips the line end, so it is put back. A last line without one gains it
            // too, and all tunes end alike.
            tunes.push_back(line + "\n");
        }
    }
    return tunes;
}

// The constructor keeps a reference to the tunes, so the caller's vector must outlive the batch.
// reSizes_ gets an entry for every tune, even a faulting one, so that an index from usable_ fits
// both vectors: sizes 40, -2, -1 give usable_ 0, 2.
Batch::Batch(std::filesystem::path folder, const std::vector<std::string>& tunes)
    : folder_(std::move(folder)), tunes_(tunes) {
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        reSizes_.push_back(ReSizeOf(tunes[i]));
        if (reSizes_.back() != -2) {
            usable_.push_back(i);
        }
    }
}

// Grow only adds files. A smaller count than before leaves the extra sources on disk, but shortens
// both lists and what CheckOutputs looks at.
void Batch::Grow(std::size_t count) {
    while (sources_.size() < count) {
        // The number of sources so far picks the next tune, so a later call carries on the cycle
        // where the last one stopped. With usable_ 0, 2, source 3 takes usable_[1], which is tune
        // 2.
        const std::size_t tune = usable_[sources_.size() % usable_.size()];
        char name[32];
        std::snprintf(name, sizeof name, "tune-%06zu.txt", sources_.size());
        const std::string path = (folder_ / name).string();
        const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string& text = tunes_[tune];
        // The tests run in this order, so nothing is written to or closed on a failed open. A
        // short write counts as a failure, and close is checked because some file systems report a
        // write error only there.
        if (handle < 0 ||
            ::write(handle, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::close(handle) != 0) {
            throw std::runtime_error("cannot write " + path);
        }
        sources_.push_back({path, reSizes_[tune]});
    }
    std::ofstream cliList(CliList(), std::ios::trunc);
    std::ofstream floorList(FloorList(), std::ios::trunc);
    for (std::size_t i = 0; i < count; ++i) {
        cliList << sources_[i].path << '\n';
        floorList << sources_[i].reSize << ' ' << sources_[i].path << '\n';
    }
    // The lists are still buffered until this flush. It brings a failed open or write to light
    // before a child process reads a truncated list.
    if (!cliList.flush() || !floorList.flush()) {
        throw std::runtime_error("cannot write the path lists");
    }
    count_ = count;
}

// This walks all sources, not just the first count_, so outputs left by a longer batch go too. The
// result of unlink is ignored because a source that does not convert has no output to remove.
void Batch::RemoveOutputs() const {
    for (const Source& source : sources_) {
        ::unlink(OutputPathFor(source.path).c_str());
    }
}

void Batch::CheckOutputs() const {
    for (std::size_t i = 0; i < count_; ++i) {
        struct stat status {};
        const std::string output = OutputPathFor(sources_[i].path);
        // A missing output reads as -1, which equals the expected size of a source that does not
        // convert. A file that appears for such a source therefore fails the check just as a
        // missing or wrongly sized one does.
        const long size = ::stat(output.c_str(), &status) == 0 ? status.st_size : -1;
        if (size != sources_[i].reSize) {
            throw std::runtime_error(output + " has " + std::to_string(size) +
                                     " bytes instead of " + std::to_string(sources_[i].reSize));
        }
    }
}

testing::ChildResult Batch::Run(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment, bool replacing) const {
    if (!replacing) {
        RemoveOutputs();
    }
    testing::ChildOptions options;
    options.timeout = {};  // a batch takes what it takes; its end is timed at once
    options.standardOutput = "/dev/null";
    options.environment = environment;
    testing::ChildResult result = testing::RunChild(arguments, options);
    // 1 only says that some sources of the corpus do not convert.
    if (result.exitCode != 0 && result.exitCode != 1) {
        // A negative exit code is taken to mean that a signal ended the child, and the signal's
        // number is reported instead.
        const std::string ending = result.exitCode >= 0
                                       ? "exit code " + std::to_string(result.exitCode)
                                       : "signal " + std::to_string(result.signal);
        // Only the first line of the error output is quoted. Without a line break, find gives npos
        // and substr takes the whole text.
        throw std::runtime_error(arguments[0] + " ended with " + ending + ": " +
                                 result.err.substr(0, result.err.find('\n')));
    }
    return result;
}

std::vector<std::string> CliConvert(const Options& options, const Batch& batch) {
    return {options.cli, "convert", "--first-id", "100", "--files-from", batch.CliList()};
}

std::vector<std::string> FloorProgram(const Batch& batch, const std::string& way) {
    // An empty way must be left out, not passed as an empty argument: the floor program would
    // count three arguments, match none of its options and stop with its usage text.
    if (way.empty()) {
        return {TUNEWRIGHT_BENCH_FLOOR, batch.FloorList()};
    }
    return {TUNEWRIGHT_BENCH_FLOOR, way, batch.FloorList()};
}

std::vector<std::vector<testing::ChildResult>> AlternateRounds(
    const Batch& batch, const std::vector<std::vector<std::string>>& programs, int rounds,
    bool replacing) {
    std::vector<std::vector<testing::ChildResult>> results(programs.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            // With three programs, even rounds run 0, 1, 2 and odd rounds run 2, 1, 0. Results are
            // filed under the program's own index, so the running order does not show in them.
            const std::size_t program = round % 2 == 0 ? i : programs.size() - 1 - i;
            results[program].push_back(batch.Run(programs[program], {}, replacing));
        }
    }
    return results;
}

std::vector<double> RatiosOf(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    // Values are paired by round, so load that slows both programs in a round largely cancels out
    // in the ratio. Extra values in the longer list are dropped.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ratios.push_back(a[i] / b[i]);
    }
    return ratios;
}

std::vector<double> WallOf(const std::vector<testing::ChildResult>& runs) {
    std::vector<double> seconds;
    for (const testing::ChildResult& run : runs) {
        seconds.push_back(run.seconds);
    }
    return seconds;
}

std::vector<double> CpuOf(const std::vector<testing::ChildResult>& runs) {
    std::vector<double> seconds;
    for (const testing::ChildResult& run : runs) {
        seconds.push_back(run.cpuSeconds);
    }
    return seconds;
}

std::string RatioWithSpread(const std::vector<double>& ratios) {
    // The ratios must not be empty, since both iterators are dereferenced below.
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    return Format("x%.2f", Median(ratios)) + Format(" (x%.2f", *low) + Format("-x%.2f)", *high);
}

std::string CallsPerFile(const Batch& batch, const std::vector<std::string>& program,
                         bool replacing) {
    std::string strace;
    const char* path = std::getenv("PATH");
    // PATH is split at its colons and searched in order, so the first executable strace found is
    // the one used.
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/strace";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            strace = candidate;
            break;
        }
    }
    if (strace.empty()) {
        return {};
    }
    const std::string summary = (batch.Folder() / "strace.txt").string();
    // The summary goes to a file of its own because Run discards standard output and quotes
    // standard error in its messages. strace passes on the traced program's exit code, so Run's
    // rule about 0 and 1 still holds.
    std::vector<std::string> traced = {strace, "-f", "-c", "-o", summary};
    traced.insert(traced.end(), program.begin(), program.end());
    batch.Run(traced, {}, replacing);
    // The last line: "100.00 SECONDS USECS/CALL CALLS [ERRORS] total".
    std::ifstream in(summary);
    std::string line, total;
    while (std::getline(in, line)) {
        if (line.find(" total") != std::string::npos) {
            total = line;
        }
    }
    ::unlink(summary.c_str());
    std::istringstream fields(total);
    std::string percent, seconds, perCall;
    double calls = 0;
    // An empty total, from a summary without such a line, fails here as well and gives the empty
    // result that callers leave out of their rows.
    if (!(fields >> percent >> seconds >> perCall >> calls)) {
        return {};
    }
    // The calls of starting and ending the program are included, spread over the batch: 105000
    // calls for 10000 sources give 10.5 calls/file.
    return Format("%.1f calls/file", calls / static_cast<double>(batch.Count()));
}

}  // namespace tunewright::bench
