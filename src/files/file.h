// The thin file layer: every call to the system is checked, and a failure becomes IoError naming
// the file and the system's reason. POSIX and Win32 implement the same interface.
//
// Files are reached through their folder, opened once: a file is opened, created, named, renamed
// and removed relative to that open folder, never through the folder's path again. Links in the
// middle of a path are followed once, when the folder is opened, as the user's path says; a
// symbolic link as the last part of a path is followed only when it is owned by the user who runs
// the program, by root, or by the owner of the file it leads to. Nothing but a regular file is
// ever read or replaced; what a link leads to is checked, rule and type, on a descriptor that
// opens nothing (O_PATH), and only then opened through that descriptor.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/byte_source.h"

namespace tunewright {

#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// The handle of no open file: INVALID_HANDLE_VALUE on Windows, -1 elsewhere.
inline NativeHandle NoNativeHandle() noexcept {
#ifdef _WIN32
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
    return -1;
#endif
}

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The read and write bits a new file gets when it has no source to take them from; the umask
// takes its share as usual.
inline constexpr std::uint32_t kNewFilePermissions = 0666;

// A folder opened once. Its path as given is kept only to name files in messages.
class Folder {
public:
    // Opens the folder at `path`, the current folder when `path` is empty. A failure raises
    // IoError with `action` and `subject`, the file the folder is opened for, so that the message
    // names what the user asked for ("cannot open sub/song.txt: No such file or directory").
    Folder(std::string_view path, std::string_view action, std::string_view subject);
    ~Folder();

    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder of the file at `path`: "sub/" for "sub/song.txt", the current one for "song.txt".
    static std::shared_ptr<const Folder> OfFile(std::string_view path, std::string_view action);

    // The folder at `path`, made first when it is missing, with every missing folder above it,
    // as mkdir -p makes them (0777 less the umask). The part of `path` that exists is opened as
    // the constructor opens it, links and all; each folder made is made in, and opened through,
    // the one above it, and no link is followed there: a name on the way held by a link, a file
    // or anything but a folder raises IoError naming it ("cannot create folder tunes/a: ...").
    static std::shared_ptr<const Folder> Make(std::string_view path);

    // The folder's path with a separator at its end, or empty for the current folder: a file name
    // appended to it gives the file's path as the user would write it.
    [[nodiscard]] const std::string& Prefix() const noexcept { return prefix_; }
    [[nodiscard]] std::string PathOf(std::string_view name) const {
        return prefix_ + std::string(name);
    }
    [[nodiscard]] NativeHandle Handle() const noexcept { return handle_; }

    // The file system the folder is on, and whether one file's flush there makes every file
    // written out before it durable too (ext4 and XFS journal their metadata in order).
    [[nodiscard]] std::uint64_t Volume() const noexcept { return volume_; }
    // The folder's own identity on its volume, as a file's.
    [[nodiscard]] const FileIdentity& Identity() const noexcept { return identity_; }
    [[nodiscard]] bool JournalsInOrder() const noexcept { return journalsInOrder_; }

    // POSIX: the group a file created here gets (the folder's own when it is set-group-ID), or
    // -1 when that could not be told; a replaced file of another group is given its own back.
    [[nodiscard]] std::uint32_t NewFileGroup() const noexcept { return newFileGroup_; }

private:
#ifndef _WIN32
    // Takes `handle`, the folder at `path` opened already.
    Folder(std::string_view path, NativeHandle handle);
    void LearnFileSystem();
#endif

    std::string prefix_;
    NativeHandle handle_;
    std::uint64_t volume_ = 0;
    FileIdentity identity_;
    bool journalsInOrder_ = false;
    std::uint32_t newFileGroup_ = static_cast<std::uint32_t>(-1);
#ifdef _WIN32
    std::wstring finalPath_;  // where the folder really is, for checking files opened in it

public:
    // Raises IoError unless the open file `handle` lies directly in this folder: Windows opens
    // files by their full path, so a folder swapped for a junction after this one was opened
    // would otherwise lead elsewhere.
    void RequireInside(NativeHandle handle, std::string_view action, const std::string& path) const;
#endif
};

// The file name part of `path`, the name by which it is reached in its folder: "song.txt" for
// "sub/song.txt", and "." (the folder itself) for a path that ends in a separator.
std::string NameInFolder(std::string_view path);

// The folders of one batch, each opened once and used for every file of the batch in it. The
// folders opened last are kept, as many as the limit of open files leaves room for, so a batch
// of files from a few folders opens each of them once. A folder opened again by its path, once
// more folders have come and gone, must be the one opened first: a folder swapped meanwhile for
// a link or another folder is refused, and the file it was opened for with it.
class FolderCache {
public:
    // The open folder for the folder part of `path`; `action` and `path` name the file in a
    // failure to open it.
    std::shared_ptr<const Folder> FolderOfFile(std::string_view path, std::string_view action);

    // The open folder at `folderPath`; `action` and `subject` name the file it is opened for.
    std::shared_ptr<const Folder> FolderAt(std::string_view folderPath, std::string_view action,
                                           std::string_view subject);

    // The folder at `folderPath`, made first when missing as Folder::Make makes it; FolderAt
    // answers it for `folderPath` for as long as the cache lives, however many other folders
    // come and go.
    std::shared_ptr<const Folder> MakeFolderAt(std::string_view folderPath);

    // How many folders are kept open: a share of the open files the system allows the process.
    static std::size_t FoldersKept();

private:
    std::vector<std::pair<std::string, std::shared_ptr<const Folder>>> kept_;
    std::vector<std::pair<std::string, std::shared_ptr<const Folder>>> made_;
    // Every folder opened, by its path, as it was first opened.
    std::unordered_map<std::string, FileIdentity> opened_;
};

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

// The new contents of a file while they are being written: at any offset, for writers that go
// back to patch what they wrote first (an audio file's head holds its length). A failed write
// raises IoError naming the file that is being replaced.
class ReplacementWriter {
public:
    virtual void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

protected:
    ~ReplacementWriter() = default;
};

// How many more files this process may open now: its limit on open files less the files open,
// at most kPlentyOfFiles (which is also the answer where there is no such limit, or no small one,
// as on Windows). Whatever keeps many files open at once sizes itself from this, so that it
// never runs out of them, whatever the limit.
inline constexpr std::size_t kPlentyOfFiles = 4096;
std::size_t OpenFilesToSpare() noexcept;

// The files that renames have just replaced, closed on a thread of its own. The last descriptor
// of a replaced file frees its blocks as it goes, and the file system makes the closer wait for
// that: ext4 truncates the file in its journal, and mounted with discard trims its blocks on the
// disk before the close returns. Held across their renames and closed here, the old files go
// while the batch converts the next ones. Destroyed, it waits until every file it took is
// closed. Windows frees a replaced file itself: there it is never given one.
class ReplacedFiles {
public:
    // At most `mostWaiting` files wait to be closed, each one open file more.
    explicit ReplacedFiles(std::size_t mostWaiting = kMostWaiting) noexcept;
    ~ReplacedFiles();

    static constexpr std::size_t kMostWaiting = 128;

    ReplacedFiles(const ReplacedFiles&) = delete;
    ReplacedFiles& operator=(const ReplacedFiles&) = delete;

    // Closes `handle`, soon; at once when no thread could be started or too many wait.
    void Release(NativeHandle handle) noexcept;

private:
    struct Closer;
    std::unique_ptr<Closer> closer_;
    std::size_t mostWaiting_;
    bool failed_ = false;  // no thread could be started: every file is closed at once
};

// New contents written completely into a temporary file, not yet in the place of the file they
// are for. Until Commit, the target is exactly as it was; dropped without Commit, the temporary
// file goes and nothing is left behind.
class PreparedFile {
public:
    PreparedFile(PreparedFile&& other) noexcept;
    // Discards what this held, then takes `other`'s.
    PreparedFile& operator=(PreparedFile&& other) noexcept;
    ~PreparedFile();

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

    // Whether the contents replace an existing file. They must then reach the disk (Flush, or a
    // flush of the whole file system that holds them) before Commit, so that a power cut leaves
    // the old file or the new one, never an empty one. A new file needs no flush: its source is
    // still there.
    [[nodiscard]] bool ReplacesExisting() const noexcept { return replaces_; }

    // Makes this file's contents durable on its own.
    void Flush();

    // Puts the contents in the target's place, in one step. A failure raises IoError and leaves
    // the target as it was, with no temporary file behind. With `replacedFiles`, the file
    // replaced is freed by it rather than by the rename.
    void Commit(ReplacedFiles* replacedFiles = nullptr);

    // The open temporary file, and the folder it goes into.
    [[nodiscard]] NativeHandle Handle() const noexcept { return handle_; }
    [[nodiscard]] const Folder& In() const noexcept { return *folder_; }

private:
    friend class OutputFile;
    PreparedFile(std::shared_ptr<const Folder> folder, std::string name, std::string path,
                 bool replaces, bool nameTaken);
    void Discard() noexcept;

    std::shared_ptr<const Folder> folder_;
    std::string name_;
    std::string path_;
    bool replaces_;
    bool nameTaken_;  // by the file replaced, or by a link that the new file replaces
    NativeHandle handle_;
    std::string temporaryName_;  // empty while the file has no name (POSIX O_TMPFILE)
    int pendingSlot_ = -1;       // the interrupt clean-up's record of the temporary name
};

// A file about to be given new contents, looked up once when the object is made: the same
// lookup tells whether the name is taken by a regular file, which may be replaced, whether it
// is a given source, and which permissions (attributes on Windows) and owner the new contents
// keep. A free name, or a symbolic link (replaced by the new file, never written through), is
// fine; a name that cannot be looked up raises IoError. Anything else that holds the name (a
// folder, a device, a FIFO, a socket) is never replaced: Replace raises IoError naming it.
class OutputFile {
public:
    // The file at `path`, through its folder opened for this file alone.
    explicit OutputFile(std::string path, std::uint32_t newFilePermissions = kNewFilePermissions);
    // The file at `path` through `folder`, the folder of `path` opened already. A new file gets
    // the read and write bits of `newFilePermissions`, those of its source, less the umask.
    OutputFile(std::shared_ptr<const Folder> folder, std::string path,
               std::uint32_t newFilePermissions = kNewFilePermissions);

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

    [[nodiscard]] bool IsSameFileAs(const SourceFile& source) const noexcept {
        return kind_ == Kind::kRegular && identity_ == source.Identity();
    }

    // Whether a regular file holds the name.
    [[nodiscard]] bool Exists() const noexcept { return kind_ == Kind::kRegular; }

    // Up to `count` first bytes of the regular file that holds the name, read through the file
    // opened once; none when the name is free.
    [[nodiscard]] std::vector<std::uint8_t> ExistingStart(std::size_t count) const;

    // Gives the file the contents `bytes`. They go to a temporary file in the same folder,
    // unnamed where the system allows, that takes the file's place only once completely
    // written, so on any failure the file is exactly as it was and no temporary file remains. An
    // existing file keeps its permission bits (on Windows its attributes) and, for root, its
    // owner and group, and its new contents reach the disk before they replace the old ones. An
    // existing file that is read-only is refused.
    void Replace(std::span<const std::uint8_t> bytes) const;

    // The same, for contents made while they are written: `write` gets the temporary file and
    // may raise any exception, which leaves the file exactly as it was.
    void Replace(const std::function<void(ReplacementWriter&)>& write) const;

    // The first half of Replace: the contents written, not yet flushed nor in place.
    [[nodiscard]] PreparedFile Prepare(const std::function<void(ReplacementWriter&)>& write) const;

private:
    enum class Kind { kFree, kRegular, kLink, kOther };
    void LookUp();

    std::shared_ptr<const Folder> folder_;
    std::string name_;
    std::string path_;
    Kind kind_ = Kind::kFree;
    std::string otherKind_;  // what holds the name when it is not a regular file ("a folder")
    bool readOnly_ = false;
    std::uint32_t newPermissions_;
    std::uint32_t keptAttributes_ = 0;  // POSIX: the permission bits; Windows: the attributes
    std::uint32_t owner_ = 0;
    std::uint32_t group_ = 0;
    FileIdentity identity_;
};

// Makes every prepared file that replaces an existing one durable with as few flushes as the
// system allows: on Linux one flush (syncfs) of each file system that holds them, on Windows one
// per file. A failure raises IoError naming the first of the files on that file system.
void FlushTogether(std::span<PreparedFile* const> files);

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

// Writes `bytes` as the new file `path` through `folder`, the folder of `path` opened already,
// created only if nothing of that name
// exists (O_EXCL, CREATE_NEW), with the read and write bits of `permissions` less the umask:
// answers false, having touched nothing, when something does. A failure after the file was
// created removes it again.
bool CreateNewFile(const Folder& folder, const std::string& path,
                   std::span<const std::uint8_t> bytes,
                   std::uint32_t permissions = kNewFilePermissions);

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

// Interrupts: SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl+C, Ctrl+Break and close)
// end the program after one clean-up: the temporary files being written are removed, the
// permissions of a file being stamped are set back and the kept text (KeptOutput) is written out
// as far as it goes without waiting. Then the process ends as the signal would have ended it.
//
// Called first in main, before any thread starts: the signals are blocked in this thread, and so
// in every thread started after it, and one small thread waits for them and cleans up as ordinary
// code. SIGPIPE is ignored: a write whose reader has gone fails with EPIPE, and the program then
// ends through EndByBrokenPipe. A signal ignored when the program started stays ignored. Called
// again, it changes nothing.
void InstallInterruptCleanup();

// From now on the first interrupt calls `first` with the signal's number instead, on the thread
// that waits for the signals, and only the next one cleans up and ends the program: `first` must
// not wait (the window queues a call to its own thread). An empty function forgets it.
void OnFirstInterrupt(std::function<void(int)> first);

// Held around a step that the clean-up must see wholly before or wholly after: the file layer
// holds it around claiming a temporary name, a rename and a change of permissions, a batch around
// putting a file in place and keeping its log line, so that a batch ended by a signal shows
// exactly the files that it put in place. Nothing that may wait for long (a write to a pipe or a
// terminal) is done under it. The thread that holds it may take it again.
class InterruptCleanupHold {
public:
    InterruptCleanupHold() noexcept;
    ~InterruptCleanupHold();
    InterruptCleanupHold(const InterruptCleanupHold&) = delete;
    InterruptCleanupHold& operator=(const InterruptCleanupHold&) = delete;
};

// Text made but not yet written out that an interrupt must not lose, such as the log lines of
// files already in place; one at a time. Written out by WriteOut, or by the clean-up.
class KeptOutput {
public:
    explicit KeptOutput(NativeHandle handle) noexcept;
    // Forgets what is still kept.
    ~KeptOutput();
    KeptOutput(const KeptOutput&) = delete;
    KeptOutput& operator=(const KeptOutput&) = delete;

    void Keep(std::string_view text);
    [[nodiscard]] std::size_t Size() const;

    // Writes out the first `count` bytes kept, waiting as any write does, but not under the hold:
    // what the system took is forgotten in one step with taking it. A reader gone (EPIPE) ends
    // the program through EndByBrokenPipe. Answers 0, or the system's error (an errno value), and
    // then forgets those bytes: the output is failing.
    int WriteOut(std::size_t count);
};

// Ends the program as a broken pipe does (SIGPIPE's status, 141 in a shell), after the clean-up
// and with nothing printed: for a write to standard output whose reader has gone.
[[noreturn]] void EndByBrokenPipe();

}  // namespace tunewright
