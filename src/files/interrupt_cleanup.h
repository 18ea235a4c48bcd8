// What the interrupt clean-up finds, kept in one place for every system (interrupts.cpp): the
// temporary files that have a name and are not yet in place, the permissions of a file being
// stamped that were changed to write it, and the kept text. Each system adds how it waits for an
// interrupt, removes a file, sets permissions back, writes text and ends the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/folder.h"

namespace tunewright::cleanup {

// The caller holds InterruptCleanupHold around each of these and the step it describes.
// Answers the record's number, for ForgetTemporary.
int NoteTemporary(NativeHandle folder, std::string name, std::string path);
void ForgetTemporary(int& record) noexcept;
void NoteChangedMode(NativeHandle file, std::uint32_t saved) noexcept;
void ForgetChangedMode() noexcept;

// Calls the function given to OnFirstInterrupt, once; answers false when there is none.
bool TakeFirst(int signal);

// Takes the hold, for good: nothing of a file moves after this. Then removes the temporary
// files, sets the permissions back and writes what is kept, without waiting.
void RunAndKeepHold() noexcept;

// Each system's own part.
void RemoveTemporary(NativeHandle folder, const std::string& name,
                     const std::string& path) noexcept;
void SetModeBack(NativeHandle file, std::uint32_t saved) noexcept;

struct Written {
    std::size_t count = 0;
    int error = 0;  // an errno value
    bool readerGone = false;
};
// Writes at least a part of `text`, waiting as any write does.
Written WriteSome(NativeHandle handle, std::string_view text) noexcept;
// Writes what goes without waiting, and gives up on the rest.
void WriteWithoutWaiting(NativeHandle handle, std::string_view text) noexcept;

// Ends the process as `signal` does by default; kBrokenPipe for a broken pipe.
inline constexpr int kBrokenPipe = -1;
[[noreturn]] void EndAs(int signal) noexcept;

}  // namespace tunewright::cleanup
