// Interrupts on Windows: the console's events, taken on the thread the system starts for them.
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/win32_text.h"
#include "files/file_support.h"
#include "files/interrupt_cleanup.h"
#include "files/interrupts.h"
#include "files/win32_support.h"

namespace tunewright {

namespace {

// The console's events, as the signals that a window's first interrupt is told of.
BOOL WINAPI TakeConsoleEvent(DWORD event) {
    if (cleanup::TakeFirst(event == CTRL_C_EVENT ? SIGINT : SIGTERM)) {
        return TRUE;
    }
    cleanup::RunAndKeepHold();
    return FALSE;  // the system's own handler ends the process
}

}  // namespace

// The console's handler always runs on a thread of its own: that thread is the one that waits.
void InstallInterruptCleanup() {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(TakeConsoleEvent, TRUE); });
}

namespace cleanup {

void RemoveTemporary(NativeHandle, const std::string&, const std::string& path) noexcept {
    try {
        // The file was opened sharing deletion: it goes when its last handle is closed.
        ::DeleteFileW(WidePath("cannot remove", path).c_str());
    } catch (...) {
    }
}

void SetModeBack(NativeHandle file, std::uint32_t saved) noexcept {
    SetAttributesOf(file, saved);
}

Written WriteSome(NativeHandle handle, std::string_view text) noexcept {
    DWORD written = 0;
    const DWORD chunk = ChunkOf(text.size());
    if (::WriteFile(handle, text.data(), chunk, &written, nullptr)) {
        return {written, 0, false};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
        return {0, EPIPE, true};
    }
    return {0, error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO, false};
}

void WriteWithoutWaiting(NativeHandle handle, std::string_view text) noexcept {
    // A pipe whose reader has stopped would keep the write waiting: written only when it can be
    // told not to wait.
    if (::GetFileType(handle) == FILE_TYPE_PIPE) {
        DWORD mode = PIPE_NOWAIT;
        if (!::SetNamedPipeHandleState(handle, &mode, nullptr, nullptr)) {
            return;
        }
    }
    while (!text.empty()) {
        const Written written = WriteSome(handle, text);
        if (written.error != 0 || written.count == 0) {
            return;
        }
        text.remove_prefix(written.count);
    }
}

void EndAs(int signal) noexcept {
    // A broken pipe ends the program with the status a POSIX shell shows for it.
    ::ExitProcess(signal == kBrokenPipe ? 141 : 128 + static_cast<UINT>(signal));
}

}  // namespace cleanup

}  // namespace tunewright
