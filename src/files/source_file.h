// Sources: existing regular files opened once for reading.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "files/byte_source.h"
#include "files/folder.h"

namespace tunewright {

// An existing regular file opened for reading only; it is never changed, not even its
// attributes. Anything that is not a regular file (a folder, a device, a pipe) is refused by its
// type, unread: through a link, before it is opened, so that another user's link can neither
// block nor act on a device; named directly, by the open that never blocks. Files are read in
// large blocks, so a small file costs one read.
class SourceFile final : public ByteSource {
public:
    // The file at `path`, through its folder opened for this file alone.
    explicit SourceFile(std::string path);
    // The file at `path` through `folder`, the folder of `path` opened already.
    SourceFile(const Folder& folder, std::string path);
    ~SourceFile();

    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Closes the file and reports a failed close; the destructor closes quietly on error paths.
    void Close();

    // The file's identity on its volume: device and inode on POSIX, volume serial number and file
    // index on Windows. Two paths with the same identity name one file.
    [[nodiscard]] const FileIdentity& Identity() const noexcept { return identity_; }

    // The read and write bits of the file (rw-rw-rw- at most), which a file made from it keeps.
    // On Windows, 0444 for a read-only file and 0666 otherwise.
    [[nodiscard]] std::uint32_t Permissions() const noexcept { return permissions_; }

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

    // The next read from the file takes no more than `count` bytes, the ones after it a whole
    // buffer again: a reader that tells a file's kind by its first bytes, and may then refuse it
    // by its size, reads only those.
    void LimitNextRead(std::size_t count) noexcept { nextRead_ = count; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    void Open(const Folder& folder, const std::string& name);
    void Refill() override;
    // The bytes the next read may take, and a whole buffer from then on.
    std::size_t TakeNextReadSize() noexcept {
        return std::min(std::exchange(nextRead_, kBufferSize), kBufferSize);
    }

    std::string path_;
    NativeHandle handle_;
    FileIdentity identity_;
    std::uint32_t permissions_ = kNewFilePermissions;
    std::size_t nextRead_ = kBufferSize;
    std::array<std::uint8_t, kBufferSize> buffer_;
};

}  // namespace tunewright
