/*
 * Reads a file's bytes through SourceFile, either all of them or just the start of the file an
 * output would replace.
 */
#include "files/file_bytes.h"

#include "common/errors.h"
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

std::vector<std::uint8_t> OutputFile::ExistingStart(std::size_t count) const {
    if (!exists_) {
        return {};
    }
    SourceFile existing(path_);
    // The path is opened anew here, so only a matching identity shows it is still the file seen
    // before.
    if (!(existing.Identity() == identity_)) {
        throw IoError("cannot open", path_, "another file took its name meanwhile");
    }
    std::vector<std::uint8_t> bytes;
    // A shorter file gives what it has: 3 bytes for a `count` of 8.
    while (bytes.size() < count && !existing.AtEnd()) {
        bytes.push_back(existing.ReadByte());
    }
    existing.Close();
    return bytes;
}

}  // namespace tunewright
