#include "stamping/stamp_re_id.h"

#include <algorithm>
#include <array>
#include <span>

#include "common/file.h"

namespace tunewright {

std::int32_t StampReId(const std::string& path, std::int32_t currentId) {
    const auto id = static_cast<std::uint32_t>(currentId);
    const std::array<std::uint8_t, 4> identifier = {
        static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
        static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    // One open file for everything: the name is never looked up twice.
    FileInPlace file(path);
    // The identifier it held, for the log; a file shorter than four bytes reads as zeros after
    // its bytes.
    std::array<std::uint8_t, 4> previous{};
    file.ReadAt(0, std::span(previous).first(std::min<std::size_t>(file.Size(), 4)));
    file.WriteStart(identifier);
    file.Close();
    return static_cast<std::int32_t>(std::uint32_t{previous[0]} << 24 |
                                     std::uint32_t{previous[1]} << 16 |
                                     std::uint32_t{previous[2]} << 8 | std::uint32_t{previous[3]});
}

}  // namespace tunewright
