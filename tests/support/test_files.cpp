/*
 * Implements the scratch folder and the file helpers on std::filesystem and streams, with separate
 * Windows and POSIX versions where paths, folder creation and permissions differ. Strings become
 * paths through PathOf and go back through Utf8Of, so the shared code below works for both
 * platforms. Failures that a test must notice are thrown as exceptions, while the removal of the
 * scratch folder passes its errors to an ignored error code.
 */
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tunewright::testing {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {

// The program's paths are UTF-8; std::filesystem on Windows would read a narrow string in the
// ANSI code page instead.
fs::path PathOf(std::string_view utf8) {
    // A char8_t string is taken as UTF-8 whatever the code page is.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::wstring WideOf(const std::string& path) {
    return PathOf(path).wstring();
}

}  // namespace

TempDir::TempDir() {
    // No mkdtemp here: a name that is taken is simply tried again.
    const fs::path base = fs::temp_directory_path();
    // The attempt number makes each candidate new even within one clock tick: a name ending in -0
    // is followed by the same process id and a name ending in -1.
    for (unsigned attempt = 0;; ++attempt) {
        fs::path candidate =
            base / ("tunewright-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                    std::to_string(::GetTickCount64()) + "-" + std::to_string(attempt));
        // False means that the folder already exists, perhaps another process's, so it is not
        // adopted. Other failures throw and end the loop.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}
#else
namespace {

fs::path PathOf(std::string_view path) {
    return fs::path(path);
}
std::string Utf8Of(const fs::path& path) {
    return path.string();
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place and creates the folder, so it needs a writable buffer,
    // which holds the real name afterwards.
    std::string pattern = (fs::temp_directory_path() / "tunewright-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files inside must not stop the clean-up.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        // Adding keeps the other bits: 0444 becomes 0744. On POSIX it is the folders that matter,
        // since removing an entry needs write permission on the folder that holds it.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

// An absolute `name` replaces the folder instead of being appended, so pass relative names only.
std::string TempDir::operator/(std::string_view name) const {
    return Utf8Of(path_ / PathOf(name));
}

std::vector<std::string> TempDir::Names() const {
    return NamesIn(Utf8Of(path_));
}

// Lists files and subfolders by bare name without descending. The system gives entries in no fixed
// order, so they are sorted to let tests compare whole lists.
std::vector<std::string> TempDir::NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf(folder))) {
        names.push_back(Utf8Of(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string& path, std::string_view contents) {
    // Binary mode keeps Windows from turning each 0x0A into 0x0D 0x0A.
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteFile(const std::string& path, const Bytes& contents) {
    // The length goes along with the pointer, so zero bytes in the contents do not cut them short.
    WriteFile(path,
              std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // The stream buffer iterators hand over every byte, whereas formatted reading would skip white
    // space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int32_t IdentifierOf(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    if (bytes.size() < 4) {
        throw std::runtime_error(path + " is shorter than an identifier");
    }
    // Each shifted byte is widened to unsigned first, because 0x80 or more shifted by 24 does not
    // fit an int. FF FF FF FD gives 0xFFFFFFFD, which converts to -3.
    return static_cast<std::int32_t>((std::uint32_t{bytes[0]} << 24) |
                                     (std::uint32_t{bytes[1]} << 16) |
                                     (std::uint32_t{bytes[2]} << 8) | bytes[3]);
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

#ifdef _WIN32
// Windows has one permission bit, the read-only attribute: a read-only file shows as 0444 and
// any other as 0666, and clearing the owner's write bit sets the attribute.
unsigned PermissionsOf(const std::string& path) {
    return (AttributesOf(path) & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

void SetPermissions(const std::string& path, unsigned permissions) {
    // Starts from the current attributes so that others, such as hidden, survive. 0444 has no 0200
    // bit and sets read-only; 0644 has it and leaves read-only cleared.
    std::uint32_t attributes = AttributesOf(path) & ~std::uint32_t{FILE_ATTRIBUTE_READONLY};
    if ((permissions & 0200) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    SetAttributes(path, attributes);
}

std::uint32_t AttributesOf(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(WideOf(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throw std::runtime_error("cannot read the attributes of " + path);
    }
    return attributes;
}

void SetAttributes(const std::string& path, std::uint32_t attributes) {
    // Windows has a value of its own for a file with no attributes, which stands in for zero here.
    if (!::SetFileAttributesW(WideOf(path).c_str(),
                              attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes)) {
        throw std::runtime_error("cannot set the attributes of " + path);
    }
}
#else
unsigned PermissionsOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    // The mask drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644.
    return status.st_mode & 07777;
}

void SetPermissions(const std::string& path, unsigned permissions) {
    if (::chmod(path.c_str(), permissions) != 0) {
        throw std::runtime_error("cannot chmod " + path);
    }
}
#endif

// Subfolders are not searched, and the order is whatever the system gives, so callers must not
// rely on it. The extension is compared exactly: notes.MD would count as an input.
std::vector<fs::path> InputsIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() != ".md") {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

}  // namespace tunewright::testing
