// Outputs that the user named, and the devices and FIFOs among them, written straight ahead.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "files/folder.h"

namespace tunewright {

// An existing character device or FIFO named as an output (`--out /dev/null`, a named pipe),
// written straight ahead as a shell's redirection writes it, since it cannot be replaced.
class OutputStream {
public:
    ~OutputStream();

    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

    // Whether this is where standard output goes (`--out /dev/stdout`).
    [[nodiscard]] bool IsStandardOutput() const noexcept;

    // Opens it for writing, waiting as a shell does for a FIFO's reader. It must still be what
    // was looked up.
    void Open();
    void Write(std::span<const std::uint8_t> bytes);
    void Close();

private:
    friend struct NamedOutput;
    OutputStream(std::shared_ptr<const Folder> folder, std::string path, FileIdentity identity,
                 NativeHandle held) noexcept;

    std::shared_ptr<const Folder> folder_;
    std::string path_;
    FileIdentity identity_;
    NativeHandle held_;  // POSIX: the file looked up, held (O_PATH) until it is opened
    NativeHandle handle_;
};

// Where an output that the user named leads (`--out PATH`), a symbolic link followed under the
// link rule: an existing character device or FIFO is a stream, written straight ahead; a free
// name or a regular file is replaced through a temporary file, and a link to a regular file
// replaces the file the link leads to, in that file's own folder. Anything else (a folder, a
// block device, a socket) raises IoError naming the path and what it is.
struct NamedOutput {
    std::unique_ptr<OutputStream> stream;  // set for a device or FIFO
    std::shared_ptr<const Folder> folder;  // otherwise: the file to replace, through its folder
    std::string path;

    // Looks up `path` through `folder`, the folder of `path` opened already.
    static NamedOutput Find(std::shared_ptr<const Folder> folder, const std::string& path);
};

}  // namespace tunewright
