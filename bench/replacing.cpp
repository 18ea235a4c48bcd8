// Replacing RE files: the batch converted over the RE files of the run before, so that every RE
// file replaces one. tunewright-cli, which makes every replaced file durable before its rename at
// one flush per group, against the floor program replacing them through a temporary file and a
// rename with no flush at all (floor 1), and against the floor program with one syncfs before
// each group of 256 renames (floor 2), the same guarantee done plainly. The three run in
// alternating rounds; each ratio is the median of the rounds' ratios. Beside them, for a few
// rounds, one fdatasync per file: what making each file durable on its own costs.
#include <string>
#include <vector>

#include "bench/bench.h"

namespace tunewright::bench {

void MeasureReplacing(const Options& options, const Batch& batch, std::vector<Row>& rows) {
    const std::size_t files = batch.Count();
    const std::vector<std::string> cli = CliConvert(options, batch);
    const std::vector<std::string> noFlush = FloorProgram(batch);
    const std::vector<std::string> syncGroups = FloorProgram(batch, "--sync-groups");
    const std::vector<std::string> flushEach = FloorProgram(batch, "--flush-each");

    // RE files to replace, and the caches warm.
    batch.Run(cli);
    for (const auto& program : {noFlush, syncGroups, cli}) {
        batch.Run(program, {}, true);
        batch.CheckOutputs();
    }
    const std::string noFlushCalls = CallsPerFile(batch, noFlush, true);
    const std::string syncGroupsCalls = CallsPerFile(batch, syncGroups, true);
    const std::string cliCalls = CallsPerFile(batch, cli, true);

    const auto runs = AlternateRounds(batch, {noFlush, syncGroups, cli}, options.runs, true);
    const std::vector<double> noFlushWall = WallOf(runs[0]);
    const std::vector<double> syncGroupsWall = WallOf(runs[1]);
    const std::vector<double> cliWall = WallOf(runs[2]);
    // The slow one, a few rounds only, each beside a run of floor 1.
    const auto flushing = AlternateRounds(batch, {noFlush, flushEach}, 3, true);
    batch.CheckOutputs();
    const auto withCalls = [](const std::string& calls) {
        return calls.empty() ? std::string() : ", " + calls;
    };

    const std::string batchName = "Replacing " + std::to_string(files) + " RE files, ";
    rows.push_back(
        {batchName + "floor 1: no flush (" + std::to_string(options.runs) + " alternating rounds)",
         Microseconds(Median(noFlushWall), files) + withCalls(noFlushCalls), "", ""});
    rows.push_back({batchName + "floor 2: one syncfs per 256 renames",
                    Microseconds(Median(syncGroupsWall), files) + ", " +
                        RatioWithSpread(RatiosOf(syncGroupsWall, noFlushWall)) + " floor 1" +
                        withCalls(syncGroupsCalls),
                    "", ""});
    const std::vector<double> ratios = RatiosOf(cliWall, noFlushWall);
    const double ratio = Median(ratios);
    rows.push_back({batchName + "tunewright-cli, one flush per group",
                    Microseconds(Median(cliWall), files) + ", " + RatioWithSpread(ratios) +
                        " floor 1, " + RatioWithSpread(RatiosOf(cliWall, syncGroupsWall)) +
                        " floor 2" + withCalls(cliCalls),
                    "<= x1.30 floor 1", Verdict(ratio <= 1.30)});
    rows.push_back({batchName + "floor program, one flush per file (3 rounds)",
                    Microseconds(Median(WallOf(flushing[1])), files) + ", " +
                        RatioWithSpread(RatiosOf(WallOf(flushing[1]), WallOf(flushing[0]))) +
                        " floor 1",
                    "", ""});
}

}  // namespace tunewright::bench
