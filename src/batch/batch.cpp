#include "batch/batch.h"

#include <charconv>
#include <system_error>

#include "batch/convert_file.h"
#include "common/errors.h"
#include "common/paths.h"
#include "re/stamp_re_id.h"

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
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        throw InvalidIntegerError(text);
    }
    // from_chars takes a minus sign but not a plus; after a plus a digit must follow.
    if (text[start] == '+' && start + 1 < text.size() && text[start + 1] != '-') {
        ++start;
    }
    const char* const end = text.data() + text.size();
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(text.data() + start, end, value);
    if (error != std::errc() || stop != end) {
        throw InvalidIntegerError(text);
    }
    return value;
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
            log.Converted(path, currentId);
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
        std::int32_t previousId = 0;
        try {
            previousId = StampReId(path, currentId);
        } catch (const Error& error) {
            if (log.GoOnAfter(path, error)) {
                continue;
            }
            throw;
        }
        AddResultLine(log, line, path, kStampedOk);
        log.Stamped(path, previousId, currentId);
        currentId = Next(currentId);
    }
}

}  // namespace tunewright
