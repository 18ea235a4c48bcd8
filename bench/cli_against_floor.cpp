// New RE files on disk: tunewright-cli converting the batch into RE files that do not exist yet,
// against the floor program writing each RE file in place (--in-place: create, write, close),
// the least any converter does; and beside them the floor program through a temporary file and
// a rename, and through an unnamed file linked to its name (--unnamed), the two ways to an RE
// file that is whole or absent, the second the one the CLI takes. The four run in alternating
// rounds; each ratio is the median of the rounds' ratios.
#include "bench/bench.h"

namespace tunewright::bench {

void MeasureCliAgainstFloor(const Options& options, const Batch& batch, std::vector<Row>& rows) {
    const std::size_t files = batch.Count();
    const std::vector<std::string> cli = CliConvert(options, batch);
    const std::vector<std::string> inPlace = FloorProgram(batch, "--in-place");
    const std::vector<std::string> renaming = FloorProgram(batch);
    const std::vector<std::string> unnamed = FloorProgram(batch, "--unnamed");

    // Warm the caches once each, and check that all leave the same RE files.
    for (const auto& program : {inPlace, renaming, unnamed, cli}) {
        batch.Run(program);
        batch.CheckOutputs();
    }
    const std::string inPlaceCalls = CallsPerFile(batch, inPlace);
    const std::string renamingCalls = CallsPerFile(batch, renaming);
    const std::string unnamedCalls = CallsPerFile(batch, unnamed);
    const std::string cliCalls = CallsPerFile(batch, cli);

    const auto runs = AlternateRounds(batch, {inPlace, renaming, unnamed, cli}, options.runs);
    const std::vector<double> inPlaceWall = WallOf(runs[0]);
    const std::vector<double> renamingWall = WallOf(runs[1]);
    const std::vector<double> unnamedWall = WallOf(runs[2]);
    const std::vector<double> cliWall = WallOf(runs[3]);
    const std::vector<double> ratios = RatiosOf(cliWall, inPlaceWall);
    const auto withCalls = [](const std::string& calls) {
        return calls.empty() ? std::string() : ", " + calls;
    };

    const std::string batchName = "New RE files, " + std::to_string(files) + " sources, ";
    rows.push_back(
        {batchName + "floor 0: in place (" + std::to_string(options.runs) + " alternating rounds)",
         Microseconds(Median(inPlaceWall), files) + " (CPU " +
             Microseconds(Median(CpuOf(runs[0])), files) + ")" + withCalls(inPlaceCalls),
         "", ""});
    rows.push_back({batchName + "floor 1: temporary file and rename",
                    Microseconds(Median(renamingWall), files) + ", " +
                        RatioWithSpread(RatiosOf(renamingWall, inPlaceWall)) + " floor 0" +
                        withCalls(renamingCalls),
                    "", ""});
    rows.push_back({batchName + "floor 1u: unnamed file linked to its name",
                    Microseconds(Median(unnamedWall), files) + ", " +
                        RatioWithSpread(RatiosOf(unnamedWall, inPlaceWall)) + " floor 0" +
                        withCalls(unnamedCalls),
                    "", ""});
    const double ratio = Median(ratios);
    rows.push_back({batchName + "tunewright-cli convert",
                    Microseconds(Median(cliWall), files) + " (CPU " +
                        Microseconds(Median(CpuOf(runs[3])), files) + "), " +
                        RatioWithSpread(ratios) + " floor 0 (CPU " +
                        RatioWithSpread(RatiosOf(CpuOf(runs[3]), CpuOf(runs[0]))) + "), " +
                        RatioWithSpread(RatiosOf(cliWall, unnamedWall)) + " floor 1u" +
                        withCalls(cliCalls),
                    "<= x1.10 floor 0", Verdict(ratio <= 1.10)});
}

}  // namespace tunewright::bench
