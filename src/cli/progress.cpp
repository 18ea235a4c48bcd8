#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

#include "cli/cli.h"
#include "files/interrupts.h"

namespace tunewright::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A quick batch shows nothing; a long one shows the line after this long.
constexpr auto kQuietStart = std::chrono::seconds(1);
// Rewriting the line more often than this only costs the terminal's time.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

std::string WithThousands(std::size_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

void ShowCounts(bool wanted, std::string_view doneWord, const BatchCounts& counts) {
    if (!wanted || !IsTerminal(stderr)) {
        return;
    }
    std::string line = WithThousands(counts.done) + " " + std::string(doneWord);
    if (counts.failed != 0) {
        line += ", " + WithThousands(counts.failed) + " failed";
    }
    if (counts.skipped != 0) {
        line += ", " + WithThousands(counts.skipped) + " skipped";
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

ProgressLine::ProgressLine(bool wanted, std::function<std::optional<std::size_t>()> total)
    : enabled_(wanted && IsTerminal(stderr)), totalOf_(std::move(total)), start_(Clock::now()) {
    sharesOutput_ = enabled_ && IsTerminal(stdout);
}

ProgressLine::~ProgressLine() {
    Hide();
}

void ProgressLine::Update(std::size_t done) {
    if (!enabled_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - start_ < kQuietStart || (visible_ && now - lastDrawn_ < kRedrawEvery)) {
        return;
    }
    if (!total_) {
        total_ = totalOf_ ? totalOf_() : std::nullopt;
    }
    std::string text = std::string(kProgramName) + ": " + WithThousands(done);
    if (*total_) {
        text += " of " + WithThousands(**total_);
    }
    text += done == 1 && !*total_ ? " file" : " files";
    Draw(text);
    lastDrawn_ = now;
}

void ProgressLine::Hide() {
    if (visible_) {
        Draw({});
        visible_ = false;
        // Shown again at the next file, not a redraw period later.
        lastDrawn_ = {};
    }
}

// Overwrites the line with `text`, blanking what is left of a longer one before it; the cursor
// stays at the line's start, so that anything written next starts there. While a line shows, an
// interrupt's clean-up blanks it before the program ends.
void ProgressLine::Draw(const std::string& text) {
    std::string line = "\r" + text;
    if (shownLength_ > text.size()) {
        line.append(shownLength_ - text.size(), ' ');
    }
    line += '\r';
    const NativeHandle terminal = StandardHandle(true);
    if (!text.empty()) {
        // Before it shows: a signal in the middle of the write still finds it.
        KeepErasure(terminal, "\r" + std::string(std::max(shownLength_, text.size()), ' ') + "\r");
    }
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shownLength_ = text.size();
    visible_ = !text.empty();
    if (!visible_) {
        KeepErasure(terminal, {});
    }
}

}  // namespace tunewright::cli
