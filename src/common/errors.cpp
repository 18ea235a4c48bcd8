#include "common/errors.h"

namespace tunewright {

namespace {

std::string IoMessage(std::string_view action, std::string_view path, std::string_view reason) {
    std::string message;
    message.reserve(action.size() + path.size() + reason.size() + 3);
    message.append(action).append(" ").append(path).append(": ").append(reason);
    return message;
}

std::string NotReFileMessage(std::string_view path, std::string_view reason) {
    std::string message(path);
    message.append(": not an RE file: ").append(reason);
    return message;
}

std::string InvalidIntegerMessage(std::string_view text) {
    std::string message = "'";
    message.append(text).append("' is not a valid integer value");
    return message;
}

}  // namespace

IoError::IoError(std::string_view action, std::string_view path, std::string_view reason)
    : Error(IoMessage(action, path, reason)), path_(path), reason_(reason) {}

NotReFileError::NotReFileError(std::string_view path, std::string_view reason)
    : Error(NotReFileMessage(path, reason)), path_(path), reason_(reason) {}

InvalidIntegerError::InvalidIntegerError(std::string_view text)
    : Error(InvalidIntegerMessage(text)) {}

}  // namespace tunewright
