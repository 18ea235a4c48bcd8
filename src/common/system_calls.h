// The system calls of the POSIX file layer, one thin wrapper each. In a build with
// TUNEWRIGHT_FAULT_INJECTION every wrapper first asks a hook whether to fail with a chosen errno,
// so tests can make any one call of the layer fail; other builds compile the hook away.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace tunewright::sys {

// The kinds of call a fault can be injected into.
enum class Call { kOpen, kRead, kWrite, kSizeQuery, kClose, kRename };
inline constexpr int kCallKinds = 6;

#ifdef TUNEWRIGHT_FAULT_INJECTION
// Counts the call and answers the errno it is to fail with, or 0 to let it run.
int InjectedFault(Call call) noexcept;

// From now on the `nth` call of kind `call` (counted from 1) fails with `error`, and nothing else.
void FailNthCall(Call call, int nth, int error) noexcept;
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
}  // namespace detail

inline int Open(const char* path, int flags, mode_t mode = 0) noexcept {
    return detail::Fails(Call::kOpen) ? -1 : ::open(path, flags, mode);
}

inline ssize_t Read(int handle, void* buffer, size_t count) noexcept {
    return detail::Fails(Call::kRead) ? -1 : ::read(handle, buffer, count);
}

inline ssize_t WriteAt(int handle, const void* bytes, size_t count, off_t offset) noexcept {
    return detail::Fails(Call::kWrite) ? -1 : ::pwrite(handle, bytes, WriteLimit(count), offset);
}

inline int Fstat(int handle, struct stat* status) noexcept {
    return detail::Fails(Call::kSizeQuery) ? -1 : ::fstat(handle, status);
}

inline int Stat(const char* path, struct stat* status) noexcept {
    return detail::Fails(Call::kSizeQuery) ? -1 : ::stat(path, status);
}

// A failed close still releases the descriptor, as the system's close does.
inline int Close(int handle) noexcept {
    if (detail::Fails(Call::kClose)) {
        const int error = errno;
        ::close(handle);
        errno = error;
        return -1;
    }
    return ::close(handle);
}

inline int Rename(const char* from, const char* to) noexcept {
    return detail::Fails(Call::kRename) ? -1 : std::rename(from, to);
}

}  // namespace tunewright::sys
