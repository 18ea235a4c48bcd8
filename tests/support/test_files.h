// Scratch folders and whole-file helpers for tests that touch the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tunewright::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }
    // The full path of `name` inside the folder, as a string.
    [[nodiscard]] std::string operator/(std::string_view name) const;
    // The names in the folder, sorted.
    [[nodiscard]] std::vector<std::string> Names() const;
    // The names in any folder, sorted.
    [[nodiscard]] static std::vector<std::string> NamesIn(const std::string& folder);

private:
    std::filesystem::path path_;
};

void WriteFile(const std::string& path, std::string_view contents);
void WriteFile(const std::string& path, const Bytes& contents);
Bytes ReadFile(const std::string& path);
Bytes ToBytes(std::string_view text);

// The regular files of a folder of test inputs, leaving out the notes that describe them (.md);
// none when the folder does not exist.
std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& folder);

// The identifier of an RE file: its first four bytes, big-endian two's complement.
std::int32_t IdentifierOf(const std::string& path);

// The permission bits of a file. On Windows only the owner's write bit means anything: it is the
// read-only attribute turned round.
unsigned PermissionsOf(const std::string& path);
void SetPermissions(const std::string& path, unsigned permissions);

#ifdef _WIN32
// The file attributes as Windows keeps them (read-only 0x1, hidden 0x2, archive 0x20, ...).
std::uint32_t AttributesOf(const std::string& path);
void SetAttributes(const std::string& path, std::uint32_t attributes);
#endif

}  // namespace tunewright::testing
