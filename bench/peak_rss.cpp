// Runs a program and writes its peak resident set, in kilobytes, to a file. A child's peak as
// wait4 reports it is at least its parent's resident set at the fork, so a large parent (the
// bench driver holding the batch's lists) would hide the program's own figure; this small
// parent does not.
//
// Usage: tunewright-peak-rss OUTPUT PROGRAM [ARGUMENT...]; exits with the program's status.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tunewright-peak-rss OUTPUT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("tunewright-peak-rss: fork");
        return 2;
    }
    if (child == 0) {
        ::execv(argv[2], argv + 2);
        std::perror("tunewright-peak-rss: exec");
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("tunewright-peak-rss: wait4");
            return 2;
        }
    }
    std::FILE* output = std::fopen(argv[1], "w");
    if (output == nullptr || std::fprintf(output, "%ld\n", usage.ru_maxrss) < 0 ||
        std::fclose(output) != 0) {
        std::perror("tunewright-peak-rss: output");
        return 2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
