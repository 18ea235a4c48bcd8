// The thin file layer: every call to the system is checked, and a failure becomes IoError naming
// the file and the system's reason. POSIX and Win32 implement the same interface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/byte_source.h"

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
    explicit SourceFile(std::string path);
    ~SourceFile();

    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Closes the file and reports a failed close; the destructor closes quietly on error paths.
    void Close();

    // The file's identity on its volume: device and inode on POSIX, volume serial number and file
    // index on Windows. Two paths with the same identity name one file.
    [[nodiscard]] const FileIdentity& Identity() const noexcept { return identity_; }

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

private:
    void Refill() override;

    std::string path_;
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
// lookup tells whether the path names a given source, whether it may be replaced and which
// permissions (attributes on Windows) the new contents keep. A missing path is fine; one that
// cannot be looked up raises IoError.
class OutputFile {
public:
    explicit OutputFile(std::string path);

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

    [[nodiscard]] bool IsSameFileAs(const SourceFile& source) const noexcept {
        return exists_ && identity_ == source.Identity();
    }

    // Up to `count` first bytes of the file that holds the name, read through the file opened
    // once, which must be the one looked up; none when the name is free.
    [[nodiscard]] std::vector<std::uint8_t> ExistingStart(std::size_t count) const;

    // Gives the file the contents `bytes`. They go to a temporary file beside it, unnamed where
    // the system allows, that takes the file's place only once completely written, so on any
    // failure the file is exactly as it was and no temporary file remains. An existing file keeps
    // its permission bits (on Windows its attributes), and its new contents reach the disk
    // before they replace the old ones, so that a power cut never leaves it empty. An existing
    // file that is read-only is refused.
    void Replace(std::span<const std::uint8_t> bytes) const;

    // The same, for contents made while they are written: `write` gets the temporary file and
    // may raise any exception, which leaves the file exactly as it was.
    void Replace(const std::function<void(ReplacementWriter&)>& write) const;

private:
    std::string path_;
    bool exists_ = false;
    bool readOnly_ = false;
    std::uint32_t keptAttributes_ = 0;  // POSIX: the permission bits; Windows: the attributes
    FileIdentity identity_;
};

// Writes `bytes` as the new file `path`, created only if nothing of that name exists (O_EXCL,
// CREATE_NEW): answers false, having touched nothing, when something does. A failure after the
// file was created removes it again.
bool CreateNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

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
    NativeHandle handle_;       // the file as first opened
    NativeHandle writeHandle_;  // the same file opened for writing, when that took a reopen
    std::uint64_t size_ = 0;
    std::uint32_t savedAttributes_ = 0;
    bool writable_ = false;
    bool changed_ = false;
};

// From now on SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl+C, Ctrl+Break and close)
// remove the temporary file of the RE file being written and set back the permissions of a file
// being stamped before the process ends with the signal's usual status. A signal that is ignored
// stays ignored.
void InstallInterruptCleanup();

}  // namespace tunewright
