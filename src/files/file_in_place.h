// Existing files whose first bytes are rewritten in place.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "files/folder.h"

namespace tunewright {

// An existing regular file opened once to have its first bytes rewritten in place. Everything
// after the open goes through the open file, never through its name again, so that swapping the
// name for a link meanwhile cannot turn the write, or a change of permissions, onto another
// file. A read-only file is made writable only for the write, through the same open file, and
// read-only again afterwards on every path out.
class FileInPlace {
public:
    explicit FileInPlace(std::string path);
    ~FileInPlace();

    FileInPlace(const FileInPlace&) = delete;
    FileInPlace& operator=(const FileInPlace&) = delete;

    [[nodiscard]] std::uint64_t Size() const noexcept { return size_; }

    // Reads exactly `bytes.size()` bytes from `offset`; fewer bytes there raise IoError.
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const;

    // Writes `bytes` over the first bytes of the file, extending it if it is shorter.
    void WriteStart(std::span<const std::uint8_t> bytes);

    // Sets back what was changed and closes, reporting a failure; the destructor does the same
    // quietly on error paths.
    void Close();

private:
    void MakeWritable();
    void Restore() noexcept;

    std::string path_;
    std::shared_ptr<const Folder> folder_;
    std::string name_;
    NativeHandle handle_;       // the file as first opened
    NativeHandle writeHandle_;  // the same file opened for writing, when that took a reopen
    std::uint64_t size_ = 0;
    std::uint32_t savedAttributes_ = 0;
    bool writable_ = false;
    bool changed_ = false;
};

}  // namespace tunewright
