// Where the batch commands report: the window's log pane or the terminal.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/errors.h"
#include "common/read_failure.h"

namespace tunewright {

class BatchLog {
public:
    virtual ~BatchLog() = default;

    virtual void Clear() = 0;
    virtual void AddLine(std::string_view line) = 0;

    // Called right after the " -> Convertion FAILED" line of the file at `path` (the path as the
    // batch gave it), with the reason.
    virtual void ConversionFailed(std::string_view path, const ReadFailure& failure) {
        static_cast<void>(path);
        static_cast<void>(failure);
    }

    // Called right after the " -> Converted OK" line of the file at `path`, with the identifier
    // its RE file was written with.
    virtual void Converted(std::string_view path, std::int32_t id) {
        static_cast<void>(path);
        static_cast<void>(id);
    }

    // Called right after the " -> OK" line of the file at `path`, with the identifier the file
    // held before and the one it holds now.
    virtual void Stamped(std::string_view path, std::int32_t previousId, std::int32_t id) {
        static_cast<void>(path);
        static_cast<void>(previousId);
        static_cast<void>(id);
    }

    // Called when `error` stops the file at `path`: a fault of the file system, or a file the
    // command must not touch. Answers true to go on with the next path, the file then having no
    // line and using no identifier; false, as by default, stops the batch with the error.
    virtual bool GoOnAfter(std::string_view path, const Error& error) {
        static_cast<void>(path);
        static_cast<void>(error);
        return false;
    }
};

}  // namespace tunewright
