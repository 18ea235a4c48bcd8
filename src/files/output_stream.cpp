// Output streams, the part that is the same on every system.
#include <memory>
#include <string>
#include <utility>

#include "files/file_support.h"
#include "files/output_stream.h"

namespace tunewright {

// A stream takes over the held handle at once but starts with no handle to write to; the
// destructor quietly closes whichever of the two is left, while Close reports a failure.
OutputStream::OutputStream(std::shared_ptr<const Folder> folder, std::string path,
                           FileIdentity identity, NativeHandle held) noexcept
    : folder_(std::move(folder)),
      path_(std::move(path)),
      identity_(identity),
      held_(held),
      handle_(NoNativeHandle()) {}

OutputStream::~OutputStream() {
    for (const NativeHandle handle : {handle_, held_}) {
        CloseQuietly(handle);
    }
}

void OutputStream::Close() {
    // The member is emptied before the close can throw, so the destructor never closes that handle
    // again.
    CloseChecked(std::exchange(handle_, NoNativeHandle()), path_);
}

}  // namespace tunewright
