// Rendered tunes as audio files, encoded by libsndfile: WAV and FLAC with 16-bit samples, Ogg
// Vorbis. A file is written through a temporary file that replaces the target only when
// complete; standard output gets WAV as it is rendered.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/file.h"
#include "sound/renderer.h"

namespace tunewright {

enum class AudioFormat { kWav, kFlac, kOgg };

// A format as people name it: on the command line and as the extension of its files ("wav"),
// and in a file dialog ("WAV audio").
struct AudioFormatRow {
    AudioFormat format;
    std::string_view name;
    std::string_view description;
};

// Every format an audio file can be written in, in the order offered: the one table that the
// command line and the window take them from.
inline constexpr std::array<AudioFormatRow, 3> kAudioFormats{{
    {AudioFormat::kWav, "wav", "WAV audio"},
    {AudioFormat::kFlac, "flac", "FLAC audio"},
    {AudioFormat::kOgg, "ogg", "Ogg Vorbis audio"},
}};

// "wav", "flac" or "ogg": the format's name on the command line and its file extension.
std::string_view AudioFormatName(AudioFormat format) noexcept;

// The format named `name` ("wav", "flac", "ogg", in any case), or none.
std::optional<AudioFormat> AudioFormatNamed(std::string_view name) noexcept;

// The format that the extension of `path`'s file name names, or none.
std::optional<AudioFormat> AudioFormatOfPath(std::string_view path) noexcept;

// The audio file's path beside a source: the file name's extension replaced by the format's,
// or the format's appended when the name has none.
std::string AudioPathFor(std::string_view sourcePath, AudioFormat format);

// Renders the whole tune, from its first sample, into `output`: the file written, not yet
// flushed nor in place. Faults of the file system and of the encoder raise IoError naming the
// output, and leave the file as it was.
[[nodiscard]] PreparedFile PrepareAudio(ToneRenderer& renderer, AudioFormat format,
                                        const OutputFile& output);

// Renders the whole tune as WAV into `sink`, in order and without going back: for a pipe such
// as standard output. `name` names the stream in errors; what `sink` raises passes through.
void StreamWav(ToneRenderer& renderer,
               const std::function<void(std::span<const std::uint8_t>)>& sink,
               const std::string& name);

}  // namespace tunewright
