// Text at the edge of the Win32 API: the program keeps every path and message in UTF-8, Windows
// wants UTF-16. Only built for Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tunewright {

// `text` as UTF-16 in `wide`; answers false, with the system's error code set, when `text` is
// not valid UTF-8.
bool WideFromUtf8(std::string_view text, std::wstring& wide);

// `text` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// The system's own text for an error code, in UTF-8, without the line end and the final full
// stop, for example "The system cannot find the file specified".
std::string SystemMessage(std::uint32_t errorCode);

}  // namespace tunewright
