// The table's figures and heading: formatting, medians and what the machine is.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/bench.h"

namespace tunewright::bench {

// An empty `only` selects every measure; otherwise the name must equal one of its entries in full.
bool Options::Takes(std::string_view measure) const {
    return only.empty() || std::find(only.begin(), only.end(), measure) != only.end();
}

namespace fs = std::filesystem;

// `format` must hold exactly one conversion, and that for a double; text beyond 63 characters is
// cut off.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// Sorts its own copy, so the caller's values stay in run order and can still be paired round by
// round. Needs at least one value; an even count gives the mean of the middle two: 1, 2, 3, 10
// gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Microseconds(double seconds, std::size_t files) {
    // `seconds` is the whole batch's time: 0.5 s over 10,000 files gives 50.0 us/file.
    return Format("%.1f us/file", seconds / static_cast<double>(files) * 1e6);
}

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it.
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

// The file system and device that hold `folder`, from the longest matching mount point, and
// whether it trims freed blocks at once (which makes replacing a file dearer).
std::string FileSystemOf(const fs::path& folder) {
    std::ifstream in("/proc/self/mounts");
    std::string device, mountPoint, type, rest, best = "unknown";
    std::size_t bestLength = 0;
    // Absolute and free of symbolic links, so that it compares with mount points as text; throws
    // if the folder does not exist.
    const std::string path = fs::canonical(folder).string();
    while (in >> device >> mountPoint >> type && std::getline(in, rest)) {
        // A prefix must end at a path separator: /home holds /home/a but not /homework. The root
        // already ends in its own.
        const bool inside = path.rfind(mountPoint, 0) == 0 &&
                            (mountPoint == "/" || path.size() == mountPoint.size() ||
                             path[mountPoint.size()] == '/');
        // On equal length the later line wins, since a later mount on the same point hides the
        // earlier one.
        if (inside && mountPoint.size() >= bestLength) {
            bestLength = mountPoint.size();
            std::istringstream fields(rest);
            std::string options;
            fields >> options;
            // The added commas let a first or last option match, and only as a whole: "nodiscard"
            // does not count.
            const bool discard = ("," + options + ",").find(",discard,") != std::string::npos;
            best = type + " on " + device + (discard ? ", discard" : ", no discard");
        }
    }
    return best;
}

void PrintTable(const std::vector<Row>& rows) {
    // Starts from the lengths of the three headings; the last column is not padded.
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
    // Two more dashes than the width cover the spaces around each cell.
    std::printf("|%s|%s|%s|---|\n", std::string(widths[0] + 2, '-').c_str(),
                std::string(widths[1] + 2, '-').c_str(), std::string(widths[2] + 2, '-').c_str());
    for (const Row& row : rows) {
        print(row.measure, row.value, row.target, row.verdict);
    }
}

}  // namespace tunewright::bench
