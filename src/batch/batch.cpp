#include "batch/batch.h"

#include <limits>

#include "common/errors.h"
#include "common/paths.h"
#include "conversion/convert_file.h"
#include "stamping/stamp_re_id.h"

namespace tunewright {

namespace {

std::int32_t Next(std::int32_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
}

void AddResultLine(BatchLog& log, std::string& line, std::string_view path,
                   std::string_view outcome) {
    line.assign(LogName(path));
    line.append(outcome);
    log.AddLine(line);
}

}  // namespace

bool PathSpan::Next(std::string& path) {
    if (next_ == paths_.size()) {
        return false;
    }
    path = paths_[next_++];
    return true;
}

std::int32_t ParseFirstId(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        throw InvalidIntegerError(text);
    }
    // Accumulated as a magnitude, so that the smallest value, -2147483648, fits on the way.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 31 : std::uint64_t{std::numeric_limits<std::int32_t>::max()};
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            throw InvalidIntegerError(text);
        }
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (magnitude > limit) {
            throw InvalidIntegerError(text);
        }
    }
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
    return static_cast<std::int32_t>(bits);
}

std::string_view LogName(std::string_view path) {
    return path.substr(FileNameStart(path));
}

void RunConvertBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                     std::int32_t& currentId, std::string_view outputFolder) {
    log.Clear();
    currentId = ParseFirstId(firstIdText);
    std::string path;
    std::string line;
    ReadFailure failure;
    while (batch.Next(path)) {
        bool converted = false;
        try {
            converted = ConvertRttlFile(path, currentId, failure, outputFolder);
        } catch (const Error& error) {
            if (log.GoOnAfter(path, error)) {
                continue;
            }
            throw;
        }
        if (converted) {
            AddResultLine(log, line, path, kConvertedOk);
            currentId = Next(currentId);
        } else {
            AddResultLine(log, line, path, kConvertionFailed);
            log.ConversionFailed(path, failure);
        }
    }
}

void RunStampBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                   std::int32_t& currentId) {
    log.Clear();
    currentId = ParseFirstId(firstIdText);
    std::string path;
    std::string line;
    while (batch.Next(path)) {
        try {
            StampReId(path, currentId);
        } catch (const Error& error) {
            if (log.GoOnAfter(path, error)) {
                continue;
            }
            throw;
        }
        AddResultLine(log, line, path, kStampedOk);
        currentId = Next(currentId);
    }
}

}  // namespace tunewright
