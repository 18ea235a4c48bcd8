// tunewright-bench: how close a conversion comes to the file system's own cost. Prints one table:
// the core in memory (Google Benchmark), a batch on disk by tunewright-cli against the floor
// program, the window's batch against the CLI's, replacing RE files durably against replacing
// them with no flush, the CLI's peak memory for a short and a long batch, the renderer's speed
// and memory, and one conversion of a 3-minute MIDI song. Timings on a shared machine are noisy,
// so batches are compared as the median of alternating runs and reported as ratios. Each measure
// is in a source file of its own.
//
// Usage: tunewright-bench [--files=N] [--big-files=N] [--runs=N] [--corpus=PATH] [--tmp=DIR]
//                         [--cli=PATH] [--only=MEASURE...], where --cli measures another build of
//                         tunewright-cli and --only takes some measures alone.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "bench/bench.h"

namespace fs = std::filesystem;
using namespace tunewright::bench;

int main(int argc, char** argv) {
    Options options;
    options.corpus = TUNEWRIGHT_BENCH_CORPUS;
    options.cli = TUNEWRIGHT_BENCH_CLI;
    const char* tmp = std::getenv("TMPDIR");
    options.tmp = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";

    CLI::App app("How close tunewright comes to the file system's own cost", "tunewright-bench");
    app.add_option("--files", options.files, "Files in the measured batch")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--big-files", options.bigFiles,
                   "Files in the long batch of the peak-memory row (at least --files)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--runs", options.runs, "Alternating runs per batch comparison")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--corpus", options.corpus, "The real tunes, one per line")
        ->check(CLI::ExistingFile)
        ->capture_default_str();
    app.add_option("--tmp", options.tmp, "Folder to make the batches in")
        ->check(CLI::ExistingDirectory)
        ->capture_default_str();
    app.add_option(
           "--only", options.only,
           "Take only these measures: memory, cli, window, replacing, peak, rendering, midi")
        ->check(
            CLI::IsMember({"memory", "cli", "window", "replacing", "peak", "rendering", "midi"}));
    app.add_option("--cli", options.cli, "The tunewright-cli to measure")
        ->check(CLI::ExistingFile)
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    if (options.bigFiles < options.files) {
        std::fprintf(stderr, "tunewright-bench: --big-files must be at least --files\n");
        return 2;
    }

    fs::path folder;
    try {
        const std::vector<std::string> tunes = LoadCorpus(options.corpus);
        std::string pattern = (fs::path(options.tmp) / "tunewright-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder in " + options.tmp + ": " +
                                     std::strerror(errno));
        }
        folder = pattern;

        std::vector<Row> rows;
        if (options.Takes("memory")) {
            MeasureInMemory(tunes, rows);
        }
        Batch batch(folder, tunes);
        batch.Grow(options.files);
        if (options.Takes("cli")) {
            MeasureCliAgainstFloor(options, batch, rows);
        }
        if (options.Takes("window")) {
            MeasureWindowAgainstCli(options, batch, rows);
        }
        if (options.Takes("replacing")) {
            MeasureReplacing(options, batch, rows);
        }
        if (options.Takes("peak")) {
            MeasurePeakMemory(options, batch, rows);
        }
        if (options.Takes("rendering")) {
            MeasureRendering(options, folder, rows);
        }
        if (options.Takes("midi")) {
            MeasureMidiConversion(options, folder, rows);
        }
        batch.RemoveOutputs();

        std::printf("\nMachine: %ld CPUs online, %s; batches in %s (%s)\n\n",
                    ::sysconf(_SC_NPROCESSORS_ONLN), CpuModel().c_str(), options.tmp.c_str(),
                    FileSystemOf(folder).c_str());
        PrintTable(rows);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tunewright-bench: %s\n", error.what());
        if (!folder.empty()) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        return 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
