// The system calls of the POSIX file layer, one thin wrapper each. In a build with
// TUNEWRIGHT_FAULT_INJECTION every wrapper first asks a hook whether to fail with a chosen errno,
// and tells it when the call is done, so tests can make any one call of the layer fail or act
// right after it; other builds compile the hooks away.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#ifdef TUNEWRIGHT_FAULT_INJECTION
#include <functional>
#endif

namespace tunewright::sys {

// The kinds of call a fault can be injected into.
enum class Call {
    kOpen,
    kRead,
    kWrite,
    kSizeQuery,
    kClose,
    kRename,
    kChangeMode,
    kSync,
    kLink,
    kWriteOut
};
inline constexpr int kCallKinds = 10;

#ifdef TUNEWRIGHT_FAULT_INJECTION
// Counts the call and answers the errno it is to fail with, or 0 to let it run.
int InjectedFault(Call call) noexcept;
// Runs the action planned for the call that has just returned, if any.
void CallDone(Call call);

// From now on the `nth` call of kind `call` (counted from 1) fails with `error`, and nothing else.
void FailNthCall(Call call, int nth, int error) noexcept;
// Until the next reset, `action` runs right after the `nth` call of kind `call` has returned,
// as another process could act between two calls of this one.
void AfterNthCall(Call call, int nth, std::function<void()> action);
// Stops failing calls and counts from zero again.
void ResetFaults() noexcept;
// The calls of kind `call` made since the last reset.
int CallCount(Call call) noexcept;

// Until the next reset every write takes at most `bytes` bytes, as the system may when a disk
// is nearly full or a signal arrives.
void LimitWrites(std::size_t bytes) noexcept;
// The bytes a write of `count` bytes takes.
std::size_t WriteLimit(std::size_t count) noexcept;
#else
constexpr int InjectedFault(Call) noexcept {
    return 0;
}
constexpr void CallDone(Call) noexcept {}
constexpr std::size_t WriteLimit(std::size_t count) noexcept {
    return count;
}
#endif

namespace detail {
inline bool Fails(Call call) noexcept {
    const int error = InjectedFault(call);
    if (error != 0) {
        errno = error;
        return true;
    }
    return false;
}

// Answers the call's result after the planned action, with the call's errno kept.
template <typename Result>
Result Done(Call call, Result result) {
    const int error = errno;
    CallDone(call);
    errno = error;
    return result;
}
}  // namespace detail

inline int Open(const char* path, int flags, mode_t mode = 0) noexcept {
    return detail::Fails(Call::kOpen) ? -1 : detail::Done(Call::kOpen, ::open(path, flags, mode));
}

inline int OpenAt(int folder, const char* name, int flags, mode_t mode = 0) noexcept {
    return detail::Fails(Call::kOpen)
               ? -1
               : detail::Done(Call::kOpen, ::openat(folder, name, flags, mode));
}

// Counted with the opens: both make a name in a folder lead to something.
inline int MakeFolderAt(int folder, const char* name, mode_t mode) noexcept {
    return detail::Fails(Call::kOpen) ? -1
                                      : detail::Done(Call::kOpen, ::mkdirat(folder, name, mode));
}

inline ssize_t Read(int handle, void* buffer, size_t count) noexcept {
    return detail::Fails(Call::kRead) ? -1
                                      : detail::Done(Call::kRead, ::read(handle, buffer, count));
}

inline ssize_t ReadAt(int handle, void* buffer, size_t count, off_t offset) noexcept {
    return detail::Fails(Call::kRead)
               ? -1
               : detail::Done(Call::kRead, ::pread(handle, buffer, count, offset));
}

inline ssize_t WriteAt(int handle, const void* bytes, size_t count, off_t offset) noexcept {
    return detail::Fails(Call::kWrite)
               ? -1
               : detail::Done(Call::kWrite, ::pwrite(handle, bytes, WriteLimit(count), offset));
}

inline int Fstat(int handle, struct stat* status) noexcept {
    return detail::Fails(Call::kSizeQuery)
               ? -1
               : detail::Done(Call::kSizeQuery, ::fstat(handle, status));
}

// The status of `name` in `folder`; with AT_SYMLINK_NOFOLLOW in `flags`, of a link itself.
inline int StatAt(int folder, const char* name, struct stat* status, int flags) noexcept {
    return detail::Fails(Call::kSizeQuery)
               ? -1
               : detail::Done(Call::kSizeQuery, ::fstatat(folder, name, status, flags));
}

inline int ChangeMode(int handle, mode_t mode) noexcept {
    return detail::Fails(Call::kChangeMode)
               ? -1
               : detail::Done(Call::kChangeMode, ::fchmod(handle, mode));
}

// Counted with the changes of mode: both give a replacement the permissions it keeps.
inline int ChangeOwner(int handle, uid_t owner, gid_t group) noexcept {
    return detail::Fails(Call::kChangeMode)
               ? -1
               : detail::Done(Call::kChangeMode, ::fchown(handle, owner, group));
}

inline int SyncData(int handle) noexcept {
    return detail::Fails(Call::kSync) ? -1 : detail::Done(Call::kSync, ::fdatasync(handle));
}

// Writes the file's data out to the disk and waits for it, without the metadata nor the disk's
// cache: a later flush of another file of the same journal makes it durable.
inline int WriteOut(int handle) noexcept {
    return detail::Fails(Call::kWriteOut)
               ? -1
               : detail::Done(Call::kWriteOut, ::sync_file_range(handle, 0, 0,
                                                                 SYNC_FILE_RANGE_WAIT_BEFORE |
                                                                     SYNC_FILE_RANGE_WRITE |
                                                                     SYNC_FILE_RANGE_WAIT_AFTER));
}

// Makes everything written to the file system that holds `handle` durable.
inline int SyncFileSystem(int handle) noexcept {
    return detail::Fails(Call::kSync) ? -1 : detail::Done(Call::kSync, ::syncfs(handle));
}

// Whether the system lets this process link an open file by its descriptor alone (AT_EMPTY_PATH):
// since Linux 6.10 for the file's own opener, before that only with CAP_DAC_READ_SEARCH.
inline std::atomic<bool> linkByDescriptorRefused{false};

// Gives the name `name` in `folder` to the file open as `handle`, an unnamed one included,
// without following any name to it: by the descriptor itself where the system allows it, else
// through the system's own link to every open file of the process, which needs /proc and
// walks its names on every call.
inline int LinkOpenFile(int handle, int folder, const char* name) noexcept {
    if (detail::Fails(Call::kLink)) {
        return -1;
    }
    if (!linkByDescriptorRefused.load(std::memory_order_relaxed)) {
        if (::linkat(handle, "", folder, name, AT_EMPTY_PATH) == 0) {
            return detail::Done(Call::kLink, 0);
        }
        // Refused, the call answers ENOENT as if the empty name were looked up; any other error
        // is the link's own.
        if (errno != ENOENT) {
            return detail::Done(Call::kLink, -1);
        }
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
    const int result = ::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW);
    if (result == 0) {
        linkByDescriptorRefused.store(true, std::memory_order_relaxed);
    }
    return detail::Done(Call::kLink, result);
}

// A failed close still releases the descriptor, as the system's close does.
inline int Close(int handle) noexcept {
    if (detail::Fails(Call::kClose)) {
        const int error = errno;
        ::close(handle);
        errno = error;
        return -1;
    }
    return detail::Done(Call::kClose, ::close(handle));
}

inline int RenameAt(int folder, const char* from, const char* to) noexcept {
    return detail::Fails(Call::kRename)
               ? -1
               : detail::Done(Call::kRename, ::renameat(folder, from, folder, to));
}

}  // namespace tunewright::sys
