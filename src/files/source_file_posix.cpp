// Sources on POSIX.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "common/errors.h"
#include "files/file_support.h"
#include "files/posix_support.h"
#include "files/source_file.h"
#include "files/system_calls.h"

namespace tunewright {

// Opens a source and feeds its bytes to the base class block by block. Size, identity and
// permissions come from the one status that the opening filled in, and Refill then hands over each
// block it reads as the next window.
void SourceFile::Open(const Folder& folder, const std::string& name) {
    struct stat status {};
    handle_ = OpenRegularFile(folder, name, O_RDONLY, "cannot open", path_, status);
    SetSize(static_cast<std::uint64_t>(status.st_size));
    identity_ = IdentityOf(status);
    // A file of mode 0755 gives 0644.
    permissions_ = status.st_mode & 0666;
}

void SourceFile::Refill() {
    // Taken once, outside the loop: taking it resets the limit, so a retry after a signal would
    // otherwise read a whole buffer.
    const std::size_t size = TakeNextReadSize();
    ssize_t count = 0;
    do {
        count = sys::Read(handle_, buffer_.data(), size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        throw IoError("cannot read", path_, SystemReason(errno));
    }
    if (count == 0) {
        throw IoError("cannot read", path_, "read past end of file");
    }
    SetWindow(buffer_.data(), buffer_.data() + count);
}

}  // namespace tunewright
