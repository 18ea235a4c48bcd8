// tunewright: the window program. The application object runs the window until it is closed;
// Tune files named on the command line (as a file manager's "Open with" does) are converted once
// the window is open, as if dropped on it, each read as what its content says it is.
#include <CLI/CLI.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_escaping.h"
#include "files/file.h"
#include "window/application.h"
#include "window/core_text.h"
#include "window/interrupts.h"
#include "window/tmain.h"

namespace {

constexpr std::string_view kProgramName = "tunewright";

void ReportUsageError(std::string_view what) {
    const std::string shown = tunewright::Escape(what, tunewright::EscapePolicy::kTerminalLine);
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgramName.data(), shown.c_str(),
                 kProgramName.data());
}

// Reads the command line: --help, --version and the files to convert. Answers the program's exit
// code when it ends here (help, version, a mistake), or nothing when the window is to open.
// Qt is given none of it: Qt takes its own options (-platformpluginpath DIR, -stylesheet FILE,
// ...) from anywhere among its arguments, after "--" too, so that a file named like one of them
// would set it. Qt's settings come from its environment (QT_QPA_PLATFORM, ...).
std::optional<int> ParseCommandLine(int argc, char** argv, std::vector<std::string>& files) {
    // Everything after the first "--" is a name, whatever it looks like.
    std::vector<std::string> afterSeparator;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            afterSeparator.assign(argv + i + 1, argv + argc);
            argc = i;
            break;
        }
    }
    CLI::App app{"Converts RTTL ringtones into RE files and renumbers RE files.",
                 std::string(kProgramName)};
    // Paths such as /tmp/song.txt are files on Windows too, not options.
    app.allow_windows_style_options(false);
    bool version = false;
    app.add_flag("-v,--version", version, "Show the program's version and exit");
    app.add_option("FILE", files,
                   "Tune files (RTTL, MIDI, iMelody, OTT) to convert once the window is open; "
                   "after --, names "
                   "that begin with - too")
        ->type_name("");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ExtrasError&) {
        // Only words that look like options are left over: FILE takes every other one.
        ReportUsageError("unknown option '" + app.remaining().front() + "'");
        return EXIT_FAILURE;
    } catch (const CLI::ParseError& error) {
        ReportUsageError(error.what());
        return EXIT_FAILURE;
    }
    if (version) {
        std::printf("%s %s\n", kProgramName.data(), TUNEWRIGHT_VERSION_TEXT);
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    files.insert(files.end(), afterSeparator.begin(), afterSeparator.end());
    return std::nullopt;
}

// Whether the window can have a display: a platform named in QT_QPA_PLATFORM is taken at its
// word; otherwise an X or Wayland display must be named.
bool HasDisplay() {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: no thread of the program or of Qt takes the signals that end it;
    // the file layer's own thread waits for them (InterruptWatch hands the first one on).
    tunewright::InstallInterruptCleanup();
    std::vector<std::string> names;
    // --help and --version answer without a display: making the application object without one
    // would end the program.
    if (const std::optional<int> ended = ParseCommandLine(argc, argv, names)) {
        return *ended;
    }
    if (!HasDisplay()) {
        std::fputs(
            "tunewright: no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); tunewright-cli converts and renumbers without one\n",
            stderr);
        return EXIT_FAILURE;
    }

    // The program's name only: QApplication keeps both for as long as it lives.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    tunewright::SetUpApplication();
    QStringList files;
    for (const std::string& name : names) {
        files.append(tunewright::FromCoreText(name));
    }

    Tmain main;
    // Ended by a signal, a running batch finishes the file in progress and stops there; the
    // program then ends with 128 + the signal's number. A second signal meanwhile ends it at
    // once, the file layer removing the temporary file being written.
    tunewright::InterruptWatch interrupts;
    QObject::connect(&interrupts, &tunewright::InterruptWatch::Interrupted, &main,
                     [&main](int signal) {
                         main.CancelBatchAndWait();
                         main.SavePlace();
                         QCoreApplication::exit(128 + signal);
                     });
    main.show();
    if (!files.isEmpty()) {
        QMetaObject::invokeMethod(
            &main, [&main, files] { main.ConvertFiles(files); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
