// Where the batch commands report: the window's log pane or the terminal.
#pragma once

#include <string_view>

#include "conversion/rttl_reader.h"

namespace tunewright {

class BatchLog {
public:
    virtual ~BatchLog() = default;

    virtual void Clear() = 0;
    virtual void AddLine(std::string_view line) = 0;

    // Called right after the " -> Convertion FAILED" line of `fileName`, with the reason.
    virtual void ConversionFailed(std::string_view fileName, const ReadFailure& failure) {
        static_cast<void>(fileName);
        static_cast<void>(failure);
    }
};

}  // namespace tunewright
