/*
 * Ties each file format to the functions that recognise, read and write it, and picks the format
 * for a given name, path or file content. Small adapters give the readers and writers of the
 * separate formats one common shape, so that a table row can hold them as plain function pointers.
 * The table is built on first use, and the lookups hand out references or pointers into it. The
 * order of its rows matters, both to the functions that fetch a row by position and to probing.
 * The last function judges from a file's existing bytes whether output in a format may take its
 * place.
 */
#include "formats/formats.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <vector>

#include "common/paths.h"
#include "imelody/imelody_reader.h"
#include "imelody/imelody_writer.h"
#include "midi/midi_reader.h"
#include "midi/midi_writer.h"
#include "ott/ott_reader.h"
#include "ott/ott_writer.h"
#include "re/re_frame.h"
#include "re/re_reader.h"
#include "rttl/rttl_reader.h"
#include "rttl/rttl_writer.h"

namespace tunewright {

namespace {

// Larger than any file WriteMidi makes (2,500 entries, each marked): a larger file in the way is
// not one of ours, and no more of it is read.
constexpr std::size_t kLargestOwnMidiFile = 128 * 1024;

// Folds only `text`, and only its ASCII letters, so `lowerCase` must be in lower case already:
// "MID" matches "mid", but never the other way round. The sizes are compared first because
// std::equal is given no end for the second range.
bool SameLetters(std::string_view text, std::string_view lowerCase) noexcept {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a | 0x20) : a) == b;
           });
}

// The rest of `source` in memory, for the readers that take the whole file at once; its size
// was judged against the row's limit before.
std::vector<std::uint8_t> AllOf(ByteSource& source) {
    std::vector<std::uint8_t> bytes;
    source.AppendRest(bytes);
    return bytes;
}

bool ReadRttlRow(ByteSource& source, const ReadOptions& options, Tune& tune, TuneRead&,
                 ReadFailure& failure) {
    // An RTTL source is moved as a MIDI file is, by the --transpose given.
    return ReadRttl(source, tune, failure, RttlOptions{options.midi.transpose});
}

// Turns the writer's findings into warnings. `inexact` covers differing entries and a differing
// title only: an unusual tempo or default duration is warned about, yet every entry is still
// exact.
FormatBytes WriteRttlRow(const Tune& tune, bool pauseAdded) {
    const RttlLine line = WriteRttl(tune, pauseAdded);
    FormatBytes written;
    written.bytes.assign(line.text.begin(), line.text.end());
    written.differingEntries = line.differingEntries;
    written.inexact = line.differingEntries != 0 || line.titleDiffers;
    // Once entries differ, the tune is only the closest one, so the notes on tempo and duration,
    // which both say that every entry is given, would be untrue and are left out.
    if (line.differingEntries != 0) {
        written.warnings.push_back(
            "no single tempo and default duration give every entry; the tune written is the "
            "closest, and " +
            std::to_string(line.differingEntries) +
            (line.differingEntries == 1 ? " entry differs" : " entries differ"));
    } else {
        if (!line.standardDurations) {
            written.warnings.push_back(
                "no tempo gives every entry with the durations 1, 2, 4, 8, 16 and 32 alone; the "
                "default written, d=" +
                std::to_string(line.defaultDuration) + ", is none of them");
        }
        if (!line.standardTempo) {
            written.warnings.push_back(
                "no standard tempo gives every entry; the tempo written, b=" +
                std::to_string(line.tempo) + ", is not one of the 32 standard ones");
        }
    }
    // Outside the branches above, since a title can differ whether or not the entries do.
    if (line.titleDiffers) {
        written.warnings.push_back(
            "no title gives this name and code; the title written is the closest");
    }
    return written;
}

int ProbeRe(std::span<const std::uint8_t> head, std::uint64_t size) noexcept {
    return LooksLikeRe(head, size) ? kClaimed : kNotClaimed;
}

// The options go unused, so a transposition asked for has no effect here. `read` is filled only
// after the reader succeeds; on failure it stays as the caller passed it.
bool ReadReRow(ByteSource& source, const ReadOptions&, Tune& tune, TuneRead& read,
               ReadFailure& failure) {
    const std::vector<std::uint8_t> bytes = AllOf(source);
    std::int32_t id = 0;
    ReFileDetails details;
    if (!ReadReFile(bytes, tune, id, failure, details)) {
        return false;
    }
    read.id = id;
    read.pauseAdded = details.pauseAdded;
    read.marksAsWritten = details.marksAsWritten;
    read.unexpectedMark = details.unexpectedMark;
    return true;
}

int ProbeMidi(std::span<const std::uint8_t> head, std::uint64_t) noexcept {
    return LooksLikeMidi(head) ? kClaimed : kNotClaimed;
}

// Warnings are gathered in a local report and moved to `read` only on success, so a failed read
// leaves none behind.
bool ReadMidiRow(ByteSource& source, const ReadOptions& options, Tune& tune, TuneRead& read,
                 ReadFailure& failure) {
    const std::vector<std::uint8_t> bytes = AllOf(source);
    MidiReport report;
    if (!ReadMidi(bytes, options.midi, tune, report, failure)) {
        return false;
    }
    read.warnings = std::move(report.warnings);
    return true;
}

// Takes no notice of whether a pause was added, and reports no differing entries and no warnings.
FormatBytes WriteMidiRow(const Tune& tune, bool) {
    FormatBytes written;
    written.bytes = WriteMidi(tune);
    return written;
}

int ProbeImelody(std::span<const std::uint8_t> head, std::uint64_t) noexcept {
    return LooksLikeImelody(head) ? kClaimed : kNotClaimed;
}

// The reader is handed `read.warnings` itself, so unlike in ReadMidiRow, a warning it adds before
// failing stays there.
bool ReadImelodyRow(ByteSource& source, const ReadOptions&, Tune& tune, TuneRead& read,
                    ReadFailure& failure) {
    return ReadImelody(source, tune, read.warnings, failure);
}

FormatBytes WriteImelodyRow(const Tune& tune, bool pauseAdded) {
    ImelodyText text = WriteImelody(tune, pauseAdded);
    FormatBytes written;
    written.bytes.assign(text.text.begin(), text.text.end());
    written.differingEntries = text.differingEntries;
    written.inexact = text.differingEntries != 0;
    written.warnings = std::move(text.warnings);
    return written;
}

// A ringing tone is a few bits of a binary command: other binary files may start so too.
int ProbeOtt(std::span<const std::uint8_t> head, std::uint64_t size) noexcept {
    return LooksLikeOtt(head, size) ? kClaimedLoosely : kNotClaimed;
}

bool ReadOttRow(ByteSource& source, const ReadOptions&, Tune& tune, TuneRead& read,
                ReadFailure& failure) {
    return ReadOtt(source, tune, read.warnings, failure);
}

FormatBytes WriteOttRow(const Tune& tune, bool pauseAdded) {
    OttBytes ott = WriteOtt(tune, pauseAdded);
    FormatBytes written;
    written.bytes = std::move(ott.bytes);
    written.differingEntries = ott.differingEntries;
    written.inexact = ott.differingEntries != 0;
    written.warnings = std::move(ott.warnings);
    return written;
}

// Extensions are listed in lower case because SameLetters folds only the extension it is asked
// about. They live at namespace scope, so a view of them held by a row stays good for the whole
// run.
constexpr std::array<std::string_view, 4> kRttlExtensions{"rtttl", "txt", "rttl", "rtx"};
constexpr std::array<std::string_view, 1> kReExtensions{"re"};
constexpr std::array<std::string_view, 2> kMidiExtensions{"mid", "midi"};
constexpr std::array<std::string_view, 1> kImelodyExtensions{"imy"};
constexpr std::array<std::string_view, 1> kOttExtensions{"ott"};
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
constexpr std::array<std::string_view, 1> kWavExtensions{"wav"};
constexpr std::array<std::string_view, 1> kFlacExtensions{"flac"};
constexpr std::array<std::string_view, 1> kOggExtensions{"ogg"};
#endif

// The size limit of a format read piece by piece: no 64-bit file size exceeds it, so no file is
// refused for its length.
constexpr std::uint64_t kStreamed = std::numeric_limits<std::uint64_t>::max();

#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
// Name and description come from kAudioFormats, the list IsAudioName searches, so both agree on
// what an audio format is called. No probe, reader or writer function is set here.
FormatRow AudioRow(AudioFormat format, std::span<const std::string_view> extensions,
                   bool needsSeek) {
    FormatRow row;
    for (const AudioFormatRow& audio : kAudioFormats) {
        if (audio.format == format) {
            row.name = audio.name;
            row.description = audio.description;
        }
    }
    row.aFile = "an audio file";
    row.extensions = extensions;
    row.audio = format;
    row.writerNeedsSeek = needsSeek;
    row.replaceable = Replaceable::kAudio;
    // What IsAudioStart needs at most: "RIFF" in bytes 0 to 3, four bytes it skips, and "WAVE" in
    // bytes 8 to 11.
    row.existingBytesJudged = 12;
    return row;
}
#endif

std::vector<FormatRow> MakeTable() {
    std::vector<FormatRow> rows;
    // RTTL first: it is what a file is when nothing else claims it.
    rows.push_back({"rtttl", "RTTL", "an RTTL file", kRttlExtensions, kStreamed, nullptr,
                    ReadRttlRow, WriteRttlRow, std::nullopt, false, Replaceable::kNone, 1});
    rows.push_back({"re", "RE", "an RE file", kReExtensions, kReMaxFileSize, ProbeRe, ReadReRow,
                    nullptr, std::nullopt, false, Replaceable::kNone, 0});
    // One byte more than our largest file is judged, 131,073 in all, so that a longer file shows
    // itself as too long without being read to its end.
    rows.push_back({"mid", "MIDI", "the MIDI file of a song", kMidiExtensions, kLargestMidiFile,
                    ProbeMidi, ReadMidiRow, WriteMidiRow, std::nullopt, false,
                    Replaceable::kOurMidi, kLargestOwnMidiFile + 1});
    // One byte is enough for a format whose files carry no mark: all there is to learn is whether
    // the existing file is empty.
    rows.push_back({"imy", "iMelody", "an iMelody file", kImelodyExtensions, kLargestImelodyFile,
                    ProbeImelody, ReadImelodyRow, WriteImelodyRow, std::nullopt, false,
                    Replaceable::kNone, 1});
    rows.push_back({"ott", "OTT", "an OTT file", kOttExtensions, kLargestOttFile, ProbeOtt,
                    ReadOttRow, WriteOttRow, std::nullopt, false, Replaceable::kNone, 1});
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
    // WAV goes to a pipe too: its encoder's one step back is rehearsed first (StreamWav).
    rows.push_back(AudioRow(AudioFormat::kWav, kWavExtensions, false));
    // FLAC and Ogg need an output that can seek, which a pipe cannot.
    rows.push_back(AudioRow(AudioFormat::kFlac, kFlacExtensions, true));
    rows.push_back(AudioRow(AudioFormat::kOgg, kOggExtensions, true));
#endif
    return rows;
}

// The rows never move once made, so pointers and references to them stay valid while the program
// runs. Threads that arrive together on first use wait for a single MakeTable.
const std::vector<FormatRow>& Table() noexcept {
    // A few rows, made on first use and only read afterwards.
    static const std::vector<FormatRow> table = MakeTable();
    return table;
}

// "RIFF" alone is not enough, since other kinds of file, AVI among them, start with it too. A head
// too short for a mark simply does not match it.
bool IsAudioStart(std::span<const std::uint8_t> head) noexcept {
    const auto startsWith = [&head](std::string_view text, std::size_t at = 0) {
        return head.size() >= at + text.size() &&
               std::equal(text.begin(), text.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    return (startsWith("RIFF") && startsWith("WAVE", 8)) || startsWith("fLaC") ||
           startsWith("OggS");
}

}  // namespace

std::span<const FormatRow> Formats() noexcept {
    return Table();
}

// This index and the two below must follow the order of the rows in MakeTable. New rows belong
// after these three, as the audio rows do, which not every build has.
const FormatRow& RttlFormat() noexcept {
    return Table()[0];
}

const FormatRow& ReFormat() noexcept {
    return Table()[1];
}

const FormatRow& MidiFormat() noexcept {
    return Table()[2];
}

// Answers null for an unknown name, and also for an audio format in a build without audio files.
const FormatRow* FormatNamed(std::string_view name) noexcept {
    for (const FormatRow& row : Table()) {
        if (SameLetters(name, row.name)) {
            return &row;
        }
    }
    return nullptr;
}

bool WritesAudio() noexcept {
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
    return true;
#else
    return false;
#endif
}

// Searches kAudioFormats rather than the table, so audio names are known even where WritesAudio
// answers false. A caller can thus tell a format this build lacks from a name that means nothing.
bool IsAudioName(std::string_view name) noexcept {
    return std::any_of(kAudioFormats.begin(), kAudioFormats.end(),
                       [name](const AudioFormatRow& row) { return SameLetters(name, row.name); });
}

const FormatRow* FormatOfExtension(std::string_view path) noexcept {
    const std::string_view extension = ExtensionOf(path);
    if (extension.empty()) {
        return nullptr;
    }
    for (const FormatRow& row : Table()) {
        for (const std::string_view listed : row.extensions) {
            if (SameLetters(extension, listed)) {
                return &row;
            }
        }
    }
    return nullptr;
}

// Content decides before the name does: a MIDI file called song.txt is still read as MIDI.
const FormatRow& ProbeFormat(std::span<const std::uint8_t> head, std::uint64_t size,
                             std::string_view path) noexcept {
    const FormatRow* surest = nullptr;
    int best = kNotClaimed;
    for (const FormatRow& row : Table()) {
        // The RTTL row has no probe and can never claim a file; it is reached only through the
        // fallback at the end.
        if (row.probe != nullptr) {
            const int score = row.probe(head.first(std::min(head.size(), kProbeBytes)), size);
            // Strictly greater, so of two equal claims the earlier row wins, and a score of
            // kNotClaimed selects nothing.
            if (score > best) {
                best = score;
                surest = &row;
            }
        }
    }
    if (surest != nullptr) {
        return *surest;
    }
    // Claimed by no content: a damaged RE file named song.re still gets an RE file's reason.
    const FormatRow* named = FormatOfExtension(path);
    // A name whose row has no reader is passed over like an unknown one, so there is always a row
    // to return.
    return named != nullptr && named->Reads() ? *named : RttlFormat();
}

// No value means the file may be replaced; otherwise the text is the reason to refuse. `existing`
// need only be the file's start, as long as the row's existingBytesJudged asks for.
std::optional<std::string> RefusalToReplace(const FormatRow& row,
                                            std::span<const std::uint8_t> existing) {
    // An empty file holds nothing to lose, whatever the format.
    if (existing.empty()) {
        return std::nullopt;
    }
    switch (row.replaceable) {
        case Replaceable::kOurMidi: {
            MidiDescription description;
            ReadFailure failure;
            // The size is tested first, so an overlong file is not parsed at all, and `ours` is
            // looked at only once DescribeMidi has succeeded.
            if (existing.size() <= kLargestOwnMidiFile &&
                DescribeMidi(existing, description, failure) && description.ours) {
                return std::nullopt;
            }
            return LooksLikeMidi(existing) ? "it is a MIDI file that Tunewright did not write"
                                           : "it is not a MIDI file";
        }
        case Replaceable::kAudio:
            if (IsAudioStart(existing)) {
                return std::nullopt;
            }
            return "it is not an audio file (it starts with none of RIFF/WAVE, fLaC and OggS)";
        case Replaceable::kNone:
            break;
    }
    // Reached for formats without a mark. `aFile` brings its own article, giving for instance "it
    // exists, and an OTT file carries no mark".
    return "it exists, and " + std::string(row.aFile) +
           " carries no mark that tells whether Tunewright wrote it";
}

}  // namespace tunewright
