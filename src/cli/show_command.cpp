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

#include "batch/tune_file.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "common/errors.h"
#include "re/re_reader.h"
#include "rttl/rttl_writer.h"

namespace tunewright::cli {

namespace {

std::string HexEscape(std::uint8_t byte, const char* format) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, byte);
    return escaped;
}

// Bytes for a terminal line: printable ASCII as it is, anything else as \xNN.
std::string Printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        text += byte >= 0x20 && byte < 0x7F && byte != '\\' ? std::string(1, c)
                                                            : HexEscape(byte, "\\x%02X");
    }
    return text;
}

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t Utf8SequenceLength(std::string_view bytes) {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

// A JSON string. Bytes outside ASCII are \u00XX escapes of the byte's value, as a tune's name
// is a string of bytes; with `keepUtf8`, well-formed UTF-8 (a path) stays as it is.
std::string JsonString(std::string_view bytes, bool keepUtf8) {
    std::string json = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += bytes[i++];
        } else if (byte >= 0x20 && byte < 0x7F) {
            json += bytes[i++];
        } else if (const std::size_t length = keepUtf8 ? Utf8SequenceLength(bytes.substr(i)) : 0;
                   length != 0) {
            json += bytes.substr(i, length);
            i += length;
        } else {
            json += HexEscape(byte, "\\u%04x");
            ++i;
        }
    }
    return json + '"';
}

std::string_view CodeText(const Tune& tune) {
    return {reinterpret_cast<const char*>(tune.code.data()), tune.code.size()};
}

// NAME: id 100, "Entertainer" (code ENTE), 57 notes, 14.3 s
std::string SummaryLine(const std::string& path, std::int32_t id, const Tune& tune,
                        std::span<const NoteEntry> entries) {
    const std::uint64_t tenths = (PlayingTimeMs(entries) + 50) / 100;
    return Escaped(path) + ": id " + std::to_string(id) + ", \"" + Printable(tune.name) +
           "\" (code " + Printable(CodeText(tune)) + "), " + std::to_string(entries.size()) +
           " notes, " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s\n";
}

std::string JsonLine(const std::string& path, std::int32_t id, const Tune& tune,
                     std::span<const NoteEntry> entries) {
    std::string json = "{\"file\": " + JsonString(path, true) + ", \"id\": " + std::to_string(id) +
                       ", \"name\": " + JsonString(tune.name, false) +
                       ", \"code\": " + JsonString(CodeText(tune), false) +
                       ", \"notes\": " + std::to_string(entries.size()) +
                       ", \"duration_ms\": " + std::to_string(PlayingTimeMs(entries)) +
                       ", \"entries\": [";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        json += (i == 0 ? "[" : ", [") + std::to_string(entries[i].pitch) + ", " +
                std::to_string(entries[i].duration) + "]";
    }
    return json + "]}\n";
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
                ReportError(Escaped(path) + ": " + std::strerror(ENOMEM));
            } catch (const std::exception& error) {
                // Nothing is written, so a file that cannot be read stops nothing else.
                faulted_ = true;
                ReportError(error.what());
            }
            if (outputError_ != 0) {
                break;
            }
        }
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            NoteOutputError();
        }
        if (outputError_ != 0) {
            std::fprintf(stderr, "tunewright-cli: cannot write standard output: %s\n",
                         std::strerror(outputError_));
            return kStoppedByFault;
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
            !ReadReFile(bytes, *tune_, id, failure, details)) {
            anyFailed_ = true;
            Warn(Escaped(path) + ": " + Describe(failure));
            return;
        }
        const std::span<const NoteEntry> entries = StreamEntries(*tune_, details);
        if (options_.rtttl) {
            const RttlLine line = WriteRttl(*tune_, details.pauseAdded);
            Print(line.text);
            ReportInexact(path, line, details);
        } else if (options_.json) {
            Print(JsonLine(path, id, *tune_, entries));
        } else {
            Print(SummaryLine(path, id, *tune_, entries));
        }
    }

    // Says on standard error what converting the printed tune would not give back.
    void ReportInexact(const std::string& path, const RttlLine& line,
                       const ReFileDetails& details) {
        if (line.differingEntries != 0) {
            anyFailed_ = true;
            Warn(Escaped(path) +
                 ": no single tempo and default duration give every entry; the tune " +
                 "printed is the closest, and " + std::to_string(line.differingEntries) +
                 (line.differingEntries == 1 ? " entry differs" : " entries differ"));
        }
        if (line.differingEntries == 0) {
            ReportNonStandard(path, line);
        }
        if (line.titleDiffers) {
            anyFailed_ = true;
            Warn(Escaped(path) +
                 ": no title gives this name and code; the title printed is the closest");
        }
        if (!details.marksAsWritten) {
            anyFailed_ = true;
            Warn(Escaped(path) + ": the marks are not where a converter puts them (" +
                 Describe(details.unexpectedMark) + "); converting the tune puts them there");
        }
    }

    // Says on standard error which header value some players may not read. The bytes are
    // still exact, so the file counts as shown.
    void ReportNonStandard(const std::string& path, const RttlLine& line) {
        if (!line.standardDurations) {
            Warn(Escaped(path) + ": no tempo gives every entry with the durations 1, 2, 4, 8, " +
                 "16 and 32 alone; the default printed, d=" + std::to_string(line.defaultDuration) +
                 ", is none of them");
        }
        if (!line.standardTempo) {
            Warn(Escaped(path) + ": no standard tempo gives every entry; the tempo printed, b=" +
                 std::to_string(line.tempo) + ", is not one of the 32 standard ones");
        }
    }

    void Print(const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            NoteOutputError();
        }
    }

    // Standard error, after what standard output already holds, so that a terminal shows the
    // two in order.
    void Warn(const std::string& message) {
        if (std::fflush(stdout) != 0) {
            NoteOutputError();
        }
        std::fprintf(stderr, "%s\n", message.c_str());
    }

    void NoteOutputError() {
        if (outputError_ == 0) {
            outputError_ = errno != 0 ? errno : EIO;
        }
    }

    const ShowOptions& options_;
    // A tune holds its full note table: one, off the stack, serves every file.
    std::unique_ptr<Tune> tune_ = std::make_unique<Tune>();
    bool anyFailed_ = false;
    bool faulted_ = false;
    int outputError_ = 0;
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
