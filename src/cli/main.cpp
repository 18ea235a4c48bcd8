// tunewright-cli: the window's commands for shells and scripts. Each command lives in its own
// file; this one parses the command line, says what is wrong with it in plain words and runs the
// command that was asked for.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#ifdef _WIN32
#include "cli/windows_console.h"
#endif

namespace {

using namespace tunewright::cli;

// Every command of the program; a new one is one line here and its set-up function.
const Command kCommands[] = {
    {"convert",
     "Convert RTTL files and MIDI files into RE files beside them (song.txt gives song.re).",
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
     "Show what RE files hold: identifier, name, code, notes and playing time; and MIDI files' "
     "tracks and channels, with the tune each converts into.",
     SetUpShow},
    {"midi",
     "Write RE files, RTTL sources and MIDI files as Standard MIDI Files beside them (song.re "
     "gives song.mid), for a sequencer to edit; only a MIDI file that Tunewright wrote is "
     "replaced.",
     SetUpMidi},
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
    choice.replace(choice.size() - 2, 2, " or --help");
    return choice;
}

int ReportUsageError(std::string_view what) {
    ReportError(what);
    std::fprintf(stderr, "Try '%.*s --help'.\n", static_cast<int>(kProgramName.size()),
                 kProgramName.data());
    return kUsageError;
}

// The parser's own words for what is wrong, said as the program says it.
std::string PlainWords(const CLI::ParseError& error) {
    const std::string message = error.what();
    if (error.get_name() == "ArgumentMismatch") {
        const std::size_t colon = message.find(':');
        if (colon != std::string::npos && message.find("missing", colon) != std::string::npos) {
            return message.substr(0, colon) + " needs a value";
        }
        if (colon != std::string::npos && message.find("At Most", colon) != std::string::npos) {
            return message.substr(0, colon) + " can be given only once";
        }
    }
    return message;
}

// What the parser left over: an unknown command or option.
void CheckLeftOver(const CLI::App& app, const CLI::App* command) {
    for (const CLI::App* where : {&app, command}) {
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

int ShowVersion() {
    std::printf("%.*s %s\n", static_cast<int>(kProgramName.size()), kProgramName.data(),
                TUNEWRIGHT_VERSION_TEXT);
    if (const int error = FinishStandardOutput(); error != 0) {
        ReportError(std::string("cannot write standard output: ") + std::strerror(error));
        return kStoppedByFault;
    }
    return kAllDone;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    Utf8Arguments utf8Arguments;
    argc = utf8Arguments.Count();
    argv = utf8Arguments.Values();
    const Utf8Console console;
#endif
    CLI::App app{"Converts RTTL ringtones into RE files and renumbers RE files.",
                 std::string(kProgramName)};
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    // Paths such as /tmp/song.txt are files on Windows too, not options.
    app.allow_windows_style_options(false);
    // Unknown words are named by CheckLeftOver, in the program's own terms.
    app.allow_extras();
    bool version = false;
    const char* const kVersionHelp = "Show the program's version and exit";
    app.add_flag("--version", version, kVersionHelp);

    std::vector<std::pair<CLI::App*, CommandRunner>> commands;
    for (const Command& command : kCommands) {
        CLI::App* sub = app.add_subcommand(command.name, command.description);
        sub->group("Commands");
        sub->allow_extras();
        sub->add_flag("--version", version, kVersionHelp);
        commands.emplace_back(sub, command.setUp(*sub));
    }

    // Everything after the first "--" is a name, whatever it looks like; the parser would hand
    // such names back to the program instead of to the command once a file has been named.
    std::vector<std::string> afterSeparator;
    int parsedCount = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            afterSeparator.assign(argv + i + 1, argv + argc);
            parsedCount = i;
            break;
        }
    }

    CLI::App* chosen = nullptr;
    CommandRunner* runner = nullptr;
    try {
        app.parse(parsedCount, argv);
        for (auto& [sub, run] : commands) {
            if (sub->parsed()) {
                chosen = sub;
                runner = &run;
            }
        }
        CheckLeftOver(app, chosen);
        if (version) {
            return ShowVersion();
        }
        if (runner == nullptr) {
            throw UsageError("no command given; use " + CommandChoice());
        }
        return (*runner)(std::move(afterSeparator));
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        return ReportUsageError(PlainWords(error));
    } catch (const UsageError& error) {
        return ReportUsageError(error.what());
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
}
