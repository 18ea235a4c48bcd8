// Folders on POSIX: opened with O_PATH, made with mkdirat and opened through the one above.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "files/file_support.h"
#include "files/folder.h"
#include "files/posix_support.h"
#include "files/system_calls.h"

namespace tunewright {

Folder::Folder(std::string_view path, std::string_view action, std::string_view subject)
    : prefix_(path), handle_(kNoHandle) {
    if (!prefix_.empty() && FileNameStart(prefix_) != prefix_.size()) {
        prefix_ += '/';
    }
    handle_ = sys::Open(prefix_.empty() ? "." : prefix_.c_str(), kFolderFlags);
    if (handle_ < 0) {
        throw IoError(action, subject, SystemReason(errno));
    }
    LearnFileSystem();
}

Folder::Folder(std::string_view path, int handle) : prefix_(path), handle_(handle) {
    if (!prefix_.empty() && FileNameStart(prefix_) != prefix_.size()) {
        prefix_ += '/';
    }
    LearnFileSystem();
}

void Folder::LearnFileSystem() {
    struct stat status {};
    struct statfs fileSystem {};
    if (::fstat(handle_, &status) == 0 && ::fstatfs(handle_, &fileSystem) == 0) {
        volume_ = static_cast<std::uint64_t>(status.st_dev);
        identity_ = IdentityOf(status);
        newFileGroup_ = static_cast<std::uint32_t>((status.st_mode & S_ISGID) != 0 ? status.st_gid
                                                                                   : ::getegid());
        constexpr long kExt4 = 0xEF53;
        constexpr long kXfs = 0x58465342;
        journalsInOrder_ = fileSystem.f_type == kExt4 || fileSystem.f_type == kXfs;
    }
}

std::shared_ptr<const Folder> Folder::Make(std::string_view path) {
    const std::vector<std::size_t> ends = NameEnds(path);
    const auto nameStart = [&](std::size_t index) {
        return FileNameStart(path.substr(0, ends[index]));
    };
    // The deepest folder on the way that exists, opened as the user's path leads to it.
    std::size_t existing = ends.size();
    int handle = kNoHandle;
    for (;;) {
        const std::string part = FirstNames(path, ends, existing);
        handle = sys::Open(part.c_str(), kFolderFlags);
        if (handle >= 0) {
            break;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || existing == 0) {
            throw IoError("cannot open folder", part, SystemReason(errno));
        }
        --existing;
    }
    HandleGuard folder(handle);
    // Each missing folder is made in the one above it, opened already, and opened through it
    // without following a link: a link planted there is never followed to somewhere else.
    for (std::size_t index = existing; index < ends.size(); ++index) {
        const std::string name(path.substr(nameStart(index), ends[index] - nameStart(index)));
        const std::string made(path.substr(0, ends[index]));
        // Made meanwhile by another program, it is as good as made here if it is a folder.
        if (sys::MakeFolderAt(folder.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            throw IoError("cannot create folder", made, SystemReason(errno));
        }
        const int inside = sys::OpenAt(folder.Get(), name.c_str(), kFolderFlags | O_NOFOLLOW);
        if (inside < 0) {
            const int error = errno;
            struct stat status {};
            if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(status.st_mode)) {
                const char* kind = KindOf(status.st_mode);
                throw IoError("cannot create folder", made,
                              std::string("the name is taken by ") +
                                  (kind == nullptr ? "a file that is not a folder" : kind) +
                                  (S_ISLNK(status.st_mode)
                                       ? ", and no link is followed in the folders being made"
                                       : ""));
            }
            throw IoError("cannot create folder", made, SystemReason(error));
        }
        folder.Reset(inside);
    }
    std::shared_ptr<const Folder> made(new Folder(path, folder.Get()));
    folder.Release();
    return made;
}

std::size_t FolderCache::FoldersKept() {
    // A sixteenth of the limit, the rest left to the files being read and written; at least as
    // many as a small limit (64) ever let the batch keep.
    constexpr std::size_t kFewest = 8;
    constexpr std::size_t kMost = 1024;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return kFewest;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return kMost;
    }
    return std::clamp(static_cast<std::size_t>(limit.rlim_cur / 16), kFewest, kMost);
}

Folder::~Folder() {
    // Nothing was written through it: its close has nothing to report.
    ::close(handle_);
}

namespace {

constexpr std::size_t kUncounted = static_cast<std::size_t>(-1);

// The files open now below `limit`, read off /proc/self/fd in a few calls (asking about every
// descriptor up to the limit costs one call each, 20,000 of them at a common limit); kUncounted
// without /proc. A descriptor at or above the limit takes none of the numbers left to open.
std::size_t CountOpenFiles(rlim_t limit) noexcept {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return kUncounted;
    }
    const int own = ::dirfd(folder);
    std::size_t open = 0;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const unsigned long handle = std::strtoul(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && handle < limit &&
            handle != static_cast<unsigned long>(own)) {
            ++open;
        }
    }
    ::closedir(folder);
    return open;
}

}  // namespace

std::size_t OpenFilesToSpare() noexcept {
    rlimit limit{};
    // Beyond this the files open need not be counted: however many they are, most of the limit
    // is left.
    constexpr rlim_t kCounted = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > kCounted) {
        return kPlentyOfFiles;
    }
    std::size_t open = CountOpenFiles(limit.rlim_cur);
    if (open == kUncounted) {
        open = 0;
        for (int handle = 0; handle < static_cast<int>(limit.rlim_cur); ++handle) {
            if (::fcntl(handle, F_GETFD) != -1) {
                ++open;
            }
        }
    }
    return limit.rlim_cur > open ? std::min<std::size_t>(limit.rlim_cur - open, kPlentyOfFiles)
                                 : 0;
}

}  // namespace tunewright
