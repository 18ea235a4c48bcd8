#include "batch/tune_file.h"

#include <vector>

#include "common/paths.h"
#include "files/file.h"
#include "re/re_reader.h"
#include "rttl/rttl_reader.h"

namespace tunewright {

namespace {

// Far more than the largest RE file (a head, 2,500 entries and their marks): a larger file is
// not read into memory at all.
constexpr std::uint64_t kLargestReFile = 16 * 1024;

}  // namespace

bool IsReFilePath(std::string_view path) noexcept {
    const std::string_view name = path.substr(FileNameStart(path));
    return name.size() > 3 && name[name.size() - 3] == '.' &&
           (name[name.size() - 2] | 0x20) == 'r' && (name[name.size() - 1] | 0x20) == 'e';
}

bool ReadTune(SourceFile& source, bool reFile, Tune& tune, ReadFailure& failure) {
    if (!reFile) {
        return ReadRttl(source, tune, failure);
    }
    if (source.Size() > kLargestReFile) {
        failure = {"the file is too large for an RE file", kLargestReFile};
        return false;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(source.Size()));
    while (!source.AtEnd()) {
        bytes.push_back(source.ReadByte());
    }
    Tune read;
    std::int32_t id = 0;
    ReFileDetails details;
    if (!ReadReFile(bytes, read, id, failure, details)) {
        return false;
    }
    // The file's own entries: a pause that reading adds for the writer's sake is not heard.
    tune.name = read.name;
    tune.code = read.code;
    tune.notes.Clear();
    for (const NoteEntry& entry : StreamEntries(read, details)) {
        tune.notes.Append(entry);
    }
    return true;
}

bool ReadTuneFile(const std::string& path, Tune& tune, ReadFailure& failure) {
    SourceFile source(path);
    const bool read = ReadTune(source, IsReFilePath(path), tune, failure);
    source.Close();
    return read;
}

}  // namespace tunewright
