// Faults of the platform: raised as exceptions, they stop the running batch. A source that does
// not fit the notation is not one of them; the reader answers false for it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tunewright {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be opened, read, written, closed or renamed. The message names the action,
// the file and the system's reason, for example
// "cannot open /home/ann/song.txt: No such file or directory".
class IoError : public Error {
public:
    IoError(std::string_view action, std::string_view path, std::string_view reason);

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }
    [[nodiscard]] const std::string& Reason() const noexcept { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// A First ID text that is not a signed 32-bit integer.
class InvalidIntegerError : public Error {
public:
    explicit InvalidIntegerError(std::string_view text);

    // The message as a person is shown it: for a whole number out of range, which the message
    // alone makes look like wrong digits, followed by " (an identifier is a whole number from
    // -2147483648 to 2147483647)".
    [[nodiscard]] std::string Explained() const;
    // The message followed by what an identifier may be, whatever is wrong with the text.
    [[nodiscard]] std::string WithRange() const;

private:
    std::string text_;
};

}  // namespace tunewright
