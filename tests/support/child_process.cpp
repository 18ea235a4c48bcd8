/*
 * Forks and execs a program with its three standard streams on temporary files, waits for it with
 * wait4 and turns the status and resource usage into a ChildResult. The input is written in full
 * before the fork, and the output is read back only once the child has been reaped. The argument
 * and environment arrays are also built before the fork, because allocating memory is not
 * async-signal-safe in the child. Set-up failures in the child show up as exit code 126, a failed
 * exec as 127.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tunewright::testing {

namespace {

// The child wrote through a duplicate of this descriptor, which shares its file offset, so the
// position is at the end of the output until it is rewound.
std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, count);
    }
    return text;
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void StartChild(char* const* argv, char* const* environment,
                             const ChildOptions& options, int inFd, int outFd, int errFd) {
    // The file must exist already, as there is no O_CREAT. It is opened before the change of
    // folder and user, so a relative path starts at the parent's folder and the parent's rights
    // apply.
    if (!options.standardOutput.empty()) {
        outFd = ::open(options.standardOutput.c_str(), O_WRONLY);
    }
    if (outFd < 0 || ::dup2(inFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) {
        ::_exit(126);
    }
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
        ::_exit(126);
    }
    // The groups go first: after setuid to an ordinary user the process may no longer change them.
    // The group id is the same number as the user id.
    if (options.runAs) {
        const gid_t group = static_cast<gid_t>(*options.runAs);
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*options.runAs) != 0) {
            ::_exit(126);
        }
    }
    ::execve(argv[0], argv, environment);
    static const char kMessage[] = "cannot exec the program\n";
    [[maybe_unused]] const ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    ::_exit(127);
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    // Files rather than pipes: nothing can fill up and block the child or the test.
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (in == nullptr || out == nullptr || err == nullptr) {
        throw std::runtime_error("tmpfile failed");
    }
    if (std::fwrite(options.input.data(), 1, options.input.size(), in) != options.input.size() ||
        std::fflush(in) != 0) {
        throw std::runtime_error("cannot write the child's input");
    }
    // The offset is shared with the child, which would otherwise start at the end and read
    // nothing.
    std::rewind(in);
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    // The added entries come before the inherited ones, so a look-up that stops at the first
    // match, as getenv does, finds the added value when a name occurs twice.
    std::vector<char*> environment;
    for (const std::string& entry : options.environment) {
        environment.push_back(const_cast<char*>(entry.c_str()));
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.push_back(*entry);
    }
    environment.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        StartChild(arguments.data(), environment.data(), options, ::fileno(in), ::fileno(out),
                   ::fileno(err));
    }
    // Called before the first wait, so the process id cannot have been reused yet. The time spent
    // here counts towards the timeout.
    if (options.started) {
        options.started(pid);
    }

    ChildResult result;
    int status = 0;
    rusage usage{};
    const bool patient = options.timeout.count() == 0;
    const auto deadline = start + options.timeout;
    for (;;) {
        // Without a timeout this blocks until the child ends; with one it returns 0 while the
        // child runs, and the loop looks again after 5 ms.
        const pid_t done = ::wait4(pid, &status, patient ? 0 : WNOHANG, &usage);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            throw std::runtime_error("wait4 failed");
        }
        if (patient) {
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // A child that ends just before the kill keeps its own exit status, even though
            // timedOut is set.
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto toSeconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    result.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    result.peakRssKib = usage.ru_maxrss;
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return result;
}

}  // namespace tunewright::testing
