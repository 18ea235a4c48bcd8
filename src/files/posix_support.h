// What several of the POSIX file layer's files share: flags, the system's reasons, what a file
// is, the link rule and the opening of regular files under it. Private to src/files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/folder.h"

namespace tunewright {

constexpr int kNoHandle = -1;
// No blocking open (a FIFO with no writer would otherwise wait forever), no terminal taken over,
// nothing inherited by other programs.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// A folder is opened only to reach the files in it: it needs no right to list it, and opening
// it has no effect of its own.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

const char* SystemReason(int error);

inline constexpr std::string_view kSwapped = "the name was given to another file meanwhile";

FileIdentity IdentityOf(const struct stat& status);

// What a file of type `mode` is, as a message says it, or nullptr for a type without a name.
const char* KindOf(mode_t mode);

// Why something that is not a regular file is refused, saying what it is.
std::string NotRegularReason(mode_t mode);

// Whether an open file can be opened again through the system's own link to it
// (/proc/self/fd/N), which a chroot or a container may lack.
bool OpenFilesCanBeReopened();

inline constexpr std::string_view kNoReopening =
    "a symbolic link is followed only where /proc lets the file it leads to be opened once it "
    "has been checked";

// Opens, with `flags`, the file that the descriptor `held` holds: that very file, whatever its
// names lead to by now.
int Reopen(int held, int flags);

// Follows the symbolic link `name` of `folder` to the file it leads to, held with O_PATH: that
// opens nothing for reading or writing, so no device's driver acts and no FIFO waits. Answers
// the descriptor, with the file's status in `status`, once the link rule lets it through and
// the file it judged is the one held; kNoHandle, with errno, for a link to nothing (ENOENT) or a
// loop (ELOOP).
int FollowLink(const Folder& folder, const std::string& name, std::string_view action,
               const std::string& path, struct stat& status);

// Opens the regular file that `name` in `folder` leads to for `access`, under the link rule,
// and answers the descriptor, with the file's status in `status`. A name that is not a link
// takes one open, which follows no link and never blocks, and its fstat, which refuses anything
// but a regular file: other users can make neither device nodes nor (with protected hard links)
// links to them, and a FIFO of theirs is refused unread. A link is followed to a file held with
// O_PATH, checked there, and only a regular file is then opened, through that very descriptor.
// With `readOnly`, a file that refuses `access` (EACCES) is opened for reading instead, and
// `*readOnly` says so.
int OpenRegularFile(const Folder& folder, const std::string& name, int access,
                    std::string_view action, const std::string& path, struct stat& status,
                    bool* readOnly = nullptr);

void WriteAll(int handle, const std::string& path, std::span<const std::uint8_t> bytes,
              off_t offset);

}  // namespace tunewright
