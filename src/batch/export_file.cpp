/*
 * Writes a tune in another format through one row of the formats table. For a file, the source is
 * read into a tune, whatever stands at the output path is judged, the bytes or rendered audio go
 * into a prepared file, and only then is that committed, so a refusal or a failed read leaves the
 * old file alone. The stream variant shares the reading and writing steps but has no file to judge
 * or commit. What a non-audio writer could not carry is copied into the caller's report.
 */
#include "batch/export_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "common/paths.h"
#include "sound/audio_export.h"
#include "tune/tune.h"

namespace tunewright {

namespace {

// "the MIDI file", "the audio file", "the RTTL file": how a reason names the file written.
std::string KindOf(const FormatRow& row) {
    return row.audio ? "the audio file" : "the " + std::string(row.description) + " file";
}

ReEntries EntriesFor(const FormatRow& row) {
    // Audio plays what an RE file holds; every other writer gives the same RE file back.
    return row.audio ? ReEntries::kHeard : ReEntries::kForWriting;
}

// The warnings are moved into `report`, so callers take only the bytes from the returned value.
FormatBytes Written(const FormatRow& row, const Tune& tune, const MidiReading& midi,
                    ExportReport& report) {
    FormatBytes written = row.write(tune, midi.found.pauseAdded);
    report.differingEntries = written.differingEntries;
    report.inexact = written.inexact;
    report.warnings = std::move(written.warnings);
    return written;
}

// `song.mid -> convert -> song.re -> midi song.re` must not cost the user their own song.mid.
void RequireReplaceable(const FormatRow& row, const OutputFile& output, bool named) {
    // A kNone row is replaced on the user's word alone when the path was named; with a path that
    // was not named, the row still goes through RefusalToReplace.
    if (named && row.replaceable == Replaceable::kNone) {
        return;
    }
    // A row that judges 0 bytes still asks for 1, enough to tell an empty file from one that holds
    // something.
    const std::vector<std::uint8_t> existing =
        output.ExistingStart(std::max<std::size_t>(row.existingBytesJudged, 1));
    if (const std::optional<std::string> refusal = RefusalToReplace(row, existing)) {
        throw ForeignFileError("cannot replace", output.Path(), *refusal);
    }
}

}  // namespace

void RequireReplaceableByExport(const FormatRow& row, const std::string& path) {
    RequireReplaceable(row, OutputFile(path), true);
}

std::string ExportPathFor(std::string_view sourcePath, const FormatRow& row) {
    return WithExtension(sourcePath, row.Extension());
}

bool ExportTuneFile(FolderCache& folders, const std::string& sourcePath,
                    std::shared_ptr<const Folder> outFolder, const std::string& outPath, bool named,
                    const ExportOptions& options, ReadFailure& failure, MidiReading* midi,
                    ExportReport& report, const OnPlaced& placed) {
    const FormatRow& row = *options.to;
    MidiReading ownReading;
    MidiReading& reading = midi != nullptr ? *midi : ownReading;
    try {
        auto tune = std::make_unique<Tune>();
        SourceFile source(*folders.FolderOfFile(sourcePath, "cannot open"), sourcePath);
        // The source's folder is opened first, as its permissions are handed to the output.
        // `outFolder` is empty after the move and must not be used below.
        const OutputFile output(
            outFolder ? std::move(outFolder) : folders.FolderOfFile(outPath, "cannot create"),
            outPath, source.Permissions());
        // Given `output` as well, the read can refuse a source that is the output itself, before
        // anything is written.
        if (!ReadTuneToWrite(source, output, KindOf(row), *tune, failure, &reading,
                             EntriesFor(row))) {
            return false;
        }
        // Judged before anything is prepared, so a refused file costs neither a rendering nor a
        // temporary file.
        RequireReplaceable(row, output, named);
        std::optional<PreparedFile> prepared;
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
        // Audio bypasses Written, so `report` keeps whatever the caller put in it.
        if (row.audio) {
            ToneRenderer renderer(tune->notes.Entries(), options.render);
            prepared.emplace(PrepareAudio(renderer, *row.audio, output));
        }
#endif
        if (!prepared) {
            const FormatBytes written = Written(row, *tune, reading, report);
            // The span only borrows the bytes: `written` has to outlive the call to Prepare.
            const std::span<const std::uint8_t> bytes = written.bytes;
            prepared.emplace(
                output.Prepare([bytes](ReplacementWriter& writer) { writer.WriteAt(0, bytes); }));
        }
        // Only a replaced file has old content to lose in a power cut, so a new name skips the
        // flush. Flushing comes before the hold below, which keeps the slow part out of the step
        // that interrupts wait for.
        if (prepared->ReplacesExisting()) {
            prepared->Flush();
        }
        // In one step as an interrupt sees it: a signal never leaves the file in place without
        // its log line.
        const InterruptCleanupHold hold;
        prepared->Commit();
        if (placed) {
            placed();
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an IoError naming the source, so callers have one kind of
        // fault to handle.
        throw IoError("cannot export", sourcePath, std::strerror(ENOMEM));
    }
}

bool ExportTuneFile(const std::string& sourcePath, const std::string& outPath, bool named,
                    const ExportOptions& options, ReadFailure& failure, MidiReading* midi,
                    ExportReport& report) {
    FolderCache folders;
    return ExportTuneFile(folders, sourcePath, nullptr, outPath, named, options, failure, midi,
                          report);
}

bool ExportTuneToStream(const std::string& sourcePath, const ExportOptions& options,
                        const std::function<void(std::span<const std::uint8_t>)>& sink,
                        const std::string& name, ReadFailure& failure, MidiReading* midi,
                        ExportReport& report) {
    const FormatRow& row = *options.to;
    MidiReading ownReading;
    MidiReading& reading = midi != nullptr ? *midi : ownReading;
    Tune tune;
    // A source that does not fit returns before `sink` has been called, so the stream gets no
    // bytes.
    if (!ReadTuneFile(sourcePath, tune, failure, &reading, EntriesFor(row))) {
        return false;
    }
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
    if (row.audio) {
        ToneRenderer renderer(tune.notes.Entries(), options.render);
        StreamWav(renderer, sink, name);
        return true;
    }
#else
    static_cast<void>(name);
#endif
    sink(Written(row, tune, reading, report).bytes);
    return true;
}

}  // namespace tunewright
