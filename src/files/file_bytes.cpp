#include "files/file_bytes.h"

#include "files/file.h"

namespace tunewright {

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    SourceFile source(path);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(source.Size()));
    while (!source.AtEnd()) {
        bytes.push_back(source.ReadByte());
    }
    source.Close();
    return bytes;
}

}  // namespace tunewright
