// The interrupt clean-up's records and the clean-up itself, the same on every system.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "files/folder.h"
#include "files/interrupt_cleanup.h"
#include "files/interrupts.h"

namespace tunewright {

namespace {

// Keeps one process-wide set of records of what an interrupted program must undo or still write,
// and does that work when it ends. Writers note and forget their steps under the recursive `hold`.
// RunAndKeepHold takes the same lock, so it sees each such step whole, and calls the system's own
// functions to remove, set back and write. KeptOutput and KeepErasure put their text in the same
// records, while the callback for the first interrupt has a lock of its own.
struct Temporary {
    NativeHandle folder;
    std::string name;  // empty: a free record
    std::string path;
};

struct Records {
    // Recursive because WriteOut calls EndByBrokenPipe with the hold taken, and RunAndKeepHold
    // locks it again on that thread.
    std::recursive_mutex hold;
    std::vector<Temporary> temporaries;
    NativeHandle changedFile = NoNativeHandle();
    std::uint32_t changedSaved = 0;
    NativeHandle keptHandle = NoNativeHandle();
    std::string kept;
    NativeHandle erasureHandle = NoNativeHandle();
    std::string erasure;

    std::mutex firstLock;  // around calling `first`, so that it is not called once forgotten
    std::function<void(int)> first;
};

// Never destroyed: a signal may come while the program's statics are going.
Records& TheRecords() {
    static Records* const records = new Records;
    return *records;
}

}  // namespace

namespace cleanup {

// The answer is an index into the vector, so records are reused but never erased: with 0, 1 and 2
// in use, forgetting 1 leaves 2 valid and the next file gets 1. `name` must not be empty, or its
// record would count as free.
int NoteTemporary(NativeHandle folder, std::string name, std::string path) {
    std::vector<Temporary>& temporaries = TheRecords().temporaries;
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        if (temporaries[i].name.empty()) {
            temporaries[i] = {folder, std::move(name), std::move(path)};
            return static_cast<int>(i);
        }
    }
    temporaries.push_back({folder, std::move(name), std::move(path)});
    return static_cast<int>(temporaries.size() - 1);
}

// Setting `record` to -1 makes a second call harmless, even after another file has taken the same
// slot.
void ForgetTemporary(int& record) noexcept {
    if (record >= 0) {
        Temporary& temporary = TheRecords().temporaries[static_cast<std::size_t>(record)];
        temporary.name.clear();
        temporary.path.clear();
        record = -1;
    }
}

// There is room for one file: noting a second before the first is forgotten loses the first one's
// permissions.
void NoteChangedMode(NativeHandle file, std::uint32_t saved) noexcept {
    TheRecords().changedFile = file;
    TheRecords().changedSaved = saved;
}

void ForgetChangedMode() noexcept {
    TheRecords().changedFile = NoNativeHandle();
}

bool TakeFirst(int signal) {
    Records& records = TheRecords();
    const std::lock_guard lock(records.firstLock);
    if (!records.first) {
        return false;
    }
    // Emptied before the call, so the next interrupt finds nothing here and cleans up. As
    // `firstLock` is held during the call and is not recursive, `first` must not call
    // OnFirstInterrupt.
    const std::function<void(int)> first = std::exchange(records.first, {});
    first(signal);
    return true;
}

void RunAndKeepHold() noexcept {
    Records& records = TheRecords();
    // Never unlocked: another thread that wants the hold waits here until the process ends.
    records.hold.lock();
    for (const Temporary& temporary : records.temporaries) {
        if (!temporary.name.empty()) {
            RemoveTemporary(temporary.folder, temporary.name, temporary.path);
        }
    }
    if (records.changedFile != NoNativeHandle()) {
        SetModeBack(records.changedFile, records.changedSaved);
    }
    if (records.erasureHandle != NoNativeHandle() && !records.erasure.empty()) {
        WriteWithoutWaiting(records.erasureHandle, records.erasure);
    }
    if (records.keptHandle != NoNativeHandle() && !records.kept.empty()) {
        WriteWithoutWaiting(records.keptHandle, records.kept);
    }
}

}  // namespace cleanup

void OnFirstInterrupt(std::function<void(int)> first) {
    Records& records = TheRecords();
    const std::lock_guard lock(records.firstLock);
    records.first = std::move(first);
}

InterruptCleanupHold::InterruptCleanupHold() noexcept {
    TheRecords().hold.lock();
}

InterruptCleanupHold::~InterruptCleanupHold() {
    TheRecords().hold.unlock();
}

KeptOutput::KeptOutput(NativeHandle handle) noexcept {
    const InterruptCleanupHold hold;
    TheRecords().keptHandle = handle;
    TheRecords().kept.clear();
}

KeptOutput::~KeptOutput() {
    const InterruptCleanupHold hold;
    TheRecords().keptHandle = NoNativeHandle();
    TheRecords().kept.clear();
}

void KeptOutput::Keep(std::string_view text) {
    const InterruptCleanupHold hold;
    TheRecords().kept.append(text);
}

std::size_t KeptOutput::Size() const {
    const InterruptCleanupHold hold;
    return TheRecords().kept.size();
}

int KeptOutput::WriteOut(std::size_t count) {
    Records& records = TheRecords();
    std::string text;
    NativeHandle handle = NoNativeHandle();
    {
        const InterruptCleanupHold hold;
        // A copy, since Keep may change the kept text during the write; a `count` beyond its size
        // takes all there is.
        text.assign(records.kept, 0, count);
        handle = records.keptHandle;
    }
    std::string_view left = text;
    while (!left.empty()) {
        // A write to a pipe or a terminal may wait for long: not under the hold, so that a
        // signal still ends the program meanwhile. What it took is then no longer kept.
        const cleanup::Written written = cleanup::WriteSome(handle, left);
        const InterruptCleanupHold hold;
        if (written.readerGone) {
            EndByBrokenPipe();
        }
        // With 15 bytes kept and a `count` of 10, a write that takes 4 leaves 11 kept and 6 to
        // write; an error then drops those 6, and the 5 beyond `count` stay kept.
        const std::size_t done = written.error != 0 ? left.size() : written.count;
        records.kept.erase(0, done);
        if (written.error != 0) {
            return written.error;
        }
        left.remove_prefix(done);
    }
    return 0;
}

void KeepErasure(NativeHandle handle, std::string_view text) {
    const InterruptCleanupHold hold;
    TheRecords().erasureHandle = text.empty() ? NoNativeHandle() : handle;
    TheRecords().erasure.assign(text);
}

void EndByBrokenPipe() {
    cleanup::RunAndKeepHold();
    cleanup::EndAs(cleanup::kBrokenPipe);
}

}  // namespace tunewright
