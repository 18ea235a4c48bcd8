// tunewright-bench's parts: the options, the table's rows, the batch folder on disk and one
// function per measure (one source file each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace tunewright::bench {

struct Options {
    std::size_t files = 10'000;
    std::size_t bigFiles = 100'000;
    int runs = 11;
    std::string corpus;
    std::string tmp;
    std::string cli;
    // The measures to take, by name; all of them when empty.
    std::vector<std::string> only;

    [[nodiscard]] bool Takes(std::string_view measure) const;
};

// One line of the printed table.
struct Row {
    std::string measure;
    std::string value;
    std::string target;
    std::string verdict;
};

std::string Format(const char* format, double value);
std::string Verdict(bool met);
double Median(std::vector<double> values);
std::string Microseconds(double seconds, std::size_t files);
std::span<const std::uint8_t> BytesOf(std::string_view text);
std::string FirstLineOf(const std::string& path);

// The corpus's tunes, one per non-empty line, each with its line end.
std::vector<std::string> LoadCorpus(const std::string& path);

// The batch's folder: N sources cycled from the corpus, the list for the CLI and the list with
// the expected RE sizes for the floor program.
class Batch {
public:
    Batch(std::filesystem::path folder, const std::vector<std::string>& tunes);

    // Adds sources until the folder holds `count`, and writes the two lists for the first
    // `count`.
    void Grow(std::size_t count);
    void RemoveOutputs() const;
    // Every RE file that should be there is there, with the size the floor program writes.
    void CheckOutputs() const;

    // Runs a program over the batch from a clean start (no RE files), or over the RE files of
    // the run before with `replacing`; anything but a finished batch (0, or 1 for the corpus's
    // tunes that do not convert) stops the benchmark.
    testing::ChildResult Run(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment = {},
                             bool replacing = false) const;

    [[nodiscard]] std::string CliList() const { return (folder_ / "paths.txt").string(); }
    [[nodiscard]] std::string FloorList() const { return (folder_ / "floor.txt").string(); }
    [[nodiscard]] const std::filesystem::path& Folder() const noexcept { return folder_; }
    [[nodiscard]] std::size_t Count() const noexcept { return count_; }

private:
    struct Source {
        std::string path;
        long reSize;
    };

    std::filesystem::path folder_;
    const std::vector<std::string>& tunes_;
    std::vector<long> reSizes_;
    std::vector<std::size_t> usable_;
    std::vector<Source> sources_;
    std::size_t count_ = 0;
};

// tunewright-cli's command line for converting the batch.
std::vector<std::string> CliConvert(const Options& options, const Batch& batch);

// The floor program's command line over the batch, `way` one of its options or empty.
std::vector<std::string> FloorProgram(const Batch& batch, const std::string& way = {});

// Runs each of `programs` once a round over the batch (as Batch::Run does), the order reversed
// every other round so that a drift of the machine's load favours none; result[p][r] is program
// p's run in round r.
std::vector<std::vector<testing::ChildResult>> AlternateRounds(
    const Batch& batch, const std::vector<std::vector<std::string>>& programs, int rounds,
    bool replacing = false);

// a[r] / b[r] for every round.
std::vector<double> RatiosOf(const std::vector<double>& a, const std::vector<double>& b);
std::vector<double> WallOf(const std::vector<testing::ChildResult>& runs);
std::vector<double> CpuOf(const std::vector<testing::ChildResult>& runs);

// The median of the ratios with their spread over the rounds: "x1.08 (x1.01-x1.19)".
std::string RatioWithSpread(const std::vector<double>& ratios);

// The system calls of one run of the program over the batch, every thread's (strace -f -c), per
// source file; empty when strace is not installed.
std::string CallsPerFile(const Batch& batch, const std::vector<std::string>& program,
                         bool replacing = false);

// The measures, each adding its rows.
void MeasureInMemory(const std::vector<std::string>& tunes, std::vector<Row>& rows);
void MeasureCliAgainstFloor(const Options& options, const Batch& batch, std::vector<Row>& rows);
void MeasureWindowAgainstCli(const Options& options, const Batch& batch, std::vector<Row>& rows);
void MeasureReplacing(const Options& options, const Batch& batch, std::vector<Row>& rows);
void MeasurePeakMemory(const Options& options, Batch& batch, std::vector<Row>& rows);
void MeasureRendering(const Options& options, const std::filesystem::path& folder,
                      std::vector<Row>& rows);
void MeasureMidiConversion(const Options& options, const std::filesystem::path& folder,
                           std::vector<Row>& rows);

// The machine, for the table's heading.
std::string CpuModel();
std::string FileSystemOf(const std::filesystem::path& folder);
void PrintTable(const std::vector<Row>& rows);

}  // namespace tunewright::bench
