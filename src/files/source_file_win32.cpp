// Sources on Windows.
#include <windows.h>

#include <string>

#include "common/errors.h"
#include "common/win32_text.h"
#include "files/file_support.h"
#include "files/source_file.h"
#include "files/win32_support.h"

namespace tunewright {

// Opens a source by its whole path, with the folder passed along for the check on the opened file,
// and records what the open handle tells of it. Refill then reads one block per call into the
// buffer and makes it the window.
void SourceFile::Open(const Folder& folder, const std::string&) {
    std::uint64_t size = 0;
    BY_HANDLE_FILE_INFORMATION identity{};
    handle_ = OpenRegularFile(folder, path_, GENERIC_READ, size, &identity);
    SetSize(size);
    identity_ = IdentityOf(identity);
    permissions_ = (identity.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

void SourceFile::Refill() {
    DWORD count = 0;
    if (!::ReadFile(handle_, buffer_.data(), static_cast<DWORD>(TakeNextReadSize()), &count,
                    nullptr)) {
        ThrowLastError("cannot read", path_);
    }
    // At the end of a file ReadFile succeeds with no bytes, so a file that ended early shows only
    // here.
    if (count == 0) {
        throw IoError("cannot read", path_, "read past end of file");
    }
    SetWindow(buffer_.data(), buffer_.data() + count);
}

}  // namespace tunewright
