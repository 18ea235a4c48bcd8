// A batch over the RE files of the run before, each of which is replaced: tunewright-cli, which
// makes every replaced file durable before its rename at one flush per group, against the floor
// program replacing them with no flush at all; and beside it, the floor program with one flush
// per file, which is what making each file durable on its own costs. Alternating runs, the
// median of the rounds' ratios.
#include <string>
#include <vector>

#include "bench/bench.h"

namespace tunewright::bench {

void MeasureReplacing(const Options& options, const Batch& batch, std::vector<Row>& rows) {
    const std::size_t files = batch.Count();
    const std::vector<std::string> cli = CliConvert(options, batch);
    const std::vector<std::string> floor = {TUNEWRIGHT_BENCH_FLOOR, batch.FloorList()};
    const std::vector<std::string> floorFlushing = {TUNEWRIGHT_BENCH_FLOOR, "--flush-each",
                                                    batch.FloorList()};
    const auto replace = [&batch](const std::vector<std::string>& program) {
        return batch.Run(program, {}, true).seconds;
    };

    // RE files to replace, and the caches warm.
    batch.Run(cli);
    replace(floor);
    replace(cli);
    batch.CheckOutputs();

    std::vector<double> floorWall, cliWall, flushingWall, cliRatios, flushingRatios;
    for (int run = 0; run < options.runs; ++run) {
        double floorSeconds = 0;
        double cliSeconds = 0;
        if (run % 2 == 0) {
            floorSeconds = replace(floor);
            cliSeconds = replace(cli);
        } else {
            cliSeconds = replace(cli);
            floorSeconds = replace(floor);
        }
        floorWall.push_back(floorSeconds);
        cliWall.push_back(cliSeconds);
        cliRatios.push_back(cliSeconds / floorSeconds);
        // The slow one, a few rounds only.
        if (run < 3) {
            const double flushingSeconds = replace(floorFlushing);
            flushingWall.push_back(flushingSeconds);
            flushingRatios.push_back(flushingSeconds / floorSeconds);
        }
    }
    batch.CheckOutputs();

    const std::string batchName = "Replacing " + std::to_string(files) + " RE files, ";
    rows.push_back({batchName + "floor program, no flush (median of " +
                        std::to_string(options.runs) + " runs)",
                    Microseconds(Median(floorWall), files), "", ""});
    const double ratio = Median(cliRatios);
    rows.push_back({batchName + "tunewright-cli, one flush per group",
                    Microseconds(Median(cliWall), files) + Format(", x%.2f floor", ratio),
                    "<= x1.3 floor", Verdict(ratio <= 1.3)});
    rows.push_back({batchName + "floor program, one flush per file (the old way)",
                    Microseconds(Median(flushingWall), files) +
                        Format(", x%.2f floor", Median(flushingRatios)),
                    "", ""});
}

}  // namespace tunewright::bench
