// The help that --help prints, in the program's own layout: descriptions wrapped to the
// terminal's width, what a command needs shown as needed, and what an option cannot go with
// said in its description rather than in the option column.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tunewright::cli {

// `text` broken at spaces into lines of at most `width` characters; a word longer than that
// stands alone on its line. A line end in `text` ends a line.
std::vector<std::string> WrapWords(std::string_view text, std::size_t width);

// How wide the help is: the terminal's width when standard output is a terminal, else COLUMNS
// when it holds a number, else 80; never less than 40.
std::size_t HelpWidth();

class HelpFormatter final : public CLI::Formatter {
public:
    explicit HelpFormatter(std::size_t width);

    // Shows `option` as needed: the command checks it itself, in its own words, as CLI11's check
    // would word it in its own.
    static void ShowAsRequired(const CLI::Option* option);

    std::string make_option(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_subcommand(const CLI::App* sub) const override;

private:
    // A name in the left column and its description wrapped beside it, or below it when the name
    // fills the column.
    [[nodiscard]] std::string Entry(const std::string& name, const std::string& description) const;

    std::size_t width_;
};

}  // namespace tunewright::cli
