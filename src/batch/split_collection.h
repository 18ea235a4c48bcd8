// Splitting a collection (RTTL tunes kept one a line in one text file) into one source file per
// tune, named after its title: what `tunewright-cli split` does, and what the window and the web
// page call to split a collection before converting its tunes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rttl/collection.h"

namespace tunewright {

// What splitting meets, line by line, for whoever runs it to show.
class SplitLog {
public:
    enum class Skipped { kTooLong, kNoTitle };

    virtual ~SplitLog() = default;
    // A tune written as the new file at `path`; answering false stops the splitting there.
    virtual bool Written(const std::string& path) = 0;
    // Line `line` (from 1) is no tune and is skipped: longer than kMaxCollectionLine, or without
    // the ':' that ends a title.
    virtual void Skip(std::size_t line, Skipped why) = 0;
};

// Why splitting skips a line, as every face words it after "line N ": "is longer than 1048576
// bytes", "has no ':' after a title".
inline std::string SkipReason(SplitLog::Skipped why) {
    return why == SplitLog::Skipped::kTooLong
               ? "is longer than " + std::to_string(kMaxCollectionLine) + " bytes"
               : "has no ':' after a title";
}

// The folder the tunes of `collectionPath` go into, as a prefix that a file name follows: `into`
// with a separator, or the collection's own folder when `into` is empty.
std::string SplitFolderPrefix(std::string_view collectionPath, std::string_view into);

// The folder that a collection's tunes are offered to go into: a new one beside it, named after
// it ("tunes/collection" for "tunes/collection.txt"; "tunes/collection-tunes" when the
// collection's name has no extension).
std::string SuggestedSplitFolder(std::string_view collectionPath);

// Writes each tune of the collection at `collectionPath` (each non-blank line with a title) byte
// for byte, its line end included, as a new file in `into` (made with its parents when missing),
// or beside the collection when `into` is empty, named after its title (StemForTitle), with -2,
// -3 ... before ".txt" when the name is taken: no file is ever overwritten. New files get the
// collection's read and write bits. The collection is read a line at a time, through its folder
// opened once, so its size costs no memory. Answers whether any line was skipped. Faults of the
// file system raise IoError; a lack of memory raises std::bad_alloc.
bool SplitCollection(const std::string& collectionPath, const std::string& into, SplitLog& log);

// The tunes of the collection at `collectionPath`, as split writes them, or 0 when the file is
// no collection (CountCollectionTunes): the N of "Split into N tunes". Faults raise IoError.
std::size_t CollectionTunesOfFile(const std::string& collectionPath);

}  // namespace tunewright
