#include "re/stamp_re_id.h"

#include <algorithm>
#include <array>
#include <span>

#include "common/errors.h"
#include "files/file.h"
#include "re/layout.h"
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

    static_assert(kReIdOffset == 0, "the identifier is written at the start of the file");
    file.WriteStart(BigEndian32(static_cast<std::uint32_t>(currentId)));
    file.Close();
    // The identifier it held, for the log.
    return static_cast<std::int32_t>(ReadBigEndian32(head.subspan(kReIdOffset)));
}

}  // namespace tunewright
