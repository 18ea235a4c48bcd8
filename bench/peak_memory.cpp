// tunewright-cli's peak memory for a short and a long batch: it must stay flat however many
// files. Read through the small parent tunewright-peak-rss, because the peak a parent reads for
// its child includes the parent's own memory at the fork.
#include <string>

#include "bench/bench.h"

namespace tunewright::bench {

void MeasurePeakMemory(const Options& options, Batch& batch, std::vector<Row>& rows) {
    auto peakMegabytes = [&] {
        const std::string peakFile = (batch.Folder() / "peak.txt").string();
        std::vector<std::string> measured = {TUNEWRIGHT_BENCH_PEAK_RSS, peakFile};
        const std::vector<std::string> cli = CliConvert(options, batch);
        measured.insert(measured.end(), cli.begin(), cli.end());
        batch.Run(measured);
        batch.CheckOutputs();
        return std::stod(FirstLineOf(peakFile)) / 1024;
    };
    const std::size_t files = batch.Count();
    const double peakSmall = peakMegabytes();
    batch.Grow(options.bigFiles);
    const double peakBig = peakMegabytes();
    rows.push_back({"Peak RSS of tunewright-cli, " + std::to_string(files) + " files",
                    Format("%.2f MB", peakSmall), "< 10 MB", Verdict(peakSmall < 10)});
    rows.push_back({"Peak RSS of tunewright-cli, " + std::to_string(batch.Count()) + " files",
                    Format("%.2f MB", peakBig) + Format(" (%+.2f MB)", peakBig - peakSmall),
                    "< 10 MB, within 1 MB", Verdict(peakBig < 10 && peakBig - peakSmall <= 1)});
}

}  // namespace tunewright::bench
