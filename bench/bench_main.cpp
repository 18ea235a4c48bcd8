// tunewright-bench: how close a conversion comes to the file system's own cost. Prints one table:
// the core in memory (Google Benchmark), a batch on disk by tunewright-cli against the floor
// program, the window's batch against the CLI's, the CLI's peak memory for a short and a long
// batch, and reading cost per byte for a short and a long tune. Timings on a shared machine are
// noisy, so batches are compared as the median of alternating runs and reported as ratios.
//
// Usage: tunewright-bench [--files=N] [--big-files=N] [--runs=N] [--corpus=PATH] [--tmp=DIR]
//                         [--cli=PATH], where --cli measures another build of tunewright-cli.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "common/errors.h"
#include "common/memory_file.h"
#include "conversion/convert_file.h"
#include "conversion/re_writer.h"
#include "conversion/rttl_reader.h"

extern char** environ;

namespace {

using namespace tunewright;
namespace fs = std::filesystem;

struct Options {
    std::size_t files = 10'000;
    std::size_t bigFiles = 100'000;
    int runs = 11;
    std::string corpus = TUNEWRIGHT_BENCH_CORPUS;
    std::string tmp;
    std::string cli = TUNEWRIGHT_BENCH_CLI;
};

struct Row {
    std::string measure;
    std::string value;
    std::string target;
    std::string verdict;
};

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Verdict(bool met) {
    return met ? "met" : "MISSED";
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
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
            tunes.push_back(line + "\n");
        }
    }
    return tunes;
}

// The RE file's size for a source, -1 when it does not convert, -2 when it raises a fault (which
// would stop a batch, so such sources stay out of the batches).
long ReSizeOf(const std::string& text) {
    Tune tune;
    ReadFailure failure;
    MemorySource source(BytesOf(text));
    try {
        if (!ReadRttl(source, tune, failure)) {
            return -1;
        }
    } catch (const std::exception&) {
        return -2;
    }
    MemoryFile image;
    WriteReFile(image, tune, 100);
    return static_cast<long>(image.Size());
}

// ---- In memory -------------------------------------------------------------------------------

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
                image.Clear();
                WriteReFile(image, tune, 100);
            }
            benchmark::DoNotOptimize(image.Size());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tunes->size()));
}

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
        text += kNotes[i % std::size(kNotes)];
        text += i + 1 < entries ? "," : "\n";
    }
    Tune tune;
    ReadFailure failure;
    MemorySource source(BytesOf(text));
    if (!ReadRttl(source, tune, failure) || tune.notes.Size() != entries) {
        throw std::logic_error("the synthetic tune does not read as " + std::to_string(entries) +
                               " entries");
    }
    return text;
}

// The median of the repetitions, as CPU time per iteration in nanoseconds.
class MedianCollector final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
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

void RunInMemory(const std::vector<std::string>& tunes, std::vector<Row>& rows) {
    const std::string shortTune = SyntheticTune(25);
    const std::string longTune = SyntheticTune(2500);
    benchmark::RegisterBenchmark("corpus", ConvertCorpus, &tunes)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("read25", ReadTune, &shortTune)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("read2500", ReadTune, &longTune)->Unit(benchmark::kNanosecond);

    std::string program = "tunewright-bench";
    std::string repetitions = "--benchmark_repetitions=5";
    std::string minTime = "--benchmark_min_time=0.5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    char* argv[] = {program.data(), repetitions.data(), minTime.data(), aggregates.data()};
    int argc = static_cast<int>(std::size(argv));
    benchmark::Initialize(&argc, argv);
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::size_t bytes = 0;
    for (const std::string& text : tunes) {
        bytes += text.size();
    }
    const double corpusSeconds = collector.Nanoseconds("corpus") * 1e-9;
    const double megabytesPerSecond = static_cast<double>(bytes) / corpusSeconds / 1e6;
    const double tunesPerSecond = static_cast<double>(tunes.size()) / corpusSeconds;
    rows.push_back(
        {"In memory: ReadRttl + WriteReFile, " + std::to_string(tunes.size()) + " corpus tunes",
         Format("%.0f MB/s", megabytesPerSecond) + ", " + Format("%.0f tunes/s", tunesPerSecond),
         ">= 100 MB/s", Verdict(megabytesPerSecond >= 100)});

    const double shortPerByte =
        collector.Nanoseconds("read25") / static_cast<double>(shortTune.size());
    const double longPerByte =
        collector.Nanoseconds("read2500") / static_cast<double>(longTune.size());
    rows.push_back({"ReadRttl, tune of 25 entries (" + std::to_string(shortTune.size()) + " B)",
                    Format("%.2f ns/byte", shortPerByte), "", ""});
    const double growth = longPerByte / shortPerByte;
    rows.push_back({"ReadRttl, tune of 2500 entries (" + std::to_string(longTune.size()) + " B)",
                    Format("%.2f ns/byte", longPerByte) + Format(" (x%.2f)", growth),
                    "flat (<= x1.25)", Verdict(growth <= 1.25)});
}

// ---- On disk ---------------------------------------------------------------------------------

struct ChildResult {
    double seconds = 0;
    double cpuSeconds = 0;
    int exitCode = -1;
};

// Runs a program with standard input and output on /dev/null and standard error into
// `errorPath`; answers its wall time and CPU time.
ChildResult Spawn(const std::vector<std::string>& arguments, const std::string& errorPath,
                  const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> argStrings = arguments;
    std::vector<char*> argv;
    for (std::string& argument : argStrings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = extraEnvironment;
    std::vector<char*> envp;
    for (std::string& entry : envStrings) {
        envp.push_back(entry.data());
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " +
                                 std::strerror(spawned));
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
        }
    }
    const auto end = std::chrono::steady_clock::now();
    ChildResult result;
    result.seconds = std::chrono::duration<double>(end - start).count();
    auto toSeconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    result.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string FirstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The batch's folder: N sources cycled from the corpus, the list for the CLI and the list with
// the expected RE sizes for the floor program.
class Batch {
public:
    Batch(const fs::path& folder, const std::vector<std::string>& tunes,
          const std::vector<long>& reSizes)
        : folder_(folder), tunes_(tunes), reSizes_(reSizes) {
        for (std::size_t i = 0; i < tunes.size(); ++i) {
            if (reSizes[i] != -2) {
                usable_.push_back(i);
            }
        }
    }

    // Adds sources until the folder holds `count`, and writes the two lists for the first
    // `count`.
    void Grow(std::size_t count) {
        while (sources_.size() < count) {
            const std::size_t tune = usable_[sources_.size() % usable_.size()];
            char name[32];
            std::snprintf(name, sizeof name, "tune-%06zu.txt", sources_.size());
            const std::string path = (folder_ / name).string();
            const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const std::string& text = tunes_[tune];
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
        if (!cliList.flush() || !floorList.flush()) {
            throw std::runtime_error("cannot write the path lists");
        }
        count_ = count;
    }

    void RemoveOutputs() const {
        for (const Source& source : sources_) {
            ::unlink(OutputPathFor(source.path).c_str());
        }
    }

    // Every RE file that should be there is there, with the size the floor program writes.
    void CheckOutputs() const {
        for (std::size_t i = 0; i < count_; ++i) {
            struct stat status {};
            const std::string output = OutputPathFor(sources_[i].path);
            const long size = ::stat(output.c_str(), &status) == 0 ? status.st_size : -1;
            if (size != sources_[i].reSize) {
                throw std::runtime_error(output + " has " + std::to_string(size) +
                                         " bytes instead of " + std::to_string(sources_[i].reSize));
            }
        }
    }

    [[nodiscard]] std::string CliList() const { return (folder_ / "paths.txt").string(); }
    [[nodiscard]] std::string FloorList() const { return (folder_ / "floor.txt").string(); }
    [[nodiscard]] std::string ErrorLog() const { return (folder_ / "stderr.txt").string(); }
    [[nodiscard]] std::size_t Count() const noexcept { return count_; }

private:
    struct Source {
        std::string path;
        long reSize;
    };

    fs::path folder_;
    const std::vector<std::string>& tunes_;
    const std::vector<long>& reSizes_;
    std::vector<std::size_t> usable_;
    std::vector<Source> sources_;
    std::size_t count_ = 0;
};

ChildResult RunChecked(const std::vector<std::string>& arguments, const Batch& batch,
                       const std::vector<std::string>& extraEnvironment = {}) {
    batch.RemoveOutputs();
    ChildResult result = Spawn(arguments, batch.ErrorLog(), extraEnvironment);
    // 1 only says that some sources of the corpus do not convert.
    if (result.exitCode != 0 && result.exitCode != 1) {
        throw std::runtime_error(arguments[0] + " ended with " + std::to_string(result.exitCode) +
                                 ": " + FirstLineOf(batch.ErrorLog()));
    }
    return result;
}

std::string Microseconds(double seconds, std::size_t files) {
    return Format("%.1f us/file", seconds / static_cast<double>(files) * 1e6);
}

void RunOnDisk(const Options& options, const std::vector<std::string>& tunes,
               const fs::path& folder, std::vector<Row>& rows) {
    std::vector<long> reSizes;
    for (const std::string& text : tunes) {
        reSizes.push_back(ReSizeOf(text));
    }
    Batch batch(folder, tunes, reSizes);
    batch.Grow(options.files);
    const std::size_t files = batch.Count();

    const std::vector<std::string> cli = {options.cli, "convert",      "--first-id",
                                          "100",       "--files-from", batch.CliList()};
    const std::vector<std::string> floor = {TUNEWRIGHT_BENCH_FLOOR, batch.FloorList()};

    // Warm the caches once each, and check that both leave the same RE files.
    RunChecked(floor, batch);
    batch.CheckOutputs();
    RunChecked(cli, batch);
    batch.CheckOutputs();

    std::vector<double> floorWall, floorCpu, cliWall, cliCpu, wallRatios, cpuRatios;
    for (int run = 0; run < options.runs; ++run) {
        ChildResult floorResult, cliResult;
        // Alternating order, so that a drift of the machine's load favours neither.
        if (run % 2 == 0) {
            floorResult = RunChecked(floor, batch);
            cliResult = RunChecked(cli, batch);
        } else {
            cliResult = RunChecked(cli, batch);
            floorResult = RunChecked(floor, batch);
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
                    "<= x1.25 floor", Verdict(ratio <= 1.25)});

    // ---- The window's batch --------------------------------------------------------------
    // tunewright-bench-window opens Tmain on the offscreen platform, answers its open-file
    // dialog with the paths of the list, clicks Button1 and writes how long the click took.
    // It is built only when the window is part of the build.
#ifdef TUNEWRIGHT_BENCH_WINDOW
    {
        const std::string timeFile = (folder / "window-time.txt").string();
        const std::vector<std::string> window = {
            TUNEWRIGHT_BENCH_WINDOW, "--first-id",  "100",   "--files-from",
            batch.CliList(),         "--time-file", timeFile};
        const std::vector<std::string> offscreen = {"QT_QPA_PLATFORM=offscreen"};
        auto runWindow = [&] {
            RunChecked(window, batch, offscreen);
            return std::stod(FirstLineOf(timeFile));
        };
        runWindow();
        batch.CheckOutputs();
        std::vector<double> windowWall, windowRatios;
        for (int run = 0; run < options.runs; ++run) {
            double windowSeconds = 0;
            double cliSeconds = 0;
            if (run % 2 == 0) {
                windowSeconds = runWindow();
                cliSeconds = RunChecked(cli, batch).seconds;
            } else {
                cliSeconds = RunChecked(cli, batch).seconds;
                windowSeconds = runWindow();
            }
            windowWall.push_back(windowSeconds);
            windowRatios.push_back(windowSeconds / cliSeconds);
        }
        const double windowRatio = Median(windowRatios);
        rows.push_back(
            {"Batch of " + std::to_string(files) + " files, window (offscreen)",
             Microseconds(Median(windowWall), files) + Format(", x%.2f CLI", windowRatio),
             "<= x1.5 CLI", Verdict(windowRatio <= 1.5)});
    }
#else
    rows.push_back({"Batch of " + std::to_string(files) + " files, window (offscreen)",
                    "not measured: the window is not in this build", "<= x1.5 CLI", "-"});
#endif

    // Peak memory through the small parent of tunewright-peak-rss (see there why).
    auto peakMegabytes = [&] {
        const std::string peakFile = (folder / "peak.txt").string();
        std::vector<std::string> measured = {TUNEWRIGHT_BENCH_PEAK_RSS, peakFile};
        measured.insert(measured.end(), cli.begin(), cli.end());
        RunChecked(measured, batch);
        batch.CheckOutputs();
        return std::stod(FirstLineOf(peakFile)) / 1024;
    };
    const double peakSmall = peakMegabytes();
    batch.Grow(options.bigFiles);
    const double peakBig = peakMegabytes();
    rows.push_back({"Peak RSS of tunewright-cli, " + std::to_string(files) + " files",
                    Format("%.2f MB", peakSmall), "< 10 MB", Verdict(peakSmall < 10)});
    rows.push_back({"Peak RSS of tunewright-cli, " + std::to_string(batch.Count()) + " files",
                    Format("%.2f MB", peakBig) + Format(" (%+.2f MB)", peakBig - peakSmall),
                    "< 10 MB, within 1 MB", Verdict(peakBig < 10 && peakBig - peakSmall <= 1)});
    batch.RemoveOutputs();
}

// ---- The machine -----------------------------------------------------------------------------

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

// The file system and device that hold `folder`, from the longest matching mount point.
std::string FileSystemOf(const fs::path& folder) {
    std::ifstream in("/proc/self/mounts");
    std::string device, mountPoint, type, rest, best = "unknown";
    std::size_t bestLength = 0;
    const std::string path = fs::canonical(folder).string();
    while (in >> device >> mountPoint >> type && std::getline(in, rest)) {
        const bool inside = path.rfind(mountPoint, 0) == 0 &&
                            (mountPoint == "/" || path.size() == mountPoint.size() ||
                             path[mountPoint.size()] == '/');
        if (inside && mountPoint.size() >= bestLength) {
            bestLength = mountPoint.size();
            best = type + " on " + device;
        }
    }
    return best;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    const char* tmp = std::getenv("TMPDIR");
    options.tmp = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const std::string value(equals == std::string_view::npos ? ""
                                                                 : argument.substr(equals + 1));
        if (name == "--files") {
            options.files = std::stoul(value);
        } else if (name == "--big-files") {
            options.bigFiles = std::stoul(value);
        } else if (name == "--runs") {
            options.runs = std::stoi(value);
        } else if (name == "--corpus") {
            options.corpus = value;
        } else if (name == "--tmp") {
            options.tmp = value;
        } else if (name == "--cli") {
            options.cli = value;
        } else {
            throw std::invalid_argument(
                "usage: tunewright-bench [--files=N] [--big-files=N] [--runs=N] [--corpus=PATH] "
                "[--tmp=DIR] [--cli=PATH]");
        }
    }
    if (options.files == 0 || options.runs < 1 || options.bigFiles < options.files) {
        throw std::invalid_argument("need --files >= 1, --runs >= 1 and --big-files >= --files");
    }
    return options;
}

void PrintTable(const std::vector<Row>& rows) {
    std::size_t widths[3] = {7, 5, 6};
    for (const Row& row : rows) {
        widths[0] = std::max(widths[0], row.measure.size());
        widths[1] = std::max(widths[1], row.value.size());
        widths[2] = std::max(widths[2], row.target.size());
    }
    auto print = [&](const std::string& a, const std::string& b, const std::string& c,
                     const std::string& d) {
        std::printf("| %-*s | %-*s | %-*s | %s |\n", static_cast<int>(widths[0]), a.c_str(),
                    static_cast<int>(widths[1]), b.c_str(), static_cast<int>(widths[2]), c.c_str(),
                    d.c_str());
    };
    print("Measure", "Value", "Target", "Result");
    std::printf("|%s|%s|%s|---|\n", std::string(widths[0] + 2, '-').c_str(),
                std::string(widths[1] + 2, '-').c_str(), std::string(widths[2] + 2, '-').c_str());
    for (const Row& row : rows) {
        print(row.measure, row.value, row.target, row.verdict);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder;
    try {
        const Options options = ParseOptions(argc, argv);
        const std::vector<std::string> tunes = LoadCorpus(options.corpus);

        std::string pattern = (fs::path(options.tmp) / "tunewright-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder in " + options.tmp + ": " +
                                     std::strerror(errno));
        }
        folder = pattern;

        std::vector<Row> rows;
        RunInMemory(tunes, rows);
        RunOnDisk(options, tunes, folder, rows);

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
