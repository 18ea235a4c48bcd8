// Files in place, the part that is the same on every system.
#include "files/file_in_place.h"
#include "files/file_support.h"

namespace tunewright {

FileInPlace::~FileInPlace() {
    CloseQuietly(writeHandle_);
    Restore();
    CloseQuietly(handle_);
}

}  // namespace tunewright
