// In memory, through Google Benchmark: the whole corpus read by ReadRttl and written by
// WriteReFile, and the reading cost per byte of a short and a long tune, which shows that reading
// costs the same per byte however long the tune.
#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>

#include "bench/bench.h"
#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"

namespace tunewright::bench {

namespace {

// One iteration converts the whole corpus, so the time per iteration is the corpus's time, which
// MeasureInMemory divides into bytes and tunes. The tune and the image are declared outside the
// timed loop and reused from one text to the next.
void ConvertCorpus(benchmark::State& state, const std::vector<std::string>* tunes) {
    Tune tune;
    MemoryFile image;
    ReadFailure failure;
    std::size_t bytes = 0;
    for (const std::string& text : *tunes) {
        bytes += text.size();
    }
    for (auto _ : state) {
        for (const std::string& text : *tunes) {
            MemorySource source(BytesOf(text));
            if (ReadRttl(source, tune, failure)) {
                // The image is reused, so it is emptied before each write to hold one RE file at a
                // time.
                image.Clear();
                WriteReFile(image, tune, 100);
            }
            // Using the size keeps the optimiser from dropping the conversion as work without a
            // result.
            benchmark::DoNotOptimize(image.Size());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tunes->size()));
}

// The text is passed by pointer and read when the benchmarks run, not when they are registered, so
// it must still exist then.
void ReadTune(benchmark::State& state, const std::string* text) {
    Tune tune;
    ReadFailure failure;
    for (auto _ : state) {
        MemorySource source(BytesOf(*text));
        benchmark::DoNotOptimize(ReadRttl(source, tune, failure));
        benchmark::DoNotOptimize(tune.notes.Size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// A tune of `entries` notes, no two neighbours equal so that no pause is added between them.
std::string SyntheticTune(std::size_t entries) {
    static constexpr std::string_view kNotes[] = {"8c6", "d.", "16e",   "f#5", "4g",
                                                  "a",   "2b", "32c#7", "p",   "8a#."};
    std::string text = "Synthetic:d=4,o=5,b=120:";
    for (std::size_t i = 0; i < entries; ++i) {
        // The ten notes repeat in a cycle. The last and the first also differ, so the rule about
        // neighbours holds where the cycle wraps.
        text += kNotes[i % std::size(kNotes)];
        text += i + 1 < entries ? "," : "\n";
    }
    Tune tune;
    ReadFailure failure;
    MemorySource source(BytesOf(text));
    // The text is read back once before any timing. A tune that is refused, or that gains or loses
    // entries, would make the entry counts in the table wrong, so it stops the benchmark.
    if (!ReadRttl(source, tune, failure) || tune.notes.Size() != entries) {
        throw std::logic_error("the synthetic tune does not read as " + std::to_string(entries) +
                               " entries");
    }
    return text;
}

// The median of the repetitions, as CPU time per iteration in nanoseconds.
class MedianCollector final : public benchmark::BenchmarkReporter {
public:
    // Returning true lets the benchmarks go ahead; false would tell the library to skip them.
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The library also reports other aggregates, such as the mean and the standard
            // deviation, so the median is picked out by name.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // The adjusted time is in the benchmark's own unit, so it is nanoseconds only
                // because each benchmark is registered with kNanosecond. The key is the name given
                // at registration, which Nanoseconds looks up.
                nanoseconds_[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }
    [[nodiscard]] double Nanoseconds(const std::string& name) const {
        const auto found = nanoseconds_.find(name);
        if (found == nanoseconds_.end()) {
            throw std::runtime_error("no result for the benchmark " + name);
        }
        return found->second;
    }

private:
    std::map<std::string, double> nanoseconds_;
};

}  // namespace

void MeasureInMemory(const std::vector<std::string>& tunes, std::vector<Row>& rows) {
    // The benchmarks keep pointers to these two strings and to the corpus, so all three must stay
    // alive until RunSpecifiedBenchmarks returns.
    const std::string shortTune = SyntheticTune(25);
    const std::string longTune = SyntheticTune(2500);
    benchmark::RegisterBenchmark("corpus", ConvertCorpus, &tunes)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("read25", ReadTune, &shortTune)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("read2500", ReadTune, &longTune)->Unit(benchmark::kNanosecond);

    // Initialize takes a writable argv like main's, so the arguments are built as strings that can
    // be modified. The first stands for the program's name, and the user's own options are not
    // passed on.
    std::string program = "tunewright-bench";
    std::string repetitions = "--benchmark_repetitions=5";
    std::string minTime = "--benchmark_min_time=0.5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    char* argv[] = {program.data(), repetitions.data(), minTime.data(), aggregates.data()};
    int argc = static_cast<int>(std::size(argv));
    benchmark::Initialize(&argc, argv);
    MedianCollector collector;
    // The collector takes the place of the library's console reporter, so these results appear
    // only as rows of the table.
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::size_t bytes = 0;
    for (const std::string& text : tunes) {
        bytes += text.size();
    }
    // The corpus time turns from nanoseconds into seconds here. For example, 1000000 bytes in
    // 5000000 ns is 0.005 s, or 200 MB/s.
    const double corpusSeconds = collector.Nanoseconds("corpus") * 1e-9;
    const double megabytesPerSecond = static_cast<double>(bytes) / corpusSeconds / 1e6;
    const double tunesPerSecond = static_cast<double>(tunes.size()) / corpusSeconds;
    rows.push_back(
        {"In memory: ReadRttl + WriteReFile, " + std::to_string(tunes.size()) + " corpus tunes",
         Format("%.0f MB/s", megabytesPerSecond) + ", " + Format("%.0f tunes/s", tunesPerSecond),
         ">= 100 MB/s", Verdict(megabytesPerSecond >= 100)});

    // Each time is divided by the whole text's size, header included. The 24-byte header is a fair
    // part of the short tune's 114 bytes but almost nothing in the long one's 9024.
    const double shortPerByte =
        collector.Nanoseconds("read25") / static_cast<double>(shortTune.size());
    const double longPerByte =
        collector.Nanoseconds("read2500") / static_cast<double>(longTune.size());
    rows.push_back({"ReadRttl, tune of 25 entries (" + std::to_string(shortTune.size()) + " B)",
                    Format("%.2f ns/byte", shortPerByte), "", ""});
    // Costs of 2.0 and 2.2 ns/byte give x1.10 and pass. Reading whose time grew with the square of
    // the length would come out far above the limit, as the long tune is about 79 times the size.
    const double growth = longPerByte / shortPerByte;
    rows.push_back({"ReadRttl, tune of 2500 entries (" + std::to_string(longTune.size()) + " B)",
                    Format("%.2f ns/byte", longPerByte) + Format(" (x%.2f)", growth),
                    "flat (<= x1.25)", Verdict(growth <= 1.25)});
}

}  // namespace tunewright::bench
