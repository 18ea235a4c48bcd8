/*
 * Checks the frame of an RE file held in memory, then exchanges the big-endian identifier in its
 * head, and words the error for a file that is refused.
 */
#include "re/stamp_re_bytes.h"

#include <algorithm>

#include "re/layout.h"
#include "re/re_frame.h"

namespace tunewright {

namespace {

std::string NotReFileMessage(std::string_view path, std::string_view reason) {
    std::string message(path);
    message.append(": not an RE file: ").append(reason);
    return message;
}

}  // namespace

NotReFileError::NotReFileError(std::string_view path, std::string_view reason)
    : Error(NotReFileMessage(path, reason)), path_(path), reason_(reason) {}

bool StampReBytes(std::span<std::uint8_t> file, std::int32_t currentId, std::int32_t& previousId,
                  ReadFailure& failure) {
    if (!CheckReFrame(file, failure)) {
        return false;
    }
    // This read has to come before the copy below, which overwrites the same four bytes.
    previousId = static_cast<std::int32_t>(ReadBigEndian32(file.subspan(kReIdOffset)));
    const auto id = BigEndian32(static_cast<std::uint32_t>(currentId));
    std::copy(id.begin(), id.end(), file.begin() + kReIdOffset);
    return true;
}

}  // namespace tunewright
