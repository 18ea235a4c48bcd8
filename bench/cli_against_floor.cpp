// A batch on disk: tunewright-cli against tunewright-floor, the least file-system work of a safe
// batch. The two run alternately, the order swapped each round, so that a drift of the machine's
// load favours neither; the ratio is the median of the rounds' ratios.
#include "bench/bench.h"

namespace tunewright::bench {

void MeasureCliAgainstFloor(const Options& options, const Batch& batch, std::vector<Row>& rows) {
    const std::size_t files = batch.Count();
    const std::vector<std::string> cli = CliConvert(options, batch);
    const std::vector<std::string> floor = {TUNEWRIGHT_BENCH_FLOOR, batch.FloorList()};

    // Warm the caches once each, and check that both leave the same RE files.
    batch.Run(floor);
    batch.CheckOutputs();
    batch.Run(cli);
    batch.CheckOutputs();

    std::vector<double> floorWall, floorCpu, cliWall, cliCpu, wallRatios, cpuRatios;
    for (int run = 0; run < options.runs; ++run) {
        testing::ChildResult floorResult, cliResult;
        if (run % 2 == 0) {
            floorResult = batch.Run(floor);
            cliResult = batch.Run(cli);
        } else {
            cliResult = batch.Run(cli);
            floorResult = batch.Run(floor);
        }
        floorWall.push_back(floorResult.seconds);
        floorCpu.push_back(floorResult.cpuSeconds);
        cliWall.push_back(cliResult.seconds);
        cliCpu.push_back(cliResult.cpuSeconds);
        wallRatios.push_back(cliResult.seconds / floorResult.seconds);
        cpuRatios.push_back(cliResult.cpuSeconds / floorResult.cpuSeconds);
    }

    const std::string runs = std::to_string(options.runs) + " runs";
    rows.push_back(
        {"Batch of " + std::to_string(files) + " files, floor program (median of " + runs + ")",
         Microseconds(Median(floorWall), files) + " (CPU " + Microseconds(Median(floorCpu), files) +
             ")",
         "", ""});
    const double ratio = Median(wallRatios);
    rows.push_back({"Batch of " + std::to_string(files) + " files, tunewright-cli",
                    Microseconds(Median(cliWall), files) + " (CPU " +
                        Microseconds(Median(cliCpu), files) + ")" + Format(", x%.2f floor", ratio) +
                        Format(" (CPU x%.2f)", Median(cpuRatios)),
                    "<= x1.15 floor", Verdict(ratio <= 1.15)});
}

}  // namespace tunewright::bench
