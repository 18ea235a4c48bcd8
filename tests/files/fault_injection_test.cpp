// Every system call of the file layer, one at a time, made to fail in the middle of a real batch:
// the batch must stop at the file concerned with the system's reason, keep the log and the
// identifier counter as they were at that file, and leave every file either as it was or
// completely done, with no temporary file behind.
#include <gtest/gtest.h>

#include <sched.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch.h"
#include "batch/convert_file.h"
#include "batch/tune_file.h"
#include "common/errors.h"
#include "files/file.h"
#include "files/system_calls.h"
#include "re/stamp_re_id.h"
#include "support/another_users_links.h"
#include "support/re_files.h"
#include "support/test_files.h"

// Allocations larger than this fail while it is not 0, as they would on a machine out of memory.
std::atomic<std::size_t> failAllocationsOver{0};

void* operator new(std::size_t size) {
    const std::size_t limit = failAllocationsOver.load();
    if (limit != 0 && size > limit) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace tunewright {
namespace {

using sys::Call;
using testing::Bytes;
using testing::TempDir;

// A bound on how long a signal sent to the process takes to end it: a test that waits this long
// for its end has lost the signal.
constexpr auto kSignalBound = std::chrono::seconds(30);

const char* NameOf(Call call) {
    switch (call) {
        case Call::kOpen:
            return "open";
        case Call::kRead:
            return "read";
        case Call::kWrite:
            return "write";
        case Call::kSizeQuery:
            return "size query";
        case Call::kClose:
            return "close";
        case Call::kRename:
            return "rename";
        case Call::kChangeMode:
            return "change of mode";
        case Call::kSync:
            return "flush to disk";
        case Call::kLink:
            return "link";
        case Call::kWriteOut:
            return "write-out";
    }
    return "?";
}

class MemoryLog final : public BatchLog {
public:
    void Clear() override { lines.clear(); }
    void Add(const FileOutcome& outcome) override { lines.push_back(LogLine(outcome)); }
    std::vector<std::string> lines;
};

// One file of a scenario as it is laid out before the batch runs.
struct FileSetup {
    std::string name;
    std::string contents;
    unsigned permissions;
};

// A file's bytes and permission bits.
struct FileState {
    Bytes bytes;
    unsigned permissions = 0;

    friend bool operator==(const FileState&, const FileState&) = default;
};

using Folder = std::map<std::string, FileState>;

void PrintTo(const FileState& state, std::ostream* out) {
    *out << state.bytes.size() << " bytes, mode " << std::oct << state.permissions << std::dec;
}

// What one batch run left behind.
struct Outcome {
    bool stopped = false;
    std::string errorName;  // the file the error names, relative to the folder
    std::string errorReason;
    std::vector<std::string> log;
    std::int32_t currentId = 0;
    Folder files;   // every file in the folder afterwards
    int calls = 0;  // the calls of the kind chosen for the fault
};

struct Scenario {
    BatchCommand command;
    std::vector<FileSetup> setup;
    std::vector<std::string> batch;
    // The files each batch entry reads or writes.
    std::vector<std::vector<std::string>> filesOfEntry;
    std::int32_t firstId;
    // Whether the file of the entry that stopped the batch may be found done: a stamp whose
    // close failed has already written its four bytes in place.
    bool stoppedEntryMayBeDone;
};

void LayOut(const Scenario& scenario, const TempDir& folder) {
    for (const FileSetup& file : scenario.setup) {
        testing::WriteFile(folder / file.name, file.contents);
        testing::SetPermissions(folder / file.name, file.permissions);
    }
}

Folder Snapshot(const TempDir& folder) {
    Folder files;
    for (const std::string& name : folder.Names()) {
        files[name] = {testing::ReadFile(folder / name), testing::PermissionsOf(folder / name)};
    }
    return files;
}

// Runs the scenario's batch in a fresh folder, with the `nth` call of kind `call` failing with
// `error` when `nth` is not 0, and every write taking at most `writeLimit` bytes when that is
// not 0.
Outcome RunBatch(const Scenario& scenario, Call call, int nth, int error,
                 std::size_t writeLimit = 0) {
    TempDir folder;
    LayOut(scenario, folder);
    std::vector<std::string> batch;
    for (const std::string& name : scenario.batch) {
        batch.push_back(folder / name);
    }

    Outcome outcome;
    MemoryLog log;
    log.lines.emplace_back("a line from the previous command");
    outcome.currentId = -1;
    sys::FailNthCall(call, nth, error);
    sys::LimitWrites(writeLimit);
    try {
        const std::string firstId = std::to_string(scenario.firstId);
        if (scenario.command == BatchCommand::kConvert) {
            RunConvertBatch(batch, firstId, log, outcome.currentId);
        } else {
            RunStampBatch(batch, firstId, log, outcome.currentId);
        }
    } catch (const IoError& raised) {
        outcome.stopped = true;
        const std::string prefix = folder.Path().string() + "/";
        EXPECT_EQ(raised.Path().rfind(prefix, 0), 0u) << raised.what();
        EXPECT_NE(std::string(raised.what()).find(raised.Path()), std::string::npos);
        EXPECT_NE(std::string(raised.what()).find(raised.Reason()), std::string::npos);
        outcome.errorName = raised.Path().substr(prefix.size());
        outcome.errorReason = raised.Reason();
    }
    outcome.calls = sys::CallCount(call);
    sys::ResetFaults();

    outcome.log = log.lines;
    outcome.files = Snapshot(folder);
    return outcome;
}

// A batch that stopped at entry `stopped` (or ran to its end when `stopped` is the batch's size)
// must have left: the log lines and identifiers of the entries before it, their files done as
// in the fault-free run, and every other file exactly as laid out, permissions included.
void ExpectStoppedCleanly(const Scenario& scenario, const Outcome& faulty, const Outcome& clean,
                          const Folder& before, std::size_t stopped) {
    ASSERT_LE(stopped, clean.log.size());
    const std::vector<std::string> linesBefore(clean.log.begin(), clean.log.begin() + stopped);
    EXPECT_EQ(faulty.log, linesBefore);
    std::int32_t idsUsed = 0;
    for (const std::string& line : linesBefore) {
        idsUsed += line.ends_with(kConvertionFailed) ? 0 : 1;
    }
    EXPECT_EQ(faulty.currentId, scenario.firstId + idsUsed);

    Folder expected = before;
    for (std::size_t i = 0; i < stopped; ++i) {
        for (const std::string& name : scenario.filesOfEntry[i]) {
            if (clean.files.count(name) != 0) {
                expected[name] = clean.files.at(name);
            } else {
                expected.erase(name);
            }
        }
    }
    if (stopped < scenario.batch.size() && scenario.stoppedEntryMayBeDone) {
        for (const std::string& name : scenario.filesOfEntry[stopped]) {
            if (faulty.files.count(name) != 0 && clean.files.count(name) != 0 &&
                faulty.files.at(name) == clean.files.at(name)) {
                expected[name] = clean.files.at(name);
            }
        }
    }
    // Equal folders also mean that no temporary or partial file remains.
    EXPECT_EQ(faulty.files, expected);
}

struct FaultKind {
    Call call;
    int error;
    // False where some calls of the kind are made on a way that has already given up on the
    // file, such as the quiet close of a source that did not fit.
    bool everyFaultStops;
    // When not 0, every write takes at most this many bytes, so that a file fails half written.
    std::size_t writeLimit = 0;
};

const Scenario kConvertScenario{
    BatchCommand::kConvert,
    {
        {"a.txt", "Alpha:d=4,o=5,b=120:c,d,e,f\n", 0644},
        // A read-only source, and an RE file from earlier that only a success may replace.
        {"b.txt", "Beta:d=8,o=6,b=100:c,c,p,p,g#5,32a.\n", 0444},
        {"b.re", std::string("an RE file from an earlier conversion"), 0640},
        {"bad.txt", "Bad:d=4,o=3,b=100:c\n", 0644},
        {"c.txt", "Gamma:d=4,o=5,b=63:1c,2d,4c,8d,16c,32d\n", 0600},
    },
    {"a.txt", "b.txt", "bad.txt", "c.txt"},
    {{"a.txt", "a.re"}, {"b.txt", "b.re"}, {"bad.txt", "bad.re"}, {"c.txt", "c.re"}},
    100,
    false,
};

// An RE file as text, for a scenario's setup.
std::string ReText(std::string_view rttl, std::int32_t id) {
    const Bytes bytes = testing::ReFileOf(rttl, id);
    return std::string(bytes.begin(), bytes.end());
}

const Scenario kStampScenario{
    BatchCommand::kStamp,
    {
        {"x.re", ReText("X:d=4,o=5,b=120:c,d\n", 1), 0644},
        {"y.re", ReText("Read-only Y:d=4,o=5,b=120:e,f,g\n", 2), 0444},
        {"z.re", ReText(":d=4,o=5,b=120:a\n", 3), 0600},
    },
    {"x.re", "y.re", "z.re"},
    {{"x.re"}, {"y.re"}, {"z.re"}},
    5,
    true,
};

struct FaultCase {
    const char* label;
    const Scenario* scenario;
    FaultKind kind;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.label;
}

class InjectedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFault, StopsTheBatchAndLeavesEveryFileWhole) {
    const Scenario& scenario = *GetParam().scenario;
    const FaultKind kind = GetParam().kind;

    const Folder before = [&] {
        TempDir folder;
        LayOut(scenario, folder);
        return Snapshot(folder);
    }();
    const Outcome clean = RunBatch(scenario, kind.call, 0, 0, kind.writeLimit);
    ASSERT_FALSE(clean.stopped) << clean.errorName << ": " << clean.errorReason;
    ASSERT_EQ(clean.log.size(), scenario.batch.size());
    if (kind.writeLimit != 0) {
        const Outcome whole = RunBatch(scenario, kind.call, 0, 0);
        EXPECT_EQ(clean.files, whole.files) << "short writes must still write every byte";
    }
    if (kind.call == Call::kWriteOut && clean.calls == 0) {
        GTEST_SKIP() << "the test folder's file system is not ext4 or XFS, and is flushed whole "
                        "(syncfs) instead of file by file";
    }
    ASSERT_GT(clean.calls, 0) << "the batch makes no " << NameOf(kind.call) << " call";

    int stops = 0;
    for (int nth = 1; nth <= clean.calls; ++nth) {
        SCOPED_TRACE(std::string(NameOf(kind.call)) + " call " + std::to_string(nth) + " of " +
                     std::to_string(clean.calls) + " fails with " + std::strerror(kind.error));
        const Outcome faulty = RunBatch(scenario, kind.call, nth, kind.error, kind.writeLimit);
        std::size_t stopped = scenario.batch.size();
        if (faulty.stopped) {
            ++stops;
            EXPECT_EQ(faulty.errorReason, std::strerror(kind.error));
            for (std::size_t i = 0; i < scenario.batch.size(); ++i) {
                for (const std::string& name : scenario.filesOfEntry[i]) {
                    if (faulty.errorName == name) {
                        stopped = i;
                    }
                }
            }
            ASSERT_LT(stopped, scenario.batch.size())
                << "the error names no file of the batch: " << faulty.errorName;
        } else {
            EXPECT_FALSE(kind.everyFaultStops) << "the fault went unnoticed";
        }
        ExpectStoppedCleanly(scenario, faulty, clean, before, stopped);
    }
    if (kind.error == EINTR) {
        EXPECT_EQ(stops, 0) << "an interrupted call is retried or done, never reported";
    } else {
        EXPECT_GT(stops, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileLayer, InjectedFault,
    ::testing::Values(
        FaultCase{"ConvertOpen", &kConvertScenario, {Call::kOpen, EACCES, true}},
        FaultCase{"ConvertRead", &kConvertScenario, {Call::kRead, EIO, true}},
        FaultCase{"ConvertWrite", &kConvertScenario, {Call::kWrite, ENOSPC, true}},
        FaultCase{
            "ConvertWriteAfterShortWrites", &kConvertScenario, {Call::kWrite, ENOSPC, true, 5}},
        FaultCase{"ConvertSizeQuery", &kConvertScenario, {Call::kSizeQuery, EIO, true}},
        // The source that does not fit is closed quietly: its reading has already failed.
        FaultCase{"ConvertClose", &kConvertScenario, {Call::kClose, EIO, false}},
        FaultCase{"ConvertRename", &kConvertScenario, {Call::kRename, EXDEV, true}},
        FaultCase{"ConvertChangeMode", &kConvertScenario, {Call::kChangeMode, EPERM, true}},
        FaultCase{"ConvertSync", &kConvertScenario, {Call::kSync, EIO, true}},
        FaultCase{"ConvertLink", &kConvertScenario, {Call::kLink, EMLINK, true}},
        FaultCase{"ConvertWriteOut", &kConvertScenario, {Call::kWriteOut, EIO, true}},
        FaultCase{"ConvertReadInterrupted", &kConvertScenario, {Call::kRead, EINTR, false}},
        FaultCase{"ConvertWriteInterrupted", &kConvertScenario, {Call::kWrite, EINTR, false}},
        FaultCase{"ConvertCloseInterrupted", &kConvertScenario, {Call::kClose, EINTR, false}},
        // A file refused for writing is opened for reading and made writable when it is
        // read-only; the others stop the batch.
        FaultCase{"StampOpenRefused", &kStampScenario, {Call::kOpen, EACCES, false}},
        FaultCase{"StampOpen", &kStampScenario, {Call::kOpen, EMFILE, true}},
        FaultCase{"StampRead", &kStampScenario, {Call::kRead, EIO, true}},
        FaultCase{"StampWrite", &kStampScenario, {Call::kWrite, EIO, true}},
        FaultCase{"StampSizeQuery", &kStampScenario, {Call::kSizeQuery, EIO, true}},
        FaultCase{"StampClose", &kStampScenario, {Call::kClose, EIO, true}},
        FaultCase{"StampWriteInterrupted", &kStampScenario, {Call::kWrite, EINTR, false}}),
    [](const auto& test) { return std::string(test.param.label); });

// The seam's own bookkeeping: the chosen call fails once, with the chosen errno, and the calls
// after it run normally.
TEST(InjectedFault, FailsOnlyTheChosenCall) {
    TempDir folder;
    const std::string source = folder / "song.txt";
    testing::WriteFile(source, "Song:d=4,o=5,b=120:c\n");
    ReadFailure failure;

    // The opens of a conversion: the folder, the source, the temporary file.
    sys::FailNthCall(Call::kOpen, 3, ENAMETOOLONG);
    try {
        ConvertRttlFile(source, 1, failure);
        ADD_FAILURE() << "the third open, of the temporary file, did not fail";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), folder / "song.re");
        EXPECT_EQ(error.Reason(), std::strerror(ENAMETOOLONG));
    }
    EXPECT_EQ(sys::CallCount(Call::kOpen), 3);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.txt"});

    EXPECT_TRUE(ConvertRttlFile(source, 1, failure));
    EXPECT_EQ(sys::CallCount(Call::kOpen), 6);
    sys::ResetFaults();
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"song.re", "song.txt"}));
}

// Another user who may write the folder swaps the name of the file being stamped for a link to
// a victim file of theirs choosing, right after the stamp has opened it: the victim keeps its
// bytes and its permissions, and either the file first opened is stamped or nothing is.
struct SwapCase {
    const char* label;
    unsigned permissions;
    bool refusedForWriting;  // as for a user who may not write the file until it is made writable
    int swapAfterOpen;
};

TEST(SwappedName, TheStampNeverReachesTheFileTheLinkLeadsTo) {
    // The opens of a stamp: the folder, the file, and for a file refused for writing, the file
    // for reading and once more for writing.
    const SwapCase cases[] = {
        {"writable file", 0644, false, 2},
        {"read-only file", 0444, false, 2},
        {"read-only file opened a second time to write it", 0444, true, 3},
        {"read-only file, no write access at all", 0400, true, 3},
    };
    const Bytes original = testing::ReFileOf("Tune:d=4,o=5,b=120:c,d,e\n", 100);
    const Bytes victimBytes = testing::ToBytes("the victim's own bytes, not an RE file at all");
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir folder;
        const std::string path = folder / "x.re";
        const std::string moved = folder / "original.re";
        const std::string victim = folder / "victim";
        testing::WriteFile(path, original);
        testing::SetPermissions(path, c.permissions);
        testing::WriteFile(victim, victimBytes);
        testing::SetPermissions(victim, 0700);

        sys::ResetFaults();
        if (c.refusedForWriting) {
            sys::FailNthCall(Call::kOpen, 2, EACCES);
        }
        sys::AfterNthCall(Call::kOpen, c.swapAfterOpen, [&] {
            ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
            ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
        });
        bool stamped = false;
        try {
            StampReId(path, 0x01020304);
            stamped = true;
        } catch (const IoError& error) {
            EXPECT_EQ(error.Path(), path);
            EXPECT_EQ(error.what(), "cannot open " + path + ": " + error.Reason());
        }
        const int opens = sys::CallCount(Call::kOpen);
        sys::ResetFaults();
        ASSERT_GE(opens, c.swapAfterOpen) << "the name was never swapped";

        EXPECT_EQ(testing::ReadFile(victim), victimBytes);
        EXPECT_EQ(testing::PermissionsOf(victim), 0700u);
        Bytes expected = original;
        if (stamped) {
            expected[0] = 1, expected[1] = 2, expected[2] = 3, expected[3] = 4;
        }
        EXPECT_EQ(testing::ReadFile(moved), expected);
        EXPECT_EQ(testing::PermissionsOf(moved), c.permissions);
        // The open for writing is of the file opened first, never of what its name leads to.
        EXPECT_TRUE(stamped);
    }
}

// The attacker's swap at every step of an open: in another user's folder, a name leads to that
// user's link to their own file, which the link rule follows, and is swapped for their link to
// a root-only device, which the rule refuses, right after one call of the open, each call in
// turn. Whichever step the swap follows, the device is never opened: what the rule and the
// type check judged is what gets opened, or nothing is.
TEST(SwappedName, WhatTheLinkRuleRefusedIsNeverOpened) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "links and devices of another user take root to make";
    }
    TempDir dir;
    const testing::AnotherUsersLinks evil(dir);

    const struct {
        const char* label;
        std::string name;
        std::string refused;
        std::function<void(const std::string&)> open;
    } cases[] = {
        {"source", evil.file, evil.refusedFile,
         [](const std::string& path) { SourceFile source(path); }},
        {"file in place, written", evil.file, evil.refusedFile,
         [](const std::string& path) {
             FileInPlace file(path);
             file.WriteStart(testing::ToBytes("nobody's"));
             file.Close();
         }},
        {"--out", evil.out, evil.refusedOut,
         [](const std::string& path) {
             const NamedOutput output =
                 NamedOutput::Find(tunewright::Folder::OfFile(path, "cannot write"), path);
             if (output.stream) {
                 output.stream->Open();
                 output.stream->Close();
             }
         }},
    };
    const auto swap = [](const std::string& name, const std::string& other) {
        ASSERT_EQ(::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE),
                  0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int swaps = 0;
        int refusals = 0;
        for (const Call call : {Call::kOpen, Call::kSizeQuery}) {
            for (int nth = 1; nth <= 6; ++nth) {
                bool swapped = false;
                sys::ResetFaults();
                sys::AfterNthCall(call, nth, [&] {
                    swap(c.name, c.refused);
                    swapped = true;
                });
                try {
                    c.open(c.name);
                } catch (const IoError& error) {
                    ++refusals;
                    EXPECT_EQ(error.Path(), c.name);
                }
                sys::ResetFaults();
                if (swapped) {
                    swap(c.name, c.refused);
                    ++swaps;
                }
            }
        }
        EXPECT_GT(swaps, 2) << "the name was never swapped";
        EXPECT_GT(refusals, 0) << "no swap fell within an open";
        EXPECT_EQ(evil.DeviceOpensSeen(), 0) << "the device the link rule refused was opened";
    }
}

// SIGTERM in the middle of a batch: the process ends with the signal, every RE file is either
// as it was or complete, and no temporary file is left, wherever the signal falls.
struct InterruptCase {
    const char* label;
    Call call;
    int nth;
    bool unnamedUnsupported;  // the file system has no unnamed files
    // The call is made with the clean-up held off: the batch goes on until the step is whole.
    bool underHold;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
    *out << c.label;
}

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, ASignalLeavesNoTemporaryFile) {
    const InterruptCase c = GetParam();
    TempDir folder;
    testing::WriteFile(folder / "a.txt", "Alpha:d=4,o=5,b=120:c,d,e,f\n");
    testing::WriteFile(folder / "b.txt", "Beta:d=8,o=6,b=100:c,c,p,p,g#5,32a.\n");
    testing::WriteFile(folder / "b.re", "an RE file from an earlier conversion");
    const std::vector<std::string> batch = {folder / "a.txt", folder / "b.txt"};

    EXPECT_EXIT(
        {
            InstallInterruptCleanup();
            if (c.unnamedUnsupported) {
                // The second file's: the folder, a.txt, its unnamed file, b.txt, then this one.
                sys::FailNthCall(Call::kOpen, 5, EOPNOTSUPP);
            }
            // Stops the process where another process would stop it: from outside, between two
            // calls of the file layer. The batch waits there, unless that would keep the
            // clean-up waiting, so that the clean-up finds the file half done.
            sys::AfterNthCall(c.call, c.nth, [underHold = c.underHold] {
                ::kill(::getpid(), SIGTERM);
                if (!underHold) {
                    std::this_thread::sleep_for(kSignalBound);
                }
            });
            MemoryLog log;
            std::int32_t currentId = 0;
            RunConvertBatch(batch, "1", log, currentId);
            std::this_thread::sleep_for(kSignalBound);
        },
        ::testing::KilledBySignal(SIGTERM), "");

    const std::vector<std::string> names = folder.Names();
    for (const std::string& name : names) {
        EXPECT_TRUE(name == "a.txt" || name == "b.txt" || name == "a.re" || name == "b.re")
            << "left behind: " << name;
    }
    const Bytes replaced = testing::ReadFile(folder / "b.re");
    if (c.underHold) {
        EXPECT_EQ(replaced, testing::ReFileOf("Beta:d=8,o=6,b=100:c,c,p,p,g#5,32a.\n", 2));
    } else {
        EXPECT_EQ(replaced, testing::ToBytes("an RE file from an earlier conversion"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileLayer, Interrupted,
    ::testing::Values(
        InterruptCase{"WhileTheUnnamedFileIsWritten", Call::kWrite, 2, false, false},
        InterruptCase{"OnceItHasItsTemporaryName", Call::kLink, 2, false, true},
        InterruptCase{"WhileANamedTemporaryFileIsWritten", Call::kWrite, 2, true, false},
        InterruptCase{"OnceANamedTemporaryFileIsFlushed", Call::kSync, 1, true, false}),
    [](const auto& test) { return std::string(test.param.label); });

// A read-only file being stamped was made writable for the write: the signal sets its
// permissions back before the process ends.
TEST(Interrupted, AStampSetsBackThePermissionsItChanged) {
    TempDir folder;
    const std::string path = folder / "x.re";
    testing::WriteFile(path, testing::ReFileOf("Tune:d=4,o=5,b=120:c,d,e\n", 100));
    testing::SetPermissions(path, 0444);
    EXPECT_EXIT(
        {
            InstallInterruptCleanup();
            // The file's open for writing, after its folder's.
            sys::FailNthCall(Call::kOpen, 2, EACCES);
            // The stamp waits there, with the file made writable, for the clean-up.
            sys::AfterNthCall(Call::kWrite, 1, [] {
                ::kill(::getpid(), SIGTERM);
                std::this_thread::sleep_for(kSignalBound);
            });
            StampReId(path, 7);
            std::this_thread::sleep_for(kSignalBound);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(testing::PermissionsOf(path), 0444u);
    EXPECT_EQ(testing::IdentifierOf(path), 7);
}

// Another user who owns a folder on the path swaps it for a link to a folder of the victim's
// right after the batch opened it: the RE file still goes into the folder the source was read
// from, and nothing, not even a temporary file, reaches the other folder.
TEST(SwappedFolder, TheBatchKeepsWritingIntoTheFolderItOpened) {
    for (const bool intoOutputFolder : {false, true}) {
        SCOPED_TRACE(intoOutputFolder ? "into --output-dir" : "beside the source");
        TempDir dir;
        const std::filesystem::path top = dir.Path();
        std::filesystem::create_directories(top / "evil/sub");
        std::filesystem::create_directories(top / "evil/out");
        std::filesystem::create_directory(top / "victim");
        testing::WriteFile(dir / "evil/sub/x.txt", "X:d=4,o=5,b=120:c,d\n");
        testing::WriteFile(dir / "evil/sub/y.txt", "Y:d=4,o=5,b=120:e\n");
        testing::WriteFile(dir / "victim/x.re", "the victim's own RE file");
        testing::SetPermissions(dir / "victim/x.re", 0600);
        const std::string swapped = intoOutputFolder ? "evil/out" : "evil/sub";

        // The first open is the output folder's when there is one, made or opened before the
        // first source, and the source's folder's otherwise.
        sys::ResetFaults();
        sys::AfterNthCall(Call::kOpen, 1, [&] {
            std::filesystem::rename(top / swapped, top / (swapped + ".old"));
            std::filesystem::create_directory_symlink("../victim", top / swapped);
        });
        MemoryLog log;
        std::int32_t currentId = 0;
        const std::vector<std::string> batch = {dir / "evil/sub/x.txt", dir / "evil/sub/y.txt"};
        if (intoOutputFolder) {
            PathSpan paths(batch);
            RunConvertBatch(paths, "1", log, currentId, dir / "evil/out");
        } else {
            RunConvertBatch(batch, "1", log, currentId);
        }
        sys::ResetFaults();

        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{"x.txt -> Converted OK", "y.txt -> Converted OK"}));
        EXPECT_EQ(testing::IdentifierOf(dir / (swapped + ".old/x.re")), 1);
        EXPECT_EQ(testing::IdentifierOf(dir / (swapped + ".old/y.re")), 2);
        EXPECT_EQ(testing::ReadFile(dir / "victim/x.re"),
                  testing::ToBytes("the victim's own RE file"));
        std::vector<std::string> inVictim;
        for (const auto& entry : std::filesystem::directory_iterator(top / "victim")) {
            inVictim.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(inVictim, std::vector<std::string>{"x.re"});
    }
}

// Another program makes a folder that Folder::Make is about to make, right after the folder
// above it was opened: a real folder is taken as made, a link there is refused and not followed,
// and a failure to make one names it with the system's reason.
TEST(MadeFolder, WhatAppearsMeanwhileIsTakenOnlyIfItIsAFolder) {
    TempDir dir;
    const std::filesystem::path top = dir.Path();
    std::filesystem::create_directory(top / "elsewhere");
    const std::string path = dir / "new/sub";
    // The opens of the path, then of "new", fail; the third opens the test's folder.
    sys::ResetFaults();
    sys::AfterNthCall(Call::kOpen, 3, [&] { std::filesystem::create_directory(top / "new"); });
    const std::shared_ptr<const tunewright::Folder> made = tunewright::Folder::Make(path);
    sys::ResetFaults();
    EXPECT_EQ(made->Prefix(), path + "/");
    testing::WriteFile(dir / "new/sub/x", "x");  // the open folder is the one at the path
    EXPECT_TRUE(CreateNewFile(*made, path + "/y", testing::ToBytes("y")));
    EXPECT_EQ(testing::ReadFile(dir / "new/sub/y"), testing::ToBytes("y"));

    sys::AfterNthCall(Call::kOpen, 3, [&] {
        std::filesystem::create_directory_symlink(top / "elsewhere", top / "planted");
    });
    try {
        tunewright::Folder::Make(dir / "planted/sub");
        ADD_FAILURE() << "a planted link was followed";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), dir / "planted");
        EXPECT_EQ(error.Reason(),
                  "the name is taken by a symbolic link, and no link is followed in the folders "
                  "being made");
    }
    sys::ResetFaults();
    EXPECT_TRUE(std::filesystem::is_empty(top / "elsewhere"));

    // Opens of the path, of "a" and of the test's folder, then the making of "a".
    sys::FailNthCall(Call::kOpen, 4, EACCES);
    try {
        tunewright::Folder::Make(dir / "a/b");
        ADD_FAILURE() << "a refused folder was taken as made";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(),
                     ("cannot create folder " + dir / "a: " + std::strerror(EACCES)).c_str());
    }
    sys::ResetFaults();
    EXPECT_FALSE(std::filesystem::exists(top / "a"));
}

// Hides /proc in a mount namespace of this process, converts a new RE file and one over an
// earlier RE file, and answers 0 when each was written once and nothing was left behind.
int ConvertWithoutProc() {
    TempDir folder;
    testing::WriteFile(folder / "a.txt", "Alpha:d=4,o=5,b=120:c,d,e,f\n");
    testing::WriteFile(folder / "b.txt", "Beta:d=8,o=6,b=100:c,c,p,p,g#5,32a.\n");
    testing::WriteFile(folder / "b.re", "an RE file from an earlier conversion");
    const std::vector<std::string> batch = {folder / "a.txt", folder / "b.txt"};
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
        std::fprintf(stderr, "cannot hide /proc: %s\n", std::strerror(errno));
        return 2;
    }
    sys::ResetFaults();
    MemoryLog log;
    std::int32_t currentId = 0;
    RunConvertBatch(batch, "1", log, currentId);
    const int writes = sys::CallCount(Call::kWrite);
    const bool done =
        folder.Names() == std::vector<std::string>{"a.re", "a.txt", "b.re", "b.txt"} &&
        testing::IdentifierOf(folder / "b.re") == 2;
    std::fprintf(stderr, "%d writes for 2 files, %s\n", writes,
                 done ? "both converted, nothing left behind" : "not as expected");
    return writes == 2 && done ? 0 : 1;
}

// Where /proc is missing, an unnamed file could not be named: that is known before any file is
// written, so each RE file is written once, into a named temporary file, and none is left.
TEST(UnnamedFiles, WithoutProcEachFileIsWrittenOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "hiding /proc takes a mount namespace of root's; the tests run as uid "
                     << ::geteuid();
    }
    // A fresh process, so that nothing was decided before /proc went. It ends at once: the leak
    // checker would look for /proc at the end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(ConvertWithoutProc()), ::testing::ExitedWithCode(0), "");
}

// Out of memory while a file is read whole, the error names the file.
TEST(OutOfMemory, TheErrorNamesTheFile) {
    TempDir folder;
    const std::string path = folder / "big.re";
    testing::WriteFile(path, std::string(8000, 'x'));
    std::vector<std::uint8_t> bytes;
    ReadFailure failure;
    failAllocationsOver = 4096;
    try {
        ReadReFileBytes(path, bytes, failure);
        failAllocationsOver = 0;
        ADD_FAILURE() << "8000 bytes were held";
    } catch (const IoError& error) {
        failAllocationsOver = 0;
        EXPECT_EQ(error.Path(), path);
        EXPECT_EQ(error.Reason(), std::strerror(ENOMEM));
    } catch (const std::bad_alloc&) {
        failAllocationsOver = 0;
        ADD_FAILURE() << "std::bad_alloc named no file";
    }
}

// SIGINT, SIGTERM and SIGHUP reach no thread of the program but the file layer's own: blocked in
// the thread that installs the clean-up and in every thread started after it, and still taken,
// the process ending by the signal.
TEST(Interrupted, NoThreadOfTheProgramTakesTheSignals) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto blocked = [] {
                sigset_t mask;
                ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                return sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                       sigismember(&mask, SIGHUP) == 1;
            };
            InstallInterruptCleanup();
            bool otherBlocked = false;
            std::thread other([&] { otherBlocked = blocked(); });
            other.join();
            if (!otherBlocked || !blocked()) {
                std::exit(1);
            }
            ::kill(::getpid(), SIGHUP);
            std::this_thread::sleep_for(kSignalBound);
            std::exit(2);
        },
        ::testing::KilledBySignal(SIGHUP), "");
}

// A batch whose RE files replace earlier ones: `count` sources t0.txt, t1.txt, ... beside
// t0.re, t1.re, ... that hold "old N".
struct ReplacingBatch {
    explicit ReplacingBatch(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "t" + std::to_string(i);
            testing::WriteFile(folder / (name + ".txt"), "T:d=4,o=5,b=120:c,d\n");
            testing::WriteFile(folder / (name + ".re"), "old " + std::to_string(i));
            paths.push_back(folder / (name + ".txt"));
        }
    }

    [[nodiscard]] bool IsOld(int i) const {
        return testing::ReadFile(folder / ("t" + std::to_string(i) + ".re")) ==
               testing::ToBytes("old " + std::to_string(i));
    }

    [[nodiscard]] std::int32_t IdOf(int i) const {
        return testing::IdentifierOf(folder / ("t" + std::to_string(i) + ".re"));
    }

    [[nodiscard]] bool NoTemporaryFile() const {
        const std::vector<std::string> names = folder.Names();
        return std::none_of(names.begin(), names.end(),
                            [](const std::string& name) { return name.starts_with("."); });
    }

    TempDir folder;
    std::vector<std::string> paths;
};

// The descriptors this process holds open.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// The lines of a batch that passes over the files it cannot put in place, and those files.
class GoingOnLog final : public BatchLog {
public:
    void Clear() override {}
    void Add(const FileOutcome& outcome) override { lines.push_back(LogLine(outcome)); }
    bool GoOnAfter(std::string_view path, const Error&) override {
        skipped.emplace_back(path);
        return true;
    }
    std::vector<std::string> lines;
    std::vector<std::string> skipped;
};

// Replaced RE files are made durable a group at a time: one flush for many files, never one per
// file. When that flush fails, no file of the group is renamed, no temporary file remains, and
// the batch stops naming the group's first file; the files before the group are done.
TEST(ReplacingGroups, OneFlushPerGroupAndAFailedFlushLeavesTheWholeGroupAsItWas) {
    {
        ReplacingBatch batch(300);
        sys::ResetFaults();
        MemoryLog log;
        std::int32_t currentId = 0;
        const std::size_t descriptors = OpenDescriptors();
        RunConvertBatch(batch.paths, "1", log, currentId);
        const int flushes = sys::CallCount(Call::kSync);
        sys::ResetFaults();
        // The replaced files, held across their renames, are all let go by the batch's end.
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_EQ(log.lines.size(), 300u);
        EXPECT_EQ(currentId, 301);
        EXPECT_EQ(batch.IdOf(299), 300);
        // 256 files a group at most, and a group also ends once its first file is 300 ms old.
        EXPECT_GE(flushes, 2);
        EXPECT_LE(flushes, 30) << "far more than one flush per group";
        EXPECT_TRUE(batch.NoTemporaryFile());
    }

    ReplacingBatch batch(4);
    testing::WriteFile(batch.folder / "new.txt", "New:d=4,o=5,b=120:e\n");
    std::vector<std::string> paths = {batch.folder / "new.txt"};
    paths.insert(paths.end(), batch.paths.begin(), batch.paths.end());
    sys::FailNthCall(Call::kSync, 1, EIO);
    MemoryLog log;
    std::int32_t currentId = 0;
    try {
        RunConvertBatch(paths, "1", log, currentId);
        ADD_FAILURE() << "the failed flush went unnoticed";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), batch.folder / "t0.re");
        EXPECT_EQ(error.Reason(), std::strerror(EIO));
    }
    sys::ResetFaults();
    EXPECT_EQ(log.lines, std::vector<std::string>{"new.txt -> Converted OK"});
    EXPECT_EQ(currentId, 2);
    EXPECT_EQ(testing::IdentifierOf(batch.folder / "new.re"), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(batch.IsOld(i)) << i;
    }
    EXPECT_TRUE(batch.NoTemporaryFile());
}

// Stopped between two files (the window's Cancel), the files before go into place, flushed,
// and are reported; nothing of the files after remains.
TEST(ReplacingGroups, AStopPutsTheFilesBeforeInPlaceAndNothingAfter) {
    class StoppingLog final : public BatchLog {
    public:
        void Clear() override {}
        void Add(const FileOutcome& outcome) override { lines.push_back(LogLine(outcome)); }
        // Asked before each file: the third ends the batch.
        [[nodiscard]] bool StopRequested() const override { return ++asked_ > 2; }
        std::vector<std::string> lines;

    private:
        mutable int asked_ = 0;
    };
    ReplacingBatch batch(5);
    StoppingLog log;
    std::int32_t currentId = 0;
    RunConvertBatch(batch.paths, "7", log, currentId);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"t0.txt -> Converted OK", "t1.txt -> Converted OK"}));
    EXPECT_EQ(currentId, 9);
    EXPECT_EQ(batch.IdOf(0), 7);
    EXPECT_EQ(batch.IdOf(1), 8);
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(batch.IsOld(i)) << i;
    }
    EXPECT_TRUE(batch.NoTemporaryFile());
}

// A file of a group that cannot be put in place, passed over with GoOnAfter, uses no
// identifier: the files after it in the group are converted again with the identifiers left.
TEST(ReplacingGroups, AFilePassedOverInAGroupUsesNoIdentifier) {
    ReplacingBatch batch(4);
    // The renames of t0.re, then t1.re: the second fails.
    sys::FailNthCall(Call::kRename, 2, EXDEV);
    GoingOnLog log;
    std::int32_t currentId = 0;
    const std::size_t descriptors = OpenDescriptors();
    RunConvertBatch(batch.paths, "100", log, currentId);
    sys::ResetFaults();
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(log.skipped, std::vector<std::string>{batch.paths[1]});
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"t0.txt -> Converted OK", "t2.txt -> Converted OK",
                                        "t3.txt -> Converted OK"}));
    EXPECT_EQ(batch.IdOf(0), 100);
    EXPECT_TRUE(batch.IsOld(1));
    EXPECT_EQ(batch.IdOf(2), 101);
    EXPECT_EQ(batch.IdOf(3), 102);
    EXPECT_EQ(currentId, 103);
    EXPECT_TRUE(batch.NoTemporaryFile());
}

// A group is flushed on a thread of its own while the batch converts the next files, which wait
// behind it. When its flush fails, nothing of it nor of the files behind it goes into place, and
// the batch stops naming its first file; when one of its files cannot be renamed and the batch
// goes on, the files after that one, those behind the group included, are converted again with
// the identifiers left.
TEST(ReplacingGroups, TheFilesBehindAGroupBeingFlushedShareItsFate) {
    {
        ReplacingBatch batch(300);
        sys::FailNthCall(Call::kSync, 1, EIO);
        MemoryLog log;
        std::int32_t currentId = 0;
        try {
            RunConvertBatch(batch.paths, "1", log, currentId);
            ADD_FAILURE() << "the failed flush went unnoticed";
        } catch (const IoError& error) {
            EXPECT_EQ(error.Path(), batch.folder / "t0.re");
            EXPECT_EQ(error.Reason(), std::strerror(EIO));
        }
        sys::ResetFaults();
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(currentId, 1);
        for (int i = 0; i < 300; ++i) {
            EXPECT_TRUE(batch.IsOld(i)) << i;
        }
        EXPECT_TRUE(batch.NoTemporaryFile());
    }

    ReplacingBatch batch(300);
    sys::FailNthCall(Call::kRename, 2, EXDEV);
    GoingOnLog log;
    std::int32_t currentId = 0;
    RunConvertBatch(batch.paths, "100", log, currentId);
    sys::ResetFaults();
    EXPECT_EQ(log.skipped, std::vector<std::string>{batch.paths[1]});
    ASSERT_EQ(log.lines.size(), 299u);
    EXPECT_EQ(log.lines[0], "t0.txt -> Converted OK");
    EXPECT_EQ(log.lines[1], "t2.txt -> Converted OK");
    EXPECT_EQ(log.lines[298], "t299.txt -> Converted OK");
    EXPECT_EQ(batch.IdOf(0), 100);
    EXPECT_TRUE(batch.IsOld(1));
    for (int i = 2; i < 300; ++i) {
        EXPECT_EQ(batch.IdOf(i), 99 + i) << i;
    }
    EXPECT_EQ(currentId, 399);
    EXPECT_TRUE(batch.NoTemporaryFile());
}

// Where the system refuses to link an open file by its descriptor (before Linux 6.10, for
// anyone but root), unnamed files are named through /proc: new RE files and replaced ones alike.
TEST(UnnamedFiles, NamedThroughProcWhereTheDescriptorAloneIsRefused) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "named through /proc" : "named by the descriptor");
        ReplacingBatch batch(3);
        testing::WriteFile(batch.folder / "new.txt", "New:d=4,o=5,b=120:e\n");
        std::vector<std::string> paths = batch.paths;
        paths.push_back(batch.folder / "new.txt");
        sys::linkByDescriptorRefused = refused;
        MemoryLog log;
        std::int32_t currentId = 0;
        RunConvertBatch(paths, "1", log, currentId);
        sys::linkByDescriptorRefused = false;
        EXPECT_EQ(log.lines.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(batch.IdOf(i), i + 1);
        }
        EXPECT_EQ(testing::IdentifierOf(batch.folder / "new.re"), 4);
        EXPECT_TRUE(batch.NoTemporaryFile());
    }
}

}  // namespace
}  // namespace tunewright
