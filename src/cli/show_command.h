// tunewright-cli show: what RE files hold, as a line of text, as JSON, or back as RTTL; and what
// MIDI files hold, their tracks and channels with the tune they convert into.
#pragma once

#include <string>
#include <vector>

#include "cli/midi_options.h"

namespace tunewright::cli {

struct ShowOptions {
    std::vector<std::string> files;
    bool json = false;
    bool rtttl = false;
    MidiOptionsText midi;
};

// Runs the command once parsed; answers the exit code.
int RunShow(const ShowOptions& options);

}  // namespace tunewright::cli
