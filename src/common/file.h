// The thin file layer: every call to the system is checked, and a failure becomes IoError naming
// the file and the system's reason. POSIX and Win32 implement the same interface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/byte_source.h"

namespace tunewright {

#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An existing regular file opened for reading only; it is never changed, not even its
// attributes. Anything that is not a regular file (a folder, a device, a pipe) is refused at
// once instead of being read or waited on. Files are read in large blocks, so a small file costs
// one read.
class SourceFile final : public ByteSource {
public:
    // `path` must outlive the object: it is kept for error messages only.
    explicit SourceFile(const std::string& path);
    ~SourceFile();

    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Closes the file and reports a failed close; the destructor closes quietly on error paths.
    void Close();

    // The file's identity on its volume: device and inode on POSIX, volume serial number and file
    // index on Windows. Two paths with the same identity name one file.
    [[nodiscard]] const FileIdentity& Identity() const noexcept { return identity_; }

private:
    void Refill() override;

    const std::string& path_;
    NativeHandle handle_;
    FileIdentity identity_;
    std::array<std::uint8_t, 64 * 1024> buffer_;
};

// The new contents of a file while they are being written: at any offset, for writers that go
// back to patch what they wrote first (an audio file's head holds its length). A failed write
// raises IoError naming the file that is being replaced.
class ReplacementWriter {
public:
    virtual void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

protected:
    ~ReplacementWriter() = default;
};

// A file about to be given new contents, looked up once when the object is made: the same
// lookup tells whether the path names a given source and whether it may be replaced. A missing
// path is fine; one that cannot be looked up raises IoError.
class OutputFile {
public:
    // `path` must outlive the object.
    explicit OutputFile(const std::string& path);

    [[nodiscard]] bool IsSameFileAs(const SourceFile& source) const noexcept {
        return exists_ && identity_ == source.Identity();
    }

    // Gives the file the contents `bytes`. They go to a temporary file beside it that replaces
    // it only once completely written and closed, so on any failure the file is exactly as it
    // was and no temporary file remains. An existing file that is read-only is refused.
    void Replace(std::span<const std::uint8_t> bytes) const;

    // The same, for contents made while they are written: `write` gets the temporary file and
    // may raise any exception, which leaves the file exactly as it was.
    void Replace(const std::function<void(ReplacementWriter&)>& write) const;

private:
    const std::string& path_;
    bool exists_ = false;
    bool readOnly_ = false;
    FileIdentity identity_;
};

inline void ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes) {
    OutputFile(path).Replace(bytes);
}

// Writes `bytes` as the new file `path`, created only if nothing of that name exists (O_EXCL,
// CREATE_NEW): answers false, having touched nothing, when something does. A failure after the
// file was created removes it again.
bool CreateNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes `bytes` over the first bytes of the existing file `path`, extending it if it is
// shorter, and leaves every later byte as it was.
void OverwriteFileStart(const std::string& path, std::span<const std::uint8_t> bytes);

// Clears the read-only attribute of a file for the lifetime of the object and sets the saved
// attributes back when it ends, on every path out. A missing file, or one that is not a regular
// file, is left to the open that follows to report; attributes that cannot be read for any other
// reason raise IoError.
class WritableScope {
public:
    explicit WritableScope(const std::string& path);
    ~WritableScope();

    WritableScope(const WritableScope&) = delete;
    WritableScope& operator=(const WritableScope&) = delete;

private:
    const std::string& path_;
    std::uint32_t savedAttributes_ = 0;
    bool changed_ = false;
};

}  // namespace tunewright
