/*
 * Builds the messages of the platform's exceptions. Each constructor composes the full text for
 * the base class and keeps its own copies of the parts, so the views passed in need not outlive
 * the call.
 */
#include "common/errors.h"

#include <algorithm>

namespace tunewright {

namespace {

std::string IoMessage(std::string_view action, std::string_view path, std::string_view reason) {
    std::string message;
    // The 3 covers the space after the action and the colon and space before the reason.
    message.reserve(action.size() + path.size() + reason.size() + 3);
    message.append(action).append(" ").append(path).append(": ").append(reason);
    return message;
}

std::string InvalidIntegerMessage(std::string_view text) {
    std::string message = "'";
    message.append(text).append("' is not a valid integer value");
    return message;
}

// Optional spaces, an optional sign and decimal digits: a number, whatever its size.
bool IsWholeNumber(std::string_view text) noexcept {
    // For text that is empty or all spaces the search gives npos; min cuts that to the length, as
    // removing more than the view holds is undefined.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    // A sign alone, such as "-", leaves nothing here and is not a number.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

IoError::IoError(std::string_view action, std::string_view path, std::string_view reason)
    : Error(IoMessage(action, path, reason)), path_(path), reason_(reason) {}

InvalidIntegerError::InvalidIntegerError(std::string_view text)
    : Error(InvalidIntegerMessage(text)), text_(text) {}

std::string InvalidIntegerError::Explained() const {
    // "99999999999" is all digits and gets the range added; "12x" gets the plain message.
    return IsWholeNumber(text_) ? WithRange() : what();
}

std::string InvalidIntegerError::WithRange() const {
    return std::string(what()) +
           " (an identifier is a whole number from -2147483648 to 2147483647)";
}

}  // namespace tunewright
