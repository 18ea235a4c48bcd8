// Output streams on Windows, where no device is named as an output.
#include <windows.h>

#include <memory>
#include <string>

#include "common/errors.h"
#include "common/win32_text.h"
#include "files/file_support.h"
#include "files/output_stream.h"
#include "files/win32_support.h"

namespace tunewright {

NamedOutput NamedOutput::Find(std::shared_ptr<const Folder> folder, const std::string& path) {
    // Devices are not named as outputs on Windows: NUL or CON as a file's name is refused by the
    // temporary file's own checks.
    NamedOutput output;
    output.folder = std::move(folder);
    output.path = path;
    return output;
}

bool OutputStream::IsStandardOutput() const noexcept {
    return false;
}

void OutputStream::Open() {
    throw IoError("cannot write", path_, SystemMessage(ERROR_NOT_SUPPORTED));
}

void OutputStream::Write(std::span<const std::uint8_t> bytes) {
    WriteAll(handle_, path_, bytes);
}

}  // namespace tunewright
