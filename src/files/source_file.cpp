// Sources, the part that is the same on every system.
#include <memory>
#include <string>
#include <utility>

#include "files/file_support.h"
#include "files/source_file.h"

namespace tunewright {

// Both constructors start with no handle and leave the rest to Open; they differ only in who
// opened the folder.
SourceFile::SourceFile(std::string path) : path_(std::move(path)), handle_(NoNativeHandle()) {
    const std::shared_ptr<const Folder> folder = Folder::OfFile(path_, "cannot open");
    Open(*folder, NameInFolder(path_));
}

SourceFile::SourceFile(const Folder& folder, std::string path)
    : path_(std::move(path)), handle_(NoNativeHandle()) {
    Open(folder, NameInFolder(path_));
}

SourceFile::~SourceFile() {
    CloseQuietly(handle_);
}

void SourceFile::Close() {
    // The handle is swapped out before the close, so a close that throws leaves none for the
    // destructor to close again.
    CloseChecked(std::exchange(handle_, NoNativeHandle()), path_);
}

}  // namespace tunewright
