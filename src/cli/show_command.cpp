#include "cli/show_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "batch/tune_file.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "common/errors.h"
#include "common/text_escaping.h"
#include "re/re_reader.h"
#include "rttl/rttl_writer.h"

namespace tunewright::cli {

namespace {

std::string_view CodeText(const Tune& tune) {
    return {reinterpret_cast<const char*>(tune.code.data()), tune.code.size()};
}

// NAME: id 100, "Entertainer" (code ENTE), 57 notes, 14.3 s
std::string SummaryLine(const std::string& path, std::int32_t id, const Tune& tune,
                        std::span<const NoteEntry> entries) {
    const std::uint64_t tenths = (PlayingTimeMs(entries) + 50) / 100;
    return Escape(path, EscapePolicy::kTerminalLine) + ": id " + std::to_string(id) + ", \"" +
           Escape(tune.name, EscapePolicy::kQuotedName) + "\" (code " +
           Escape(CodeText(tune), EscapePolicy::kQuotedName) + "), " +
           std::to_string(entries.size()) + " notes, " + std::to_string(tenths / 10) + "." +
           std::to_string(tenths % 10) + " s\n";
}

// A tune's bytes as a JSON string: each byte is the character of that number (U+0000 to
// U+00FF), as the name and the code are bytes, not text.
std::string CharactersOfBytes(std::string_view bytes) {
    std::string utf8;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// `bytes` as UTF-8 text, with what is not valid UTF-8 replaced by U+FFFD, as the JSON library
// replaces it.
std::string ValidUtf8(std::string_view bytes) {
    const std::string quoted =
        nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

// One line of JSON. The keys keep their order; the output is ASCII, every other character an
// escape. A file name that is not valid UTF-8 (a Latin-1 name, say) is written with U+FFFD in
// place of the bytes that are not, and "file_bytes" holds the name's bytes so that a script can
// open the file.
std::string JsonLine(const std::string& path, std::int32_t id, const Tune& tune,
                     std::span<const NoteEntry> entries) {
    nlohmann::ordered_json line;
    line["file"] = ValidUtf8(path);
    if (line["file"].get_ref<const std::string&>() != path) {
        line["file_bytes"] = std::vector<std::uint8_t>(path.begin(), path.end());
    }
    line["id"] = id;
    line["name"] = CharactersOfBytes(tune.name);
    line["code"] = CharactersOfBytes(CodeText(tune));
    line["notes"] = entries.size();
    line["duration_ms"] = PlayingTimeMs(entries);
    auto& pairs = line["entries"] = nlohmann::ordered_json::array();
    for (const NoteEntry& entry : entries) {
        pairs.push_back({entry.pitch, entry.duration});
    }
    return line.dump(-1, ' ', true) + "\n";
}

class ShowRun {
public:
    explicit ShowRun(const ShowOptions& options) : options_(options) {}

    int Run() {
        for (const std::string& path : options_.files) {
            try {
                ShowFile(path);
            } catch (const std::bad_alloc&) {
                // Said with the file it happened on, as any other fault.
                faulted_ = true;
                ReportError(Shown(path) + ": " + std::strerror(ENOMEM));
            } catch (const std::exception& error) {
                // Nothing is written, so a file that cannot be read stops nothing else.
                faulted_ = true;
                ReportError(error.what());
            }
            if (out_.Failed()) {
                break;
            }
        }
        if (const int error = out_.Finish(); error != 0) {
            return ReportOutputError("standard output", error);
        }
        return faulted_ ? kStoppedByFault : anyFailed_ ? kSomeFailed : kAllDone;
    }

private:
    void ShowFile(const std::string& path) {
        std::vector<std::uint8_t> bytes;
        std::int32_t id = 0;
        ReadFailure failure;
        ReFileDetails details;
        if (!ReadReFileBytes(path, bytes, failure) ||
            !ReadReFile(bytes, tune_, id, failure, details)) {
            anyFailed_ = true;
            Warn(Shown(path) + ": " + Describe(failure));
            return;
        }
        const std::span<const NoteEntry> entries = StreamEntries(tune_, details);
        if (options_.rtttl) {
            const RttlLine line = WriteRttl(tune_, details.pauseAdded);
            out_.Write(line.text);
            ReportInexact(path, line, details);
        } else if (options_.json) {
            out_.Write(JsonLine(path, id, tune_, entries));
        } else {
            out_.Write(SummaryLine(path, id, tune_, entries));
        }
    }

    // Says on standard error what converting the printed tune would not give back.
    void ReportInexact(const std::string& path, const RttlLine& line,
                       const ReFileDetails& details) {
        if (line.differingEntries != 0) {
            anyFailed_ = true;
            Warn(Shown(path) +
                 ": no single tempo and default duration give every entry; the tune " +
                 "printed is the closest, and " + std::to_string(line.differingEntries) +
                 (line.differingEntries == 1 ? " entry differs" : " entries differ"));
        }
        if (line.differingEntries == 0) {
            ReportNonStandard(path, line);
        }
        if (line.titleDiffers) {
            anyFailed_ = true;
            Warn(Shown(path) +
                 ": no title gives this name and code; the title printed is the closest");
        }
        if (!details.marksAsWritten) {
            anyFailed_ = true;
            Warn(Shown(path) + ": the marks are not where a converter puts them (" +
                 Describe(details.unexpectedMark) + "); converting the tune puts them there");
        }
    }

    // Says on standard error which header value some players may not read. The bytes are
    // still exact, so the file counts as shown.
    void ReportNonStandard(const std::string& path, const RttlLine& line) {
        if (!line.standardDurations) {
            Warn(Shown(path) + ": no tempo gives every entry with the durations 1, 2, 4, 8, " +
                 "16 and 32 alone; the default printed, d=" + std::to_string(line.defaultDuration) +
                 ", is none of them");
        }
        if (!line.standardTempo) {
            Warn(Shown(path) + ": no standard tempo gives every entry; the tempo printed, b=" +
                 std::to_string(line.tempo) + ", is not one of the 32 standard ones");
        }
    }

    static std::string Shown(const std::string& path) {
        return Escape(path, EscapePolicy::kTerminalLine);
    }

    // Standard error, after what standard output already holds, so that a terminal shows the
    // two in order.
    void Warn(const std::string& message) {
        out_.Flush();
        std::fprintf(stderr, "%s\n", message.c_str());
    }

    const ShowOptions& options_;
    Tune tune_;
    TrackedOutput out_{stdout};
    bool anyFailed_ = false;
    bool faulted_ = false;
};

}  // namespace

CommandRunner SetUpShow(CLI::App& show) {
    auto options = std::make_shared<ShowOptions>();
    CLI::Option* json = show.add_flag(
        "--json", options->json, "One JSON object per file, every entry a [pitch, duration] pair");
    show.add_flag("--rtttl", options->rtttl,
                  "Each file back as one line of RTTL that converts into the same bytes")
        ->excludes(json);
    show.add_option("files", options->files, "RE files to show, in order")->type_name("FILE");
    return [options](std::vector<std::string> afterSeparator) {
        for (std::string& path : afterSeparator) {
            options->files.push_back(std::move(path));
        }
        if (options->files.empty()) {
            throw UsageError("show needs at least one file");
        }
        return RunShow(*options);
    };
}

int RunShow(const ShowOptions& options) {
    return ShowRun(options).Run();
}

}  // namespace tunewright::cli
