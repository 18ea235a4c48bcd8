#include "common/read_failure.h"

namespace tunewright {

std::string Describe(const ReadFailure& failure) {
    if (!failure.offset) {
        return failure.reason;
    }
    std::string text = failure.reason + " at byte " + std::to_string(*failure.offset);
    if (failure.line > 1) {
        text += " (line " + std::to_string(failure.line) + ", column " +
                std::to_string(failure.column) + ")";
    }
    return text;
}

}  // namespace tunewright
