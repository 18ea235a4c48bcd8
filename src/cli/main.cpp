// tunewright-cli: the window's commands for shells and scripts. Each command lives in its own
// file; this one parses the command line, says what is wrong with it in plain words and runs the
// command that was asked for.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/help_format.h"
#include "common/text_escaping.h"
#include "files/file.h"
#ifdef _WIN32
#include "cli/windows_console.h"
#endif

namespace {

using namespace tunewright::cli;

// Every command of the program; a new one is one line here and its set-up function.
const Command kCommands[] = {
    {"convert",
     "Convert tunes of any format (RTTL, MIDI, ...) into RE files beside them (song.txt gives "
     "song.re).",
     SetUpConvert},
    {"stamp",
     "Write fresh identifiers into existing RE files, in order; any other file is refused "
     "untouched.",
     SetUpStamp},
    {"split",
     "Write one source file per tune of a collection (one tune a line), named after its title, "
     "and print their paths in order. Existing files are never overwritten.",
     SetUpSplit},
    {"show",
     "Show what tune files hold: an RE file's identifier, name, code, notes and playing time; a "
     "MIDI file's tracks and channels, with the tune it converts into; another source's tune.",
     SetUpShow},
    {"midi",
     "Write RE files, RTTL sources and MIDI files as Standard MIDI Files beside them (song.re "
     "gives song.mid), for a sequencer to edit; only a MIDI file that Tunewright wrote is "
     "replaced.",
     SetUpMidi},
    {"export",
     "Write tunes of any format in another, by --to: wav, flac, ogg (where audio is built), mid, "
     "rtttl, ...; beside their sources under the format's extension (song.re gives song.rtttl), "
     "or to --out. A file in the way that Tunewright cannot tell it wrote is never replaced.",
     SetUpExport},
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
    {"render",
     "Render RTTL sources, RE files and MIDI files as audio files beside them (song.txt gives "
     "song.wav); sources are read in memory and no RE file is written.",
     SetUpRender},
#endif
};

// "convert, stamp or --help", from the commands that exist.
std::string CommandChoice() {
    std::string choice;
    for (const Command& command : kCommands) {
        choice.append(command.name).append(", ");
    }
    return choice.replace(choice.size() - 2, 2, " or --help");
}

// The program and its commands, each with its runner.
struct Parser {
    CLI::App app{
        "Converts RTTL, MIDI, iMelody and OTT ringtones into RE files, renumbers RE files "
        "and writes tunes in other formats.",
        std::string(kProgramName)};
    bool version = false;
    std::vector<std::pair<CLI::App*, CommandRunner>> commands;
    std::vector<std::string> arguments;  // as given, for the messages

    Parser() {
        // Before the commands are added: they take the program's formatter.
        app.formatter(std::make_shared<HelpFormatter>(HelpWidth()));
        app.get_formatter()->label("SUBCOMMAND", "COMMAND");
        app.get_formatter()->label("Positionals", "Arguments");
        // Paths such as /tmp/song.txt are files on Windows too, not options.
        app.allow_windows_style_options(false);
        app.failure_message(
            [this](const CLI::App*, const CLI::Error& error) { return Usage(WhatIsWrong(error)); });
        const char* const kVersionHelp = "Show the program's version and exit";
        app.add_flag("--version", version, kVersionHelp);
        for (const Command& command : kCommands) {
            CLI::App* sub = app.add_subcommand(command.name, command.description);
            sub->group("Commands");
            sub->add_flag("--version", version, kVersionHelp);
            commands.emplace_back(sub, command.setUp(*sub));
        }
    }

    // Parses the command line; answers the runner of the command it names, or null.
    CommandRunner* Parse(int argc, char** argv) {
        arguments.assign(argv + 1, argv + argc);
        app.parse(argc, argv);
        for (auto& [sub, run] : commands) {
            if (sub->parsed()) {
                CheckValueOptions(*sub);
                return &run;
            }
        }
        return nullptr;
    }

    // The command named so far, or null.
    [[nodiscard]] const CLI::App* ChosenCommand() const {
        for (const auto& command : commands) {
            if (command.first->parsed()) {
                return command.first;
            }
        }
        return nullptr;
    }

    // A mistake that the parser found, in the program's words: from what was parsed, never
    // from the parser's own message, except for the checks whose words are ours.
    std::string WhatIsWrong(const CLI::Error& error) {
        const CLI::App* chosen = ChosenCommand();
        try {
            if (chosen != nullptr) {
                CheckValueOptions(*chosen);
            }
            if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
                CheckLeftOver(chosen);
            }
            if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr && chosen != nullptr) {
                CheckExcluded(*chosen);
            }
            if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
                CheckFlagValues(chosen != nullptr ? *chosen : app);
            }
        } catch (const UsageError& usage) {
            return usage.what();
        }
        // The value checks (cli.h) say what is wrong after the option's name, which CLI11 puts
        // before them with a colon: "--rate must be between 8000 and 96000".
        std::string what = error.what();
        if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr &&
            what.starts_with("--")) {
            if (const std::size_t colon = what.find(": "); colon != std::string::npos) {
                what.replace(colon, 2, " ");
            }
        }
        return what;
    }

    // A flag given a value that is not one of a switch, as "--json=x".
    void CheckFlagValues(const CLI::App& command) const {
        for (const CLI::Option* option : command.get_options()) {
            if (option->get_expected_max() != 0 || option->get_lnames().empty()) {
                continue;
            }
            const std::string given = "--" + option->get_lnames().front() + "=";
            for (const std::string& argument : arguments) {
                if (argument.starts_with(given)) {
                    throw UsageError(option->get_name() + " takes no value ('" + argument + "')");
                }
            }
        }
    }

    // Two options given together that cannot go together.
    static void CheckExcluded(const CLI::App& command) {
        for (const CLI::Option* option : command.get_options()) {
            if (option->count() == 0) {
                continue;
            }
            for (const CLI::Option* other : option->get_excludes()) {
                if (other->count() > 0) {
                    throw UsageError(option->get_name() + " cannot go with " + other->get_name());
                }
            }
        }
    }

    // What the parser left over: an unknown command or option, or a word too many.
    void CheckLeftOver(const CLI::App* chosen) const {
        for (const CLI::App* where : {&app, chosen}) {
            if (where == nullptr || where->remaining().empty()) {
                continue;
            }
            const std::string first = where->remaining().front();
            if (!first.empty() && first.front() == '-') {
                throw UsageError("unknown option '" + first + "'");
            }
            if (where == &app) {
                throw UsageError("unknown command '" + first + "'; use " + CommandChoice());
            }
            throw UsageError("unexpected argument '" + first + "'");
        }
    }

    static std::string Usage(std::string_view what) {
        return std::string(kProgramName) + ": " +
               tunewright::Escape(what, tunewright::EscapePolicy::kTerminalLine) + "\nTry '" +
               std::string(kProgramName) + " --help'.\n";
    }
};

int ShowVersion() {
    TrackedOutput out(stdout);
    out.WriteLine(std::string(kProgramName) + " " + TUNEWRIGHT_VERSION_TEXT);
    const int error = out.Finish();
    return error != 0 ? ReportOutputError("standard output", error) : kAllDone;
}

// Everything after the first "--" is a name, whatever it looks like. CLI11 2.1.2 hands the
// words after a command's "--" back to the program once the command has a file, where they would
// be taken for commands and options, so they never reach the parser.
std::vector<std::string> TakeNamesAfterSeparator(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            std::vector<std::string> names(argv + i + 1, argv + argc);
            argc = i;
            return names;
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: a signal ends the program only after the file layer's clean-up.
    tunewright::InstallInterruptCleanup();
#ifdef _WIN32
    Utf8Arguments utf8Arguments;
    argc = utf8Arguments.Count();
    argv = utf8Arguments.Values();
    const Utf8Console console;
#endif
    Parser parser;
    std::vector<std::string> names = TakeNamesAfterSeparator(argc, argv);
    try {
        CommandRunner* runner = parser.Parse(argc, argv);
        if (parser.version) {
            return ShowVersion();
        }
        if (runner == nullptr) {
            throw UsageError("no command given; use " + CommandChoice());
        }
        return (*runner)(std::move(names));
    } catch (const CLI::Success& success) {
        return parser.app.exit(success);
    } catch (const CLI::ParseError& error) {
        std::fflush(stdout);
        parser.app.exit(error);
        return kUsageError;
    } catch (const UsageError& error) {
        std::fflush(stdout);
        std::fputs(Parser::Usage(error.what()).c_str(), stderr);
        return kUsageError;
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
}
