// Renumbering an existing RE file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/errors.h"

namespace tunewright {

// A file given to be renumbered that is not laid out as an RE file; it is left untouched. The
// message names the file as given and what is wrong, for example
// "copy.txt: not an RE file: its length field says 1920229737 but it holds 157 bytes".
class NotReFileError : public Error {
public:
    NotReFileError(std::string_view path, std::string_view reason);

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }
    [[nodiscard]] const std::string& Reason() const noexcept { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// Writes `currentId` over the identifier field, the first four bytes, of the RE file at `path`,
// and leaves every other byte as it was. Only a file with the RE layout's frame is written: any
// other raises NotReFileError and is left untouched. The file is opened once and everything,
// the check included, goes through that open file. A read-only file is made writable for the
// write and read-only again afterwards, on every path out. Faults of the file system raise
// IoError. Answers the identifier the file held before.
std::int32_t StampReId(const std::string& path, std::int32_t currentId);

}  // namespace tunewright
