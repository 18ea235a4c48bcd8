/*
 * Fetches the command line in UTF-16 and keeps it as UTF-8 strings with an argv-style pointer
 * array over them, and switches a console's output code page, restoring it on destruction.
 */
#include "cli/windows_console.h"

#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

#include <stdexcept>
#include <string_view>

#include "common/win32_text.h"

namespace tunewright::cli {

Utf8Arguments::Utf8Arguments() {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        throw std::runtime_error("cannot read the command line: " +
                                 SystemMessage(::GetLastError()));
    }
    arguments_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        arguments_.push_back(Utf8FromWide(wide[i]));
    }
    ::LocalFree(wide);
    // Pointers are taken only after the last string is stored: a reallocation could move short
    // strings, whose characters may sit inside the string object.
    for (std::string& argument : arguments_) {
        pointers_.push_back(argument.data());
    }
    pointers_.push_back(nullptr);
}

Utf8Console::Utf8Console() {
    DWORD mode = 0;
    if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
        ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode)) {
        savedCodePage_ = ::GetConsoleOutputCP();
        // Zero tells the destructor there is nothing to restore.
        if (savedCodePage_ == CP_UTF8 || !::SetConsoleOutputCP(CP_UTF8)) {
            savedCodePage_ = 0;
        }
    }
}

Utf8Console::~Utf8Console() {
    if (savedCodePage_ != 0) {
        ::SetConsoleOutputCP(savedCodePage_);
    }
}

}  // namespace tunewright::cli
