#include "batch/tune_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"
#include "re/layout.h"
#include "re/re_reader.h"
#include "rttl/rttl_reader.h"

namespace tunewright {

bool IsReFilePath(std::string_view path) noexcept {
    const std::string_view name = path.substr(FileNameStart(path));
    return name.size() > 3 && name[name.size() - 3] == '.' &&
           (name[name.size() - 2] | 0x20) == 'r' && (name[name.size() - 1] | 0x20) == 'e';
}

bool ReadReFileBytes(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure) {
    if (source.Size() > kReMaxFileSize) {
        failure = {"the file holds " + std::to_string(source.Size()) +
                       " bytes, more than an RE file ever holds (" +
                       std::to_string(kReMaxFileSize) + ")",
                   std::nullopt};
        return false;
    }
    try {
        bytes.clear();
        bytes.reserve(static_cast<std::size_t>(source.Size()));
        while (!source.AtEnd()) {
            bytes.push_back(source.ReadByte());
        }
    } catch (const std::bad_alloc&) {
        throw IoError("cannot read", source.Path(), std::strerror(ENOMEM));
    }
    return true;
}

bool ReadReFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                     ReadFailure& failure) {
    SourceFile source(path);
    const bool read = ReadReFileBytes(source, bytes, failure);
    source.Close();
    return read;
}

bool ReadTune(SourceFile& source, bool reFile, Tune& tune, ReadFailure& failure) {
    if (!reFile) {
        return ReadRttl(source, tune, failure);
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadReFileBytes(source, bytes, failure)) {
        return false;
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
