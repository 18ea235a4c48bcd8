// The least file-system work that any safe converter does for a batch, to measure
// tunewright-cli against: for every source, open it, read it and close it; then create a
// temporary file beside the output, write as many bytes as the RE file has, close it and rename
// it into place. No parsing, no checks beyond the calls' own results, no log.
//
// Usage: tunewright-floor [--flush-each] LIST, where every line of LIST is "SIZE PATH": SIZE is
// the RE file's length, or -1 for a source that does not convert (read only, nothing written).
// With --flush-each, every temporary file is flushed (fdatasync) before its rename: what making
// each replaced file durable on its own costs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Fail(const char* action, const std::string& path) {
    std::fprintf(stderr, "tunewright-floor: %s %s: %s\n", action, path.c_str(),
                 std::strerror(errno));
    std::exit(1);
}

char buffer[64 * 1024];
const char outputBytes[64 * 1024] = {};

}  // namespace

int main(int argc, char** argv) {
    const bool flushEach = argc == 3 && std::strcmp(argv[1], "--flush-each") == 0;
    if (argc != 2 && !flushEach) {
        std::fprintf(stderr, "usage: tunewright-floor [--flush-each] LIST\n");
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
        const std::size_t slash = path.rfind('/');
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
        if (flushEach && ::fdatasync(target) != 0) {
            Fail("cannot flush", temporary);
        }
        if (::close(target) != 0) {
            Fail("cannot close", temporary);
        }
        if (::rename(temporary.c_str(), output.c_str()) != 0) {
            Fail("cannot rename", temporary);
        }
    }
    std::free(line);
    return 0;
}
