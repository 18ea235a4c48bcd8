// Folders opened once, and the names of files in them: the file layer reaches every file
// through its folder (see files/file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
    // Learnt once: the limit does not change during a batch, and asking costs a call.
    std::size_t mostKept_ = FoldersKept();
    std::vector<std::pair<std::string, std::shared_ptr<const Folder>>> kept_;
    std::vector<std::pair<std::string, std::shared_ptr<const Folder>>> made_;
    // Every folder opened, by its path, as it was first opened.
    std::unordered_map<std::string, FileIdentity> opened_;
};

// How many more files this process may open now: its limit on open files less the files open,
// at most kPlentyOfFiles (which is also the answer where there is no such limit, or no small one,
// as on Windows). Whatever keeps many files open at once sizes itself from this, so that it
// never runs out of them, whatever the limit.
inline constexpr std::size_t kPlentyOfFiles = 4096;
std::size_t OpenFilesToSpare() noexcept;

}  // namespace tunewright
