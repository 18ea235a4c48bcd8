// The least file-system work that a converter does for a batch, to measure tunewright-cli
// against: for every source, open it, read it and close it; then write as many bytes as the RE
// file has, one of four ways. No parsing, no checks beyond the calls' own results, no log.
//
// Usage: tunewright-floor [--in-place | --unnamed | --flush-each | --sync-groups] LIST, where
// every line of
// LIST is "SIZE PATH": SIZE is the RE file's length, or -1 for a source that does not convert
// (read only, nothing written). The ways of writing:
//   --in-place     create (or truncate) the RE file itself, write it and close it: the least
//                  any converter does, safe or not (the floor of new RE files);
//   --unnamed      create an unnamed file in the RE file's folder (O_TMPFILE), write it and link
//                  it to its name: a new RE file that is whole or absent, the cheapest way;
//   (none)         create a temporary file beside it, write it, close it and rename it into
//                  place: an RE file that is whole or absent, durable only when the system
//                  happens to write it out (the floor of replaced RE files);
//   --sync-groups  as the above, the renames held back in groups of 256 with one syncfs before
//                  each group's renames: every replaced file durable, one flush per group;
//   --flush-each   as the above with one fdatasync before every rename: each replaced file
//                  made durable on its own.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Way { kInPlace, kUnnamed, kRename, kSyncGroups, kFlushEach };

constexpr std::size_t kGroupFiles = 256;

[[noreturn]] void Fail(const char* action, const std::string& path) {
    std::fprintf(stderr, "tunewright-floor: %s %s: %s\n", action, path.c_str(),
                 std::strerror(errno));
    std::exit(1);
}

char buffer[64 * 1024];
const char outputBytes[64 * 1024] = {};

void RenameAll(std::vector<std::pair<std::string, std::string>>& renames) {
    for (const auto& [temporary, output] : renames) {
        if (::rename(temporary.c_str(), output.c_str()) != 0) {
            Fail("cannot rename", temporary);
        }
    }
    renames.clear();
}

}  // namespace

int main(int argc, char** argv) {
    Way way = Way::kRename;
    if (argc == 3 && std::strcmp(argv[1], "--in-place") == 0) {
        way = Way::kInPlace;
    } else if (argc == 3 && std::strcmp(argv[1], "--unnamed") == 0) {
        way = Way::kUnnamed;
    } else if (argc == 3 && std::strcmp(argv[1], "--sync-groups") == 0) {
        way = Way::kSyncGroups;
    } else if (argc == 3 && std::strcmp(argv[1], "--flush-each") == 0) {
        way = Way::kFlushEach;
    } else if (argc != 2) {
        std::fprintf(stderr,
                     "usage: tunewright-floor [--in-place | --unnamed | --flush-each | --sync-groups] "
                     "LIST\n");
        return 2;
    }
    std::FILE* list = std::fopen(argv[argc - 1], "re");
    if (list == nullptr) {
        Fail("cannot open", argv[argc - 1]);
    }
    const std::string prefix = ".floor-" + std::to_string(::getpid()) + "-";
    char* line = nullptr;
    std::size_t capacity = 0;
    std::string path;
    std::string output;
    std::string temporary;
    std::string outputFolder;
    std::vector<std::pair<std::string, std::string>> renames;
    unsigned long counter = 0;
    ssize_t length = 0;
    while ((length = ::getline(&line, &capacity, list)) > 0) {
        char* rest = nullptr;
        const long size = std::strtol(line, &rest, 10);
        path.assign(rest + 1, line + length - 1);

        const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (source < 0) {
            Fail("cannot open", path);
        }
        ssize_t count = 0;
        do {
            count = ::read(source, buffer, sizeof buffer);
        } while (count == static_cast<ssize_t>(sizeof buffer));
        if (count < 0) {
            Fail("cannot read", path);
        }
        if (::close(source) != 0) {
            Fail("cannot close", path);
        }
        if (size < 0) {
            continue;
        }

        const std::size_t dot = path.rfind('.');
        output.assign(path, 0, dot);
        output += ".re";
        if (way == Way::kInPlace) {
            const int target =
                ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (target < 0) {
                Fail("cannot create", output);
            }
            if (::write(target, outputBytes, static_cast<std::size_t>(size)) != size) {
                Fail("cannot write", output);
            }
            if (::close(target) != 0) {
                Fail("cannot close", output);
            }
            continue;
        }
        const std::size_t slash = path.rfind('/');
        if (way == Way::kUnnamed) {
            outputFolder.assign(path, 0, slash + 1);
            outputFolder += '.';
            const int target = ::open(outputFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (target < 0) {
                Fail("cannot create", output);
            }
            if (::write(target, outputBytes, static_cast<std::size_t>(size)) != size) {
                Fail("cannot write", output);
            }
            // By the descriptor where the system lets this user (root), else through /proc.
            if (::linkat(target, "", AT_FDCWD, output.c_str(), AT_EMPTY_PATH) != 0) {
                const std::string self = "/proc/self/fd/" + std::to_string(target);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, output.c_str(),
                             AT_SYMLINK_FOLLOW) != 0) {
                    Fail("cannot link", output);
                }
            }
            if (::close(target) != 0) {
                Fail("cannot close", output);
            }
            continue;
        }
        temporary.assign(path, 0, slash + 1);
        temporary += prefix;
        temporary += std::to_string(counter++);
        const int target = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (target < 0) {
            Fail("cannot create", temporary);
        }
        if (::write(target, outputBytes, static_cast<std::size_t>(size)) != size) {
            Fail("cannot write", temporary);
        }
        if (way == Way::kFlushEach && ::fdatasync(target) != 0) {
            Fail("cannot flush", temporary);
        }
        if (way == Way::kSyncGroups) {
            renames.emplace_back(temporary, output);
            // The group's last file flushes the file system that holds them all.
            if (renames.size() == kGroupFiles && ::syncfs(target) != 0) {
                Fail("cannot flush", temporary);
            }
        }
        if (::close(target) != 0) {
            Fail("cannot close", temporary);
        }
        if (way != Way::kSyncGroups) {
            if (::rename(temporary.c_str(), output.c_str()) != 0) {
                Fail("cannot rename", temporary);
            }
        } else if (renames.size() == kGroupFiles) {
            RenameAll(renames);
        }
    }
    if (!renames.empty()) {
        // The last group, shorter: flushed through the folder of its last file.
        const std::string& last = renames.back().first;
        const std::string folder = last.substr(0, last.rfind('/') + 1) + ".";
        const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0 || ::syncfs(handle) != 0) {
            Fail("cannot flush", folder);
        }
        ::close(handle);
        RenameAll(renames);
    }
    std::free(line);
    return 0;
}
