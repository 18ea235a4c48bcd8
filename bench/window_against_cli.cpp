// The window's batch against the CLI's on the same files. tunewright-bench-window opens Tmain on
// the offscreen platform, starts the batch with the paths of the list and writes how long it took
// to its end and to its first line; it is built only when the window is part of the build.
#include <string>
#include <vector>

#include "bench/bench.h"

namespace tunewright::bench {

void MeasureWindowAgainstCli(const Options& options, const Batch& batch, std::vector<Row>& rows) {
    const std::size_t files = batch.Count();
#ifdef TUNEWRIGHT_BENCH_WINDOW
    const std::vector<std::string> cli = CliConvert(options, batch);
    const std::string timeFile = (batch.Folder() / "window-time.txt").string();
    const std::vector<std::string> window = {
        TUNEWRIGHT_BENCH_WINDOW, "--first-id",  "100",   "--files-from",
        batch.CliList(),         "--time-file", timeFile};
    // The batch's seconds, and those until its first line showed.
    std::vector<double> firstLines;
    auto runWindow = [&] {
        batch.Run(window, {"QT_QPA_PLATFORM=offscreen"});
        const std::string times = FirstLineOf(timeFile);
        std::size_t end = 0;
        const double seconds = std::stod(times, &end);
        firstLines.push_back(std::stod(times.substr(end)));
        return seconds;
    };
    runWindow();
    batch.CheckOutputs();
    std::vector<double> windowWall, windowRatios;
    for (int run = 0; run < options.runs; ++run) {
        double windowSeconds = 0;
        double cliSeconds = 0;
        if (run % 2 == 0) {
            windowSeconds = runWindow();
            cliSeconds = batch.Run(cli).seconds;
        } else {
            cliSeconds = batch.Run(cli).seconds;
            windowSeconds = runWindow();
        }
        windowWall.push_back(windowSeconds);
        windowRatios.push_back(windowSeconds / cliSeconds);
    }
    const double windowRatio = Median(windowRatios);
    rows.push_back({"Batch of " + std::to_string(files) + " files, window (offscreen)",
                    Microseconds(Median(windowWall), files) + Format(", x%.2f CLI", windowRatio) +
                        Format(", first line %.0f ms", Median(firstLines) * 1000),
                    "<= x1.2 CLI", Verdict(windowRatio <= 1.2)});
#else
    (void)options;
    rows.push_back({"Batch of " + std::to_string(files) + " files, window (offscreen)",
                    "not measured: the window is not in this build", "<= x1.2 CLI", "-"});
#endif
}

}  // namespace tunewright::bench
