// What the file layer does with a handle the same way on every system, each system closing
// and drawing random bits in its own way. Private to src/files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "files/folder.h"

namespace tunewright {

// Closes `handle` unless it is NoNativeHandle(), reporting nothing: for error paths and
// destructors, when nothing was written through it or an error is on its way already.
void CloseQuietly(NativeHandle handle) noexcept;

// Closes `handle`, a failure raising IoError naming `path`.
void CloseChecked(NativeHandle handle, const std::string& path);

// Closes the handle on the way out of an error; the error already on its way wins.
class HandleGuard {
public:
    explicit HandleGuard(NativeHandle handle = NoNativeHandle()) noexcept : handle_(handle) {}
    ~HandleGuard() { Reset(); }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

    [[nodiscard]] NativeHandle Get() const noexcept { return handle_; }

    NativeHandle Release() noexcept { return std::exchange(handle_, NoNativeHandle()); }

    void Reset(NativeHandle handle = NoNativeHandle()) noexcept {
        CloseQuietly(handle_);
        handle_ = handle;
    }

private:
    NativeHandle handle_;
};

// The permissions a new file is created with, made from `sourcePermissions`, those of its
// source: on POSIX the read and write bits, and write for its owner; Windows keeps no such bits
// and takes them as given.
std::uint32_t NewFilePermissions(std::uint32_t sourcePermissions);

// 64 random bits as 16 hexadecimal digits: a name part that another user cannot plant ahead. A
// failure to draw them raises IoError naming `path`, the file the name is for.
std::string RandomToken(const std::string& path);

// A hidden name for a file that is to replace another in the same folder. It is short whatever
// the target's name, and the folder is reached through its handle, so a temporary file fits
// wherever its target does.
inline std::string TemporaryName(const std::string& path) {
    return ".tunewright-" + RandomToken(path) + ".tmp";
}

}  // namespace tunewright
