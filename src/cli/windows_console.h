// What a console program needs on Windows to see and show every letter: the arguments as the
// system holds them, in UTF-16, turned into the UTF-8 the rest of the program uses, and a console
// that shows the UTF-8 it is given. Only built for Windows.
#pragma once

#include <string>
#include <vector>

namespace tunewright::cli {

// The program's arguments in UTF-8. The narrow ones that main() receives are in the ANSI code
// page and have lost every letter outside it.
class Utf8Arguments {
public:
    Utf8Arguments();

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(pointers_.size()) - 1; }
    [[nodiscard]] char** Values() noexcept { return pointers_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
};

// Switches the console's output to UTF-8 for the lifetime of the object and back to the code
// page it had, which the console keeps after the program ends. Does nothing when the output is
// not a console: a file or a pipe receives the UTF-8 bytes as they are.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned savedCodePage_ = 0;
};

}  // namespace tunewright::cli
