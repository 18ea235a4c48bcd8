#include "common/read_failure.h"

namespace tunewright {

std::string Describe(const ReadFailure& failure) {
    if (!failure.offset) {
        return failure.reason;
    }
    return failure.reason + " at byte " + std::to_string(*failure.offset);
}

}  // namespace tunewright
