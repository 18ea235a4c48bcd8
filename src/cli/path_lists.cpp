#include "cli/path_lists.h"

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <span>

#include "common/errors.h"

namespace tunewright::cli {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The length of a piece of a path in the unit of kPathLimit. On Windows a UTF-8 path becomes
// UTF-16: one unit per character, two for one beyond the basic plane (a four-byte sequence).
std::size_t PathUnits(const char* bytes, std::size_t count) noexcept {
#ifdef _WIN32
    std::size_t units = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xC0) != 0x80) {
            ++units;
        }
        if (byte >= 0xF0) {
            ++units;
        }
    }
    return units;
#else
    static_cast<void>(bytes);
    return count;
#endif
}

}  // namespace

ListedPaths::ListedPaths(std::FILE* stream, std::string name, ListSeparator separator)
    : stream_(stream),
      name_(std::move(name)),
      separator_(separator == ListSeparator::kNul ? '\0' : '\n'),
      buffer_(kBufferSize) {
#ifndef _WIN32
    startOffset_ = ::lseek(::fileno(stream_), 0, SEEK_CUR);
#endif
}

bool ListedPaths::Next(std::string& path) {
    while (ReadEntry(path)) {
        if (!path.empty()) {
            return true;
        }
    }
    return false;
}

bool ListedPaths::ReadEntry(std::string& entry) {
    entry.clear();
    ++entryNumber_;
    // A CR before the line end is part of the line end, not of the path.
    const std::size_t room = separator_ == '\n' ? kPathLimit + 1 : kPathLimit;
    std::size_t units = 0;
    bool any = false;
    for (;;) {
        if (next_ == end_ && !Refill()) {
            break;
        }
        any = true;
        const char* start = buffer_.data() + next_;
        const std::size_t available = end_ - next_;
        const void* separator = std::memchr(start, separator_, available);
        const std::size_t count =
            separator != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(separator) - start)
                : available;
        if (separator_ == '\n' && std::memchr(start, '\0', count) != nullptr) {
            Stop("holds a NUL byte (a list of NUL-separated paths needs --null)");
        }
        units += PathUnits(start, count);
        if (units > room) {
            Stop(std::string("is longer than the path limit of ") + std::to_string(kPathLimit) +
                 " " + kPathLimitUnit);
        }
        entry.append(start, count);
        next_ += count;
        if (separator != nullptr) {
            ++next_;
            break;
        }
    }
    if (separator_ == '\n' && !entry.empty() && entry.back() == '\r') {
        entry.pop_back();
        --units;
    }
    if (units > kPathLimit) {
        Stop(std::string("is longer than the path limit of ") + std::to_string(kPathLimit) + " " +
             kPathLimitUnit);
    }
    return any;
}

// Reads what the stream has, without waiting for a full buffer: a list piped from a program that
// is still finding files starts the batch with its first line.
bool ListedPaths::Refill() {
    next_ = 0;
    end_ = 0;
    for (;;) {
#ifdef _WIN32
        const int count =
            ::_read(::_fileno(stream_), buffer_.data(), static_cast<unsigned>(buffer_.size()));
#else
        const ssize_t count = ::read(::fileno(stream_), buffer_.data(), buffer_.size());
#endif
        if (count >= 0) {
            end_ = static_cast<std::size_t>(count);
            return end_ != 0;
        }
        if (errno != EINTR) {
            throw IoError("cannot read", name_, std::strerror(errno));
        }
    }
}

bool ListedPaths::MayWait() const {
    if (std::memchr(buffer_.data() + next_, separator_, end_ - next_) != nullptr) {
        return false;  // a whole entry is at hand
    }
#ifdef _WIN32
    return true;
#else
    // A file, or a pipe with something in it or at its end, answers at once.
    pollfd ready{::fileno(stream_), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
#endif
}

void ListedPaths::Stop(const std::string& what) const {
    const char* kind = separator_ == '\n' ? ": line " : ": entry ";
    throw Error(name_ + kind + std::to_string(entryNumber_) + " " + what);
}

std::optional<std::size_t> ListedPaths::CountAll() const {
#ifdef _WIN32
    return std::nullopt;
#else
    const int descriptor = ::fileno(stream_);
    struct stat status {};
    if (startOffset_ < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    std::vector<char> block(kBufferSize);
    std::size_t count = 0;
    std::size_t length = 0;  // of the entry so far
    char last = 0;
    // An entry counts as the batch counts it: not empty once a CR before the line end is gone.
    const auto endEntry = [&] {
        if (length > (separator_ == '\n' && last == '\r' ? 1u : 0u)) {
            ++count;
        }
        length = 0;
    };
    for (off_t offset = startOffset_;;) {
        const ssize_t got = ::pread(descriptor, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        for (const char c : std::span(block.data(), static_cast<std::size_t>(got))) {
            if (c == separator_) {
                endEntry();
            } else {
                ++length;
                last = c;
            }
        }
        offset += got;
    }
    endEntry();
    return count;
#endif
}

bool ChainedPathList::MayWait() const {
    // The arguments never wait; at their end, the list takes over.
    return firstDone_ && second_ != nullptr && second_->MayWait();
}

bool ChainedPathList::Next(std::string& path) {
    if (!firstDone_) {
        if (first_.Next(path)) {
            return true;
        }
        firstDone_ = true;
    }
    return second_ != nullptr && second_->Next(path);
}

}  // namespace tunewright::cli
