#include "re/stamp_re_id.h"

#include <algorithm>
#include <array>
#include <span>

#include "common/errors.h"
#include "files/file.h"
#include "re/re_frame.h"

namespace tunewright {

std::int32_t StampReId(const std::string& path, std::int32_t currentId) {
    // One open file for everything: the name is never looked up twice.
    FileInPlace file(path);

    // Only a file with the RE layout's frame is renumbered; any other keeps its bytes. The
    // frame is told by the size and a few bytes at each end, never the whole file.
    const std::uint64_t size = file.Size();
    std::array<std::uint8_t, kReHeadBytes> headBytes{};
    std::array<std::uint8_t, kReTailBytes> tailBytes{};
    const std::span<std::uint8_t> head(headBytes.data(),
                                       std::min<std::uint64_t>(size, kReHeadBytes));
    const std::span<std::uint8_t> tail(tailBytes.data(),
                                       std::min<std::uint64_t>(size, kReTailBytes));
    file.ReadAt(0, head);
    file.ReadAt(size - tail.size(), tail);
    ReadFailure failure;
    if (!CheckReFrame(size, head, tail, failure)) {
        throw NotReFileError(path, failure.reason);
    }

    const auto id = static_cast<std::uint32_t>(currentId);
    const std::array<std::uint8_t, 4> identifier = {
        static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
        static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    file.WriteStart(identifier);
    file.Close();
    // The identifier it held, for the log.
    return static_cast<std::int32_t>(std::uint32_t{head[0]} << 24 | std::uint32_t{head[1]} << 16 |
                                     std::uint32_t{head[2]} << 8 | std::uint32_t{head[3]});
}

}  // namespace tunewright
