// Another user's folder as an attacker shapes it, for the tests that swap a name while it is
// being opened (POSIX, as root): in evil/, nobody's links to nobody's own file (file.re) and
// device (out), which the link rule follows, and nobody's links to a root-only device
// (refused-file, refused-out), which it refuses. The device's opens are watched.
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/test_files.h"

namespace tunewright::testing {

class AnotherUsersLinks {
public:
    static constexpr uid_t kNobody = 65534;

    explicit AnotherUsersLinks(const TempDir& dir)
        : file(dir / "evil/file.re"),
          out(dir / "evil/out"),
          refusedFile(dir / "evil/refused-file"),
          refusedOut(dir / "evil/refused-out") {
        std::filesystem::create_directory(dir.Path() / "evil");
        const std::string device = dir / "device";  // root's own, as /dev/watchdog is
        const std::string ownDevice = dir / "evil/own-device";  // nobody's, a fine --out
        WriteFile(dir / "evil/own.re", "nobody's own bytes");
        Require(::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0, "mknod");
        Require(::mknod(ownDevice.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0, "mknod");
        for (const std::string& owned : {dir / "evil/own.re", ownDevice}) {
            Require(::chown(owned.c_str(), kNobody, kNobody) == 0, "chown");
        }
        Plant("own.re", file);
        Plant("own-device", out);
        Plant("../device", refusedFile);
        Plant("../device", refusedOut);
        Require(::chown((dir / "evil").c_str(), kNobody, kNobody) == 0, "chown");
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        Require(watch_ >= 0 && ::inotify_add_watch(watch_, device.c_str(), IN_OPEN) >= 0,
                "inotify");
    }
    ~AnotherUsersLinks() { ::close(watch_); }
    AnotherUsersLinks(const AnotherUsersLinks&) = delete;
    AnotherUsersLinks& operator=(const AnotherUsersLinks&) = delete;

    // The opens of the root-only device that the system has reported since the last call.
    int DeviceOpensSeen() const {
        int opens = 0;
        alignas(inotify_event) char events[64 * 1024];
        for (ssize_t length = 0; (length = ::read(watch_, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

    const std::string file;
    const std::string out;
    const std::string refusedFile;
    const std::string refusedOut;

private:
    static void Require(bool done, const char* what) {
        if (!done) {
            throw std::runtime_error(std::string("cannot set up another user's folder: ") + what);
        }
    }
    static void Plant(const std::string& target, const std::string& link) {
        Require(::symlink(target.c_str(), link.c_str()) == 0 &&
                    ::lchown(link.c_str(), kNobody, kNobody) == 0,
                "symlink");
    }

    int watch_ = -1;
};

}  // namespace tunewright::testing
