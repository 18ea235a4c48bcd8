#include "conversion/convert_file.h"

#include "common/file.h"
#include "common/memory_file.h"
#include "conversion/re_writer.h"

namespace tunewright {

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/:";
#else
constexpr std::string_view kSeparators = "/";
#endif

bool SamePath(std::string_view a, std::string_view b) {
#ifdef _WIN32
    // Windows file names ignore the case of ASCII letters.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
#else
    return a == b;
#endif
}

}  // namespace

std::string OutputPathFor(std::string_view sourcePath) {
    const std::size_t nameStart = [&] {
        const std::size_t separator = sourcePath.find_last_of(kSeparators);
        return separator == std::string_view::npos ? 0 : separator + 1;
    }();
    const std::size_t dot = sourcePath.rfind('.');
    // A name that only starts with a dot, such as ".tune", has no extension.
    const std::size_t stemEnd =
        dot != std::string_view::npos && dot > nameStart ? dot : sourcePath.size();
    std::string outputPath(sourcePath.substr(0, stemEnd));
    outputPath += ".re";
    return outputPath;
}

bool ConvertRttlFile(const std::string& sourcePath, std::int32_t currentId, ReadFailure& failure) {
    const std::string outputPath = OutputPathFor(sourcePath);
    if (SamePath(outputPath, sourcePath)) {
        failure = {"the RE file would replace its own source", 0};
        return false;
    }

    Tune tune;
    SourceFile source(sourcePath);
    const OutputFile output(outputPath);
    // The same file under the RE name, through a link: replacing it would lose the source.
    if (output.IsSameFileAs(source)) {
        failure = {"the RE file would replace its own source", 0};
        return false;
    }
    if (!ReadRttl(source, tune, failure)) {
        return false;
    }
    source.Close();

    // One image serves every conversion of the thread: a batch does not grow a fresh one per file.
    thread_local MemoryFile image;
    image.Clear();
    WriteReFile(image, tune, currentId);
    output.Replace(image.Bytes());
    return true;
}

}  // namespace tunewright
