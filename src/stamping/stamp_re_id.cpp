#include "stamping/stamp_re_id.h"

#include <array>

#include "common/file.h"

namespace tunewright {

void StampReId(const std::string& path, std::int32_t currentId) {
    const auto id = static_cast<std::uint32_t>(currentId);
    const std::array<std::uint8_t, 4> identifier = {
        static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
        static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    // One open file for everything: the name is never looked up twice.
    FileInPlace file(path);
    file.WriteStart(identifier);
    file.Close();
}

}  // namespace tunewright
