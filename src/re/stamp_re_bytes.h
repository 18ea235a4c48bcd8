// Renumbering an RE file held in memory, as StampReId (stamp_re_id.h) renumbers one on disk,
// and the error for a file that is not one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/read_failure.h"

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

// Writes `currentId` over the identifier field of the RE file `file` and leaves every other
// byte as it was, answering true and the identifier it held in `previousId`. Only a file with
// the RE layout's frame is written, by the check StampReId makes: any other answers false, with
// `failure` saying what is wrong, and keeps every byte.
bool StampReBytes(std::span<std::uint8_t> file, std::int32_t currentId, std::int32_t& previousId,
                  ReadFailure& failure);

}  // namespace tunewright
