/*
 * Formats help text for a width fixed when the formatter is built, normally the one HelpWidth
 * finds. CLI11 calls the make_ overrides for the parts of a help page; options, arguments and
 * commands all go through Entry, which sets the name and description in columns, while the usage
 * line and the program's description are wrapped on their own. WrapWords does the line breaking
 * for all of them. Commands register the options they check themselves through ShowAsRequired
 * during set-up, before help is printed, and that set is shared by every formatter.
 */
#include "cli/help_format.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>
#include <sstream>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tunewright::cli {

namespace {

// Both the least width of the help and the least room beside the name column: two columns need 30
// + 40 = 70.
constexpr std::size_t kNarrowest = 40;
constexpr std::size_t kUsual = 80;
// The option column, as CLI11 sizes it; on a narrow terminal descriptions go below the names.
constexpr std::size_t kNameColumn = 30;
constexpr std::size_t kNarrowIndent = 8;

// Options are known here by address alone and are never taken out. The set is made at its first
// use, so set-up code may call this at any time.
std::set<const CLI::Option*>& RequiredOptions() {
    static std::set<const CLI::Option*> required;
    return required;
}

// Answers 0 when the width is not known, as when standard output is a file or a pipe; HelpWidth
// then looks elsewhere.
std::size_t TerminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0) {
        // Both edges belong to the window, hence the 1: columns 0 to 119 make 120.
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }
#else
    struct winsize size {};
    if (::isatty(STDOUT_FILENO) != 0 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        return size.ws_col;
    }
#endif
    return 0;
}

// "FILE..." or "COLLECTION": an argument as the usage line and the help name it.
std::string ArgumentName(const CLI::Option* option) {
    std::string name = option->get_type_name();
    // CLI11 gives an option that takes any number of values an expected maximum this large.
    if (option->get_expected_max() >= CLI::detail::expected_max_vector_size) {
        name += "...";
    }
    return name;
}

bool IsRequired(const CLI::Option* option) {
    return option->get_required() || RequiredOptions().contains(option);
}

}  // namespace

std::vector<std::string> WrapWords(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With <= an empty text still gives one empty line, and "a\n" gives "a" and an empty line.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        // Reading by words drops leading blanks and shrinks runs of them to one space.
        std::istringstream words{std::string(text.substr(start, end - start))};
        for (std::string word; words >> word;) {
            // The 1 is the joining space: at width 10, four characters and a word of five still
            // share a line. An empty line takes any word, so a long one cannot loop or leave a
            // blank line before it.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                lines.push_back(std::move(line));
                // A moved-from string has no promised content, so it is emptied before reuse.
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::size_t HelpWidth() {
    std::size_t width = TerminalColumns();
    if (width == 0) {
        const char* columns = std::getenv("COLUMNS");
        const std::string_view text = columns != nullptr ? columns : "";
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), width);
        // The whole of COLUMNS must be a number: unset, empty or "120x" gives 80, while "20" is
        // read and then raised to 40.
        if (error != std::errc() || stop != text.data() + text.size()) {
            width = kUsual;
        }
    }
    return std::max(width, kNarrowest);
}

HelpFormatter::HelpFormatter(std::size_t width) : width_(width) {
    column_width(kNameColumn);
}

void HelpFormatter::ShowAsRequired(const CLI::Option* option) {
    // The command line is set up and parsed on main's thread alone.
    RequiredOptions().insert(option);
}

std::string HelpFormatter::Entry(const std::string& name, const std::string& description) const {
    // A terminal too narrow for two columns gets the description below the name, indented.
    const bool twoColumns = width_ >= kNameColumn + kNarrowest;
    const std::size_t indent = twoColumns ? kNameColumn : kNarrowIndent;
    std::string out = "  " + name;
    // One column stays free at the right edge. The subtraction is unsigned and needs a width above
    // the indent; at HelpWidth's least, 40 - 8 - 1 leaves 31.
    const std::vector<std::string> lines = WrapWords(description, width_ - indent - 1);
    bool first = true;
    for (const std::string& line : lines) {
        // With the two leading spaces, a name of up to 27 characters shares its line with the
        // description; one of 28 fills the 30 columns and sends it below.
        if (first && twoColumns && out.size() < indent) {
            out.append(indent - out.size(), ' ');
        } else {
            out += '\n';
            out.append(indent, ' ');
        }
        out += line;
        first = false;
    }
    return out + "\n";
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
    const std::string name = positional
                                 ? ArgumentName(option)
                                 : make_option_name(option, false) + make_option_opts(option);
    return Entry(name, make_option_desc(option));
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    // Text set on the option replaces its type name. A type size of 0 marks a flag, which takes no
    // value to show.
    if (!option->get_option_text().empty()) {
        return " " + option->get_option_text();
    }
    if (option->get_type_size() != 0 && !option->get_type_name().empty()) {
        return " " + option->get_type_name();
    }
    return {};
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
    std::string description = option->get_description();
    const std::set<CLI::Option*>& excluded = option->get_excludes();
    if (!excluded.empty()) {
        std::vector<std::string> names;
        for (const CLI::Option* other : excluded) {
            names.push_back(other->get_name());
        }
        // CLI11's set is ordered by address, which can differ between runs; sorting by name keeps
        // the help the same.
        std::sort(names.begin(), names.end());
        description += "; not with ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Three names read "--a, --b or --c"; a single one gets no joining word.
            description += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
        }
    }
    if (IsRequired(option)) {
        description += " (required)";
    }
    return description;
}

// Needed options are spelled out after the [OPTIONS] label and arguments come last, bracketed when
// they may be left out: "[OPTIONS] --to FORMAT FILE..." for export.
std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    std::string usage = get_label("Usage") + ":" + (name.empty() ? "" : " ") + name;
    const auto options = app->get_options();
    if (std::any_of(options.begin(), options.end(),
                    [](const CLI::Option* option) { return option->nonpositional(); })) {
        usage += " [" + get_label("OPTIONS") + "]";
    }
    for (const CLI::Option* option : options) {
        if (option->nonpositional() && IsRequired(option)) {
            usage += " " + option->get_name() + make_option_opts(option);
        }
    }
    for (const CLI::Option* option : options) {
        if (option->get_positional()) {
            const std::string argument = ArgumentName(option);
            usage += " " + (IsRequired(option) ? argument : "[" + argument + "]");
        }
    }
    // The empty filter asks for every subcommand; the call without an argument gives only those
    // already parsed.
    if (!app->get_subcommands({}).empty()) {
        usage += " [" + get_label("SUBCOMMAND") + "]";
    }
    // The usage line is wrapped as a description is, under the program's name.
    std::string out;
    // The 5 is the indent of four on continued lines and one free column.
    for (const std::string& line : WrapWords(usage, width_ - 5)) {
        out += (out.empty() ? "" : "    ") + line + "\n";
    }
    return out;
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    std::string out;
    for (const std::string& line : WrapWords(app->get_description(), width_ - 1)) {
        out += line + "\n";
    }
    // Wrapping an empty description gives one empty line, so without this test a stray line end
    // would be printed.
    return app->get_description().empty() ? std::string() : out;
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
    return Entry(sub->get_display_name(true), sub->get_description());
}

}  // namespace tunewright::cli
