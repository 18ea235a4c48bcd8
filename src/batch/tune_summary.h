// What `show` says of an RE file's tune, one line of text: the CLI prints it, the page in the
// browser shows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tune/tune.h"

namespace tunewright {

// "14.3 s": milliseconds as seconds, rounded to the tenth.
std::string TenthsOfSeconds(std::uint64_t ms);

// "Entertainer" (code ENTE), 57 notes, 14.3 s
std::string TuneSummary(const Tune& tune, std::span<const NoteEntry> entries);

// NAME: id 100, "Entertainer" (code ENTE), 57 notes, 14.3 s, with its line end; the name as a
// terminal shows it.
std::string SummaryLine(std::string_view path, std::int32_t id, const Tune& tune,
                        std::span<const NoteEntry> entries);

}  // namespace tunewright
