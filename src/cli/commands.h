// The commands of tunewright-cli, each in its own file; main.cpp lists them.
#pragma once

#include "cli/cli.h"

namespace tunewright::cli {

CommandRunner SetUpConvert(CLI::App& command);  // batch_commands.cpp
CommandRunner SetUpStamp(CLI::App& command);    // batch_commands.cpp
CommandRunner SetUpSplit(CLI::App& command);    // split_command.cpp
CommandRunner SetUpShow(CLI::App& command);     // show_command.cpp
CommandRunner SetUpMidi(CLI::App& command);     // midi_command.cpp
CommandRunner SetUpExport(CLI::App& command);   // export_command.cpp
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
CommandRunner SetUpRender(CLI::App& command);  // render_command.cpp
#endif

}  // namespace tunewright::cli
