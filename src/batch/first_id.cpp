#include "batch/batch.h"

#include <charconv>
#include <system_error>

#include "common/errors.h"

// Apart from the batches, which need a file system: the page in the browser reads a First ID too.
namespace tunewright {

std::int32_t ParseFirstId(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        throw InvalidIntegerError(text);
    }
    // from_chars takes a minus sign but not a plus; after a plus a digit must follow.
    if (text[start] == '+' && start + 1 < text.size() && text[start + 1] != '-') {
        ++start;
    }
    const char* const end = text.data() + text.size();
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(text.data() + start, end, value);
    if (error != std::errc() || stop != end) {
        throw InvalidIntegerError(text);
    }
    return value;
}

}  // namespace tunewright
