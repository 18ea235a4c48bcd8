#include "batch/tune_summary.h"

#include "common/text_escaping.h"
#include "re/re_reader.h"

namespace tunewright {

namespace {

std::string_view CodeText(const Tune& tune) {
    return {reinterpret_cast<const char*>(tune.code.data()), tune.code.size()};
}

}  // namespace

std::string TenthsOfSeconds(std::uint64_t ms) {
    const std::uint64_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string TuneSummary(const Tune& tune, std::span<const NoteEntry> entries) {
    return "\"" + Escape(tune.name, EscapePolicy::kQuotedName) + "\" (code " +
           Escape(CodeText(tune), EscapePolicy::kQuotedName) + "), " +
           std::to_string(entries.size()) + " notes, " + TenthsOfSeconds(PlayingTimeMs(entries));
}

std::string SummaryLine(std::string_view path, std::int32_t id, const Tune& tune,
                        std::span<const NoteEntry> entries) {
    return Escape(path, EscapePolicy::kTerminalLine) + ": id " + std::to_string(id) + ", " +
           TuneSummary(tune, entries) + "\n";
}

}  // namespace tunewright
