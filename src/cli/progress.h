// How far a long batch has got, for a person watching a terminal: one line on standard error,
// "tunewright-cli: 12,345 of 100,000 files" (or "12,345 files" when the total is not known),
// rewritten in place as files are done and erased at the end, as dd's status=progress does.
// Standard output is left as it is, so a batch's log reads the same with it or without it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tunewright::cli {

// "12,345" for 12345.
std::string WithThousands(std::size_t number);

// What a batch did, for its last line on a terminal.
struct BatchCounts {
    std::size_t done = 0;
    std::size_t failed = 0;   // did not fit their format: nothing written
    std::size_t skipped = 0;  // passed over with --keep-going, or lines split could not take
};

// "1,234 converted, 5 failed, 2 skipped", with `doneWord` (converted, stamped, split, rendered,
// exported), on standard error when it is a terminal, where a person reads it, and `wanted`
// (no --quiet); never on a pipe or in a file, where a script would have to skip it. The counts
// that are 0, but the first, are left out.
void ShowCounts(bool wanted, std::string_view doneWord, const BatchCounts& counts);

// The help of --quiet, the same for every command that has it.
inline constexpr const char* kQuietHelp =
    "Show no counts at the end (shown on standard error when it is a terminal)";

class ProgressLine {
public:
    // The line shows only when `wanted` and standard error is a terminal, and not before the
    // batch has run for a second. `total` answers how many files the batch has, if it can tell;
    // it is asked once, when the line first shows.
    ProgressLine(bool wanted, std::function<std::optional<std::size_t>()> total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `done` files are done: shows the line when it is due.
    void Update(std::size_t done);

    // Erases the line, if it shows, before something else is written to the terminal; the next
    // Update shows it again.
    void Hide();

    // True when what goes to standard output reaches the terminal the line is on.
    [[nodiscard]] bool SharesTerminalWithOutput() const noexcept { return sharesOutput_; }

private:
    void Draw(const std::string& text);

    bool enabled_;
    bool sharesOutput_ = false;
    std::function<std::optional<std::size_t>()> totalOf_;
    std::optional<std::optional<std::size_t>> total_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
    std::size_t shownLength_ = 0;
    bool visible_ = false;
};

}  // namespace tunewright::cli
