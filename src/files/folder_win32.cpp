// Folders on Windows: opened without sharing deletion, and the files in them checked to be there.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "common/win32_text.h"
#include "files/file_support.h"
#include "files/win32_support.h"

namespace tunewright {

namespace {

// Where the open `handle` really is, after every link and junction, or empty where the system
// cannot tell.
std::wstring FinalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

}  // namespace

Folder::Folder(std::string_view path, std::string_view action, std::string_view subject)
    : prefix_(path), handle_(INVALID_HANDLE_VALUE) {
    if (!prefix_.empty() && FileNameStart(prefix_) != prefix_.size()) {
        prefix_ += '\\';
    }
    const std::string subjectText(subject);
    const std::wstring widePath = WidePath(action, prefix_.empty() ? std::string(".") : prefix_);
    // Deletion is not shared: while the folder is open it can be neither renamed nor removed,
    // so it cannot be swapped for a junction to another folder.
    handle_ =
        ::CreateFileW(widePath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        ThrowLastError(action, subjectText);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle_, &information)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle_);
        throw IoError(action, subjectText, SystemMessage(error));
    }
    identity_ = IdentityOf(information);
    finalPath_ = FinalPathOf(handle_);
    if (finalPath_.ends_with(L'\\')) {
        finalPath_.pop_back();  // a drive's root
    }
}

std::shared_ptr<const Folder> Folder::Make(std::string_view path) {
    const std::vector<std::size_t> ends = NameEnds(path);
    // The deepest folder on the way that exists. A link or junction there is followed when the
    // folder is opened at the end, as the user's path leads.
    std::size_t existing = ends.size();
    for (;;) {
        const std::string part = FirstNames(path, ends, existing);
        const DWORD attributes = ::GetFileAttributesW(WidePath("cannot open folder", part).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            break;
        }
        const DWORD error = ::GetLastError();
        if (existing == 0 || (attributes == INVALID_FILE_ATTRIBUTES &&
                              error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
            if (attributes != INVALID_FILE_ATTRIBUTES) {
                throw IoError("cannot open folder", part, "Not a folder");
            }
            ThrowLastError("cannot open folder", part);
        }
        --existing;
    }
    // Windows makes folders by their full path only: each is made, then checked to be a folder
    // that is no link, so that a link planted on the way is never followed to somewhere else.
    for (std::size_t index = existing; index < ends.size(); ++index) {
        const std::string made(path.substr(0, ends[index]));
        const std::wstring wideMade = WidePath("cannot create folder", made);
        if (::CreateDirectoryW(wideMade.c_str(), nullptr)) {
            continue;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            ThrowLastError("cannot create folder", made);
        }
        // Made meanwhile by another program, it is as good as made here if it is a folder.
        const DWORD attributes = ::GetFileAttributesW(wideMade.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            ThrowLastError("cannot create folder", made);
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            throw IoError("cannot create folder", made,
                          "the name is taken by a link, and no link is followed in the folders "
                          "being made");
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            throw IoError("cannot create folder", made, "the name is taken by a file");
        }
    }
    const std::string made(path);
    return std::make_shared<const Folder>(made, "cannot open folder", made);
}

Folder::~Folder() {
    ::CloseHandle(handle_);
}

std::size_t FolderCache::FoldersKept() {
    // Windows gives a process millions of handles: the bound only keeps the search short.
    return 512;
}

void Folder::RequireInside(NativeHandle handle, std::string_view action,
                           const std::string& path) const {
    if (finalPath_.empty()) {
        return;  // a file system that cannot tell where its files are
    }
    const std::wstring final = FinalPathOf(handle);
    const std::size_t length = finalPath_.size();
    const bool inside =
        final.size() > length + 1 && final[length] == L'\\' &&
        final.find(L'\\', length + 1) == std::wstring::npos &&
        ::CompareStringOrdinal(final.data(), static_cast<int>(length), finalPath_.data(),
                               static_cast<int>(length), TRUE) == CSTR_EQUAL;
    if (!inside) {
        throw IoError(action, path,
                      "the file is not in the folder it was looked for in: a folder on its path "
                      "was swapped meanwhile");
    }
}

// Windows has no small limit on open files: thousands of handles are an ordinary program's.
std::size_t OpenFilesToSpare() noexcept {
    return kPlentyOfFiles;
}

}  // namespace tunewright
